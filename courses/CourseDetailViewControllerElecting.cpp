// Electing and unelecting on the course page (declared in
// CourseDetailViewController.h): the footer button and the question before
// unelecting send the action through EnrolmentActions, which stores what
// the answer changes; the page shows it.

#include <nlohmann/json.hpp>

#include "core/model/Course.h"
#include "core/net/DataManager.h"
#include "core/net/Enrolments.h"
#include "core/util/ShowManager.h"
#include "core/util/UtilManager.h"
#include "courses/CourseDetailViewController.h"
#include "courses/EnrolmentActions.h"
#include "platform/base/Value.h"

namespace {

// Elected under the assignment the course was offered in. One offered
// without its assignment's id is elected as any other course (an empty
// assignment would name none), and its enrolment is an elective one.
std::string assignmentOf(const CourseDetailViewController& page) {
  return page.pushType == 1 ? page.assignID : std::string();
}

}  // namespace

std::string CourseDetailViewController::enrolmentID() const { return course ? course->user_course_id : userCourseID; }

Course CourseDetailViewController::shownCourse() const {
  if (course) return *course;
  // No local row: the course as far as the page knows it.
  Course known;
  known.courseID = base::intValue(nlohmann::json(courseID));
  known.user_course_id = userCourseID;
  return known;
}

void CourseDetailViewController::buttonClick() {
  if (InFlight::shared().refuses(enrolments::actionKey(courseID), EnrolmentActions::kRefusal)) return;
  if (!UtilManager::sharedManager().isEnableNetWork()) {
    ShowManager::sharedManager().showInfo(DataManager::kNetworkFailedText);
    return;
  }
  if (DataManager::sharedManager().isChoose) {
    // An enrolment the server gave no id cannot be named in an unelect.
    if (!Course::isEnrolmentID(enrolmentID())) {
      ShowManager::sharedManager().showInfo(Course::kNoEnrolmentIDUnelectText);
      return;
    }
    auto alert = ui::AlertView::make(std::string("提示"), std::string("您确定退选这门课程? "), this,
                                     std::string("取消"), {"确定"});
    alert->tag = kUnelectAlert;
    alert->show();
    return;
  }
  if (noteViewController) noteViewController->resignKeyBoard();
  EnrolmentActions::shared().elect(shownCourse(), assignmentOf(*this), this);
}

void CourseDetailViewController::alertViewClickedButtonAtIndex(ui::AlertView& alertView, int64_t buttonIndex) {
  if (alertView.tag == kCellularAlert || alertView.tag == kSwitchedToCellularAlert) {
    playAlertAnswered(alertView.tag, buttonIndex);
    return;
  }
  if (alertView.tag != kUnelectAlert || buttonIndex != 1) return;
  if (noteViewController) noteViewController->resignKeyBoard();
  EnrolmentActions::shared().unelect(EnrolmentActions::From::CoursePage, shownCourse(), enrolmentID(), this);
}

bool CourseDetailViewController::enrolmentElected(const EnrolmentChange& change) {
  if (left_ || change.courseID != courseID) return false;
  auto& hub = DataManager::sharedManager();
  // A page opened since the elect went out takes it while it still offers
  // that elect.
  if (!change.sentHere && (hub.isChoose || assignmentOf(*this) != change.assignID)) return false;
  hub.isChoose = true;
  hub.enrolmentUnread = false;
  userCourseID = change.enrolment;
  if (course) {
    course->elective = change.count;
    course->user_course_id = userCourseID;
  }
  setFooterTitle();
  if (headerViewController) headerViewController->loadInfo(course);
  if (chapterViewController) chapterViewController->joinCourse();
  if (scrollView) scrollView->setContentOffset({pageWidth(), 0});
  if (auto* d = delegate.get()) d->refreshViewWith(change.count, 0);
  return true;
}

bool CourseDetailViewController::enrolmentUnelected(const EnrolmentChange& change) {
  if (left_ || change.courseID != courseID || !course) return false;
  auto& hub = DataManager::sharedManager();
  // Only while the page shows that very enrolment.
  if (!hub.isChoose || enrolmentID() != change.enrolment) return false;
  hub.isChoose = false;
  userCourseID = "-1";
  course->user_course_id = "-1";
  setFooterTitle();
  // The player stops and goes; a fresh one takes its place.
  stopPlaySingleVideo(nullptr, true);
  // The list's unelect counts one electing user less as the page shows it.
  const int32_t count = change.fromList ? course->elective - 1 : change.count;
  course->elective = count;
  if (headerViewController) {
    headerViewController->loadInfo(course);
    headerViewController->moveLineView(1);
  }
  if (scrollView) scrollView->setContentOffset({pageWidth(), 0});
  if (!change.fromList)
    if (auto* d = delegate.get()) d->refreshViewWith(count, 0);
  if (chapterViewController) {
    chapterViewController->refreshView();
    chapterViewController->hideTopView();
  }
  return true;
}

void CourseDetailViewController::enrolmentActionEnded(const std::string&) {
  if (chapterViewController) chapterViewController->showAllDownloadButton();
}
