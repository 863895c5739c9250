#include "core/net/UserModel.h"

#include <nlohmann/json.hpp>

#include "core/model/Course.h"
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

void mapCache(const UserModel::SuccessBlock& success, const UserModel::FailBlock& failure);
void mapAnswer(std::string text, const UserModel::SuccessBlock& success, const UserModel::FailBlock& failure);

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
    const bool fresh = r.response.status == 200 && r.response.gzipped && !r.response.body.empty();
    bool stored = false;
    if (fresh && !path.empty()) {
      base::files::createDirectories(base::files::parentPath(path));
      stored = base::files::writeFileAtomically(path, r.response.body);
    }
    auto answer = [success, fresh](const std::vector<std::shared_ptr<Course>>& courses) {
      if (success) success(courses, fresh);
    };
    if (fresh) {
      // This request's answer is mapped as it came, also when it cannot be
      // kept (a full disk); reading back the copy just written would hold
      // the text twice.
      if (!stored) base::log::format("enrolments not stored as %s: handed on as they came", UserModel::kCacheFile);
      mapAnswer(std::move(r.response.body), answer, failure);
      return;
    }
    mapCache(answer, failure);
  };
  request->onFailed = [failure](net::HttpRequest& r) {
    if (failure) failure(&r.response.error);
  };
  net::HttpClient::shared().start(request);
}

void UserModel::getLocalDataWithSuccessBlock(const SuccessBlock& success, const FailBlock& failure) {
  mapCache(success, failure);
}

namespace {

void mapCache(const UserModel::SuccessBlock& success, const UserModel::FailBlock& failure) {
  const std::string path = cacheFile();
  auto text = path.empty() ? std::nullopt : base::files::readFile(path);
  if (!text) {
    if (failure) failure(nullptr);
    return;
  }
  mapAnswer(std::move(*text), success, failure);
}

void mapAnswer(std::string text, const UserModel::SuccessBlock& success, const UserModel::FailBlock& failure) {
  auto fail = [&failure] {
    if (failure) failure(nullptr);
  };
  // The list is the bulk of the answer: each member becomes its course as
  // soon as it is read (cleaned of nulls where it lies), so the answer is
  // never held whole as JSON beside the courses.
  std::vector<std::shared_ptr<Course>> courses;
  nlohmann::json answer;
  const bool parsed = listmembers::readMembers(
      text, "user_course", listmembers::kEnrolmentKeys,
      [&courses](nlohmann::json&& e) {
        base::removeNulls(e);
        courses.push_back(Course::initWithDictionary(e, 1));
      },
      [&courses] { courses.clear(); }, answer);
  if (!parsed) {
    fail();
    return;
  }
  if (base::intValue(base::objectWithKey(answer, "status")) != 1) {
    fail();
    return;
  }
  if (success) success(courses);
}

}  // namespace
