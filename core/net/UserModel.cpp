#include "core/net/UserModel.h"

#include <nlohmann/json.hpp>
#include <optional>

#include "core/model/Course.h"
#include "core/net/AnswerOrder.h"
#include "core/net/ListMembers.h"
#include "core/net/MemberAction.h"
#include "core/net/StoredAnswer.h"
#include "core/store/FileManager.h"
#include "core/util/UtilManager.h"
#include "platform/base/Files.h"
#include "platform/base/Log.h"
#include "platform/base/Value.h"
#include "platform/net/HttpClient.h"
#include "platform/net/HttpRequest.h"

namespace {

// The stored enrolments in `root` (a member's folder; "" for none).
std::string cacheFile(const std::string& root) {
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

}  // namespace

void UserModel::doGetUserCourseWithSuccessBlock(SuccessBlock success, FailBlock failure) {
  doGetUserCourse(
      [success](const std::vector<std::shared_ptr<Course>>& courses, bool) {
        if (success) success(courses);
      },
      std::move(failure));
}

void UserModel::doGetUserCourse(AnswerBlock success, FailBlock failure) {
  // The stored copy is the asking member's, fixed as the request goes out;
  // the answer reaches the caller only while that member's sign-in stands.
  const signin::Action asked = signin::Action::current();
  if (!asked.maySend("the enrolments (user_course!all)")) return;
  if (!UtilManager::sharedManager().isEnableNetWork()) {
    if (failure) failure(nullptr);
    return;
  }
  const std::string path = cacheFile(asked.folder());
  success = asked.bind("the enrolments (user_course!all)", std::move(success));
  failure = asked.bind("the enrolments (user_course!all)", std::move(failure));
  auto request = std::make_shared<net::HttpRequest>(urlStr);
  request->acceptGzip = true;
  request->resendable = true;  // the enrolments are only read
  // The loader may be let go by its caller: the request keeps what it needs.
  request->onFinished = [success, failure, path, asked](net::HttpRequest& r) {
    const int status = r.response.status;
    // What came, handed on in its turn: the courses, or why there are none.
    auto handBack = [success, failure](Courses&& mapped, bool fresh, const std::string& failed) {
      if (mapped.courses) {
        if (success) success(*mapped.courses, fresh);
        return;
      }
      const net::HttpError error = unusable(failed);
      if (failure) failure(&error);
    };
    if (status != 200 || !r.response.gzipped || r.response.body.empty()) {
      // An error page, or an answer of another kind: the previous good
      // answer, as stored.
      const std::string failed = "answer of HTTP " + std::to_string(status) +
                                 (status == 200 ? " not gzip-encoded" : "") + ", and no stored answer that reads";
      answerorder::offMainLoop<Courses>(answerorder::lanesOf(kCacheFile, true), [path] { return mapCache(path); },
                                        [handBack, failed](Courses&& mapped) { handBack(std::move(mapped), false, failed); });
      return;
    }
    // This request's answer is mapped as it came, also when it cannot be
    // kept (a full disk): the enrolments of a long career make an answer
    // of many megabytes, stored, parsed and mapped off the main loop.
    storedanswer::keep<Courses>(
        answerorder::lanesOf(kCacheFile, true), std::move(r.response.body),
        path.empty() ? std::nullopt : std::optional<std::string>(path), kCacheFile, asked,
        [](std::string text) { return mapAnswer(std::move(text)); }, [](const Courses& c) { return c.reads; },
        [handBack](Courses&& mapped, bool) {
          const bool reads = mapped.reads;
          handBack(std::move(mapped), true,
                   reads ? "the answer's status is not 1" : "the answer does not read; the stored one stays");
        });
  };
  request->onFailed = [failure](net::HttpRequest& r) {
    if (failure) failure(&r.response.error);
  };
  net::HttpClient::shared().start(request);
}

std::optional<std::vector<std::shared_ptr<Course>>> UserModel::coursesOf(std::string text) {
  return mapAnswer(std::move(text)).courses;
}

void UserModel::getLocalDataWithSuccessBlock(const SuccessBlock& success, const FailBlock& failure) {
  Courses mapped = mapCache(cacheFile(signin::Action::current().folder()));
  if (!mapped.courses) {
    if (failure) failure(nullptr);
    return;
  }
  if (success) success(*mapped.courses);
}
