/*
 * Counts the elects and unelects stored in each app context and uses that count to keep
 * reloadAll's answer from undoing them. reloadAll takes a mark before its request goes out. Its
 * callback then ignores an answer that is not fresh, sends again when the count has moved, and
 * only otherwise stores the courses.
 */
#include "core/net/Enrolments.h"

#include <memory>
#include <vector>

#include "core/model/Course.h"
#include "core/net/DeviceRequest.h"
#include "core/net/HttpManager.h"
#include "core/net/UserModel.h"
#include "core/store/CommonDao.h"
#include "platform/base/AppContext.h"
#include "platform/base/Log.h"

namespace enrolments {

namespace {

// The count of elects and unelects stored in this context.
struct LocalChanges {
  Mark count = 0;
};

LocalChanges& changes() { return base::AppContext::current().single<LocalChanges>(); }

}  // namespace

Mark mark() { return changes().count; }

void changedHere() { ++changes().count; }

bool changedSince(Mark sent) { return changes().count != sent; }

std::string actionKey(const std::string& courseID) { return "enrolment of course " + courseID; }

void reloadAll() {
  // Taken before the request is built, so any change stored while it is out moves the count away
  // from this mark.
  const Mark sent = mark();
  UserModel(device::address("user_course!all", {{"user_id", device::userID()}}))
      .doGetUserCourse(
          [sent](const std::vector<std::shared_ptr<Course>>& courses, bool fresh) {
            if (!fresh) {
              base::log::line("enrolments (user_course!all): no new answer, the stored rows stay");
              return;
            }
            if (changedSince(sent)) {
              reloadAll();
              return;
            }
            CommonDao::sharedInstance().storeAllEnrolments(courses);
          },
          [](const net::HttpError* error) { HttpManager::logFailure("enrolments (user_course!all)", error); });
}

}  // namespace enrolments
