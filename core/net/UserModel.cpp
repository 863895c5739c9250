#include "core/net/UserModel.h"

#include <nlohmann/json.hpp>
#include <optional>

#include "core/model/Course.h"
#include "core/net/AnswerOrder.h"
#include "core/net/ListMembers.h"
#include "core/store/FileManager.h"
#include "core/util/UtilManager.h"
#include "platform/base/Files.h"
#include "platform/base/Log.h"
#include "platform/base/Value.h"
#include "platform/net/HttpClient.h"
#include "platform/net/HttpRequest.h"

namespace {

std::string cacheFile() {
  const std::string root = FileManager::sharedManager().QoDownloadPath();
  if (root.empty()) return std::string();
  return base::files::join(base::files::join(root, "json"), UserModel::kCacheFile);
}

// An answer's courses: `reads` when the text is a JSON object (the answer's
// shape), `courses` only for one whose "status" is 1. Plain logic on the
// text, run anywhere; the text is let go once read.
struct Courses {
  bool reads = false;
  std::optional<std::vector<std::shared_ptr<Course>>> courses;
};

Courses mapAnswer(std::string text) {
  // The list is the bulk of the answer: each member becomes its course as
  // soon as it is read (cleaned of nulls where it lies), so the answer is
  // never held whole as JSON beside the courses.
  std::vector<std::shared_ptr<Course>> courses;
  nlohmann::json answer;
  Courses mapped;
  const bool parsed = listmembers::mapMembers(
      text, "user_course", listmembers::kEnrolmentKeys,
      [](nlohmann::json&& e) {
        base::removeNulls(e);
        return Course::initWithDictionary(e, 1);
      },
      courses, answer);
  mapped.reads = parsed && answer.is_object();
  if (parsed && base::intValue(base::objectWithKey(answer, "status")) == 1) mapped.courses = std::move(courses);
  return mapped;
}

Courses mapCache(const std::string& path) {
  auto text = path.empty() ? std::nullopt : base::files::readFile(path);
  if (!text) return {};
  return mapAnswer(std::move(*text));
}

// The failure of an answer that came, for the log to say what happened.
net::HttpError unusable(const std::string& what) { return {net::HttpError::Code::Other, what}; }

void logNotStored() {
  base::log::format("enrolments not stored as %s: handed on as they came", UserModel::kCacheFile);
}

}  // namespace

void UserModel::doGetUserCourseWithSuccessBlock(SuccessBlock success, FailBlock failure) {
  doGetUserCourse(
      [success](const std::vector<std::shared_ptr<Course>>& courses, bool) {
        if (success) success(courses);
      },
      std::move(failure));
}

void UserModel::doGetUserCourse(AnswerBlock success, FailBlock failure) {
  if (!UtilManager::sharedManager().isEnableNetWork()) {
    if (failure) failure(nullptr);
    return;
  }
  auto request = std::make_shared<net::HttpRequest>(urlStr);
  request->acceptGzip = true;
  request->resendable = true;  // the enrolments are only read
  // The loader may be let go by its caller: the request keeps what it needs.
  request->onFinished = [success, failure](net::HttpRequest& r) {
    const std::string path = cacheFile();
    const int status = r.response.status;
    const bool fresh = status == 200 && r.response.gzipped && !r.response.body.empty();
    struct Read {
      Courses mapped;
      std::string failed;                // what happened, when there are no courses
      std::optional<std::string> aside;  // the answer, to take the stored copy's place
    };
    // Stored, parsed and mapped off the main loop: the enrolments of a
    // long career make an answer of many megabytes.
    answerorder::offMainLoop<Read>(
        answerorder::lanesOf(UserModel::kCacheFile, true), [body = std::move(r.response.body), path, fresh, status]() mutable {
          Read read;
          if (!fresh) {
            // An error page, or an answer of another kind: the previous
            // good answer, as stored.
            read.mapped = mapCache(path);
            if (!read.mapped.courses)
              read.failed = "answer of HTTP " + std::to_string(status) +
                            (status == 200 ? " not gzip-encoded" : "") + ", and no stored answer that reads";
            return read;
          }
          // This request's answer is mapped as it came, also when it cannot
          // be kept (a full disk); it takes the stored copy's place only
          // once it reads, and in its turn on the main loop (written aside
          // first: the text is let go as it is read).
          auto map = [&read, &body] { read.mapped = mapAnswer(std::move(body)); };
          if (!path.empty()) {
            base::files::createDirectories(base::files::parentPath(path));
            read.aside = base::files::writeAside(path, body, map);  // parsed while it is flushed
          } else {
            map();
          }
          if (!read.mapped.reads) {
            if (read.aside) base::files::discardAside(*read.aside);
            read.aside.reset();
            read.failed = "the answer does not read; the stored one stays";
          } else if (!read.aside) {
            logNotStored();
          }
          if (read.mapped.reads && !read.mapped.courses) read.failed = "the answer's status is not 1";
          return read;
        },
        [success, failure, fresh, path](Read&& read) {
          // Answers take the stored copy's place in the order they came: an
          // older one read more slowly never replaces a newer one.
          if (read.aside && !base::files::putInPlace(*read.aside, path)) logNotStored();
          if (read.mapped.courses) {
            if (success) success(*read.mapped.courses, fresh);
            return;
          }
          const net::HttpError error = unusable(read.failed);
          if (failure) failure(&error);
        });
  };
  request->onFailed = [failure](net::HttpRequest& r) {
    if (failure) failure(&r.response.error);
  };
  net::HttpClient::shared().start(request);
}

void UserModel::getLocalDataWithSuccessBlock(const SuccessBlock& success, const FailBlock& failure) {
  Courses mapped = mapCache(cacheFile());
  if (!mapped.courses) {
    if (failure) failure(nullptr);
    return;
  }
  if (success) success(*mapped.courses);
}
