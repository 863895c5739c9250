#pragma once
// Loads the user's complete list of enrolments
// ("%@/device/user_course!all.do?user_id=%@") as Course objects, keeping the
// last good answer in "json/user_course_all.json" of the user's folder.
//
//   auto loader = std::make_shared<UserModel>(base + "/device/user_course!all.do?user_id=" + id);
//   loader->doGetUserCourseWithSuccessBlock(
//       [](const std::vector<std::shared_ptr<Course>>& courses) { ... },
//       [](const net::HttpError* error) { ... });     // nullptr: no error object
//
// A completed request stores its body only when it came gzip-encoded with
// HTTP status 200 and reads (a JSON object: one cut short, an error page or
// one of the wrong shape leaves the stored answer as it was); such an
// answer gives its own courses, as it came, also when it cannot be stored
// (a full disk). Any other (an error page) gives the courses of the
// previous good answer, as stored. Offline the failure callback gets no
// error object (nothing was sent); when the request fails, its error; when
// an answer came but gives no courses, an error saying what happened
// (Code::Other). A stored answer whose "status" is not 1 gives the failure
// callback. The answer is stored, parsed and mapped on the background
// pool; callbacks run on the main thread (offline: at once, on the
// caller's), in the order they came among the answers to the same name and
// the other answers that change enrolments (core/net/AnswerOrder.h).

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/net/BaseModel.h"

class Course;
namespace net {
struct HttpError;
}

class UserModel : public BaseModel {
 public:
  using SuccessBlock = std::function<void(const std::vector<std::shared_ptr<Course>>& courses)>;
  using FailBlock = std::function<void(const net::HttpError* error)>;

  static constexpr const char* kCacheFile = "user_course_all.json";

  using BaseModel::BaseModel;

  void doGetUserCourseWithSuccessBlock(SuccessBlock success, FailBlock failure);
  // The same, also telling whether the courses are this very request's
  // answer (fresh) or the one an earlier load stored.
  using AnswerBlock = std::function<void(const std::vector<std::shared_ptr<Course>>& courses, bool fresh)>;
  void doGetUserCourse(AnswerBlock success, FailBlock failure);
  // Maps the stored answer without a request.
  void getLocalDataWithSuccessBlock(const SuccessBlock& success, const FailBlock& failure);

  // The courses of an answer's text whose "status" is 1, else nullopt (a
  // look's answer, which is not stored). Plain logic, run anywhere.
  static std::optional<std::vector<std::shared_ptr<Course>>> coursesOf(std::string text);
};
