// Electing and unelecting on the course page (declared in
// CourseDetailViewController.h): the footer button, the question before
// unelecting, and what each answer changes in the local rows, the files and
// the page.

#include <algorithm>
#include <map>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/model/Course.h"
#include "core/model/Login.h"
#include "core/net/DataManager.h"
#include "core/net/DeviceRequest.h"
#include "core/net/Enrolments.h"
#include "core/net/HttpManager.h"
#include "core/net/UserModel.h"
#include "core/store/AssignDao.h"
#include "core/store/DownloadCourseDao.h"
#include "core/store/FileManager.h"
#include "core/store/SqliteManager.h"
#include "core/store/StudyDao.h"
#include "core/util/ShowManager.h"
#include "core/util/UtilManager.h"
#include "courses/CourseDetailViewController.h"
#include "courses/MemberCourseRecords.h"
#include "platform/base/AppContext.h"
#include "platform/base/Dispatch.h"
#include "platform/base/Log.h"
#include "platform/base/Strings.h"
#include "platform/base/Value.h"
#include "platform/ui/Bundle.h"
#include "platform/ui/Button.h"

namespace {

using json = nlohmann::json;

constexpr double kMessageDelay = 0.2;

// The answer object of a whole-answer request, or nullptr.
const json* answerOf(const std::optional<JsonList>& list) {
  return list ? jsonlist::at<json>(*list, 0) : nullptr;
}

void showLater(const std::string& text) {
  dispatch::after(kMessageDelay, [text] { ShowManager::sharedManager().showInfo(text); });
}

std::string messageOf(const json& answer) { return base::textOf(base::objectWithKey(answer, "message")); }

std::string deviceAddress(const std::string& action) {
  return base::AppContext::current().settings().baseUrl() + "/device/" + action;
}

// Elected under the assignment the course was offered in. One offered
// without its assignment's id is elected as any other course (an empty
// assignment would name none), and its enrolment is an elective one.
bool underAssignment(const CourseDetailViewController& page) { return page.pushType == 1 && !page.assignID.empty(); }

// The answer to an elect or unelect whose page was left while it was out:
// its message still shows (or, with no answer, `failedText` when given),
// and a change the server made reaches the stored enrolments through the
// enrolment list, so no page opened later offers the same action again.
void answeredAfterLeaving(const std::optional<JsonList>& list, const char* failedText) {
  const json* answer = answerOf(list);
  if (!answer) {
    if (failedText) showLater(failedText);
    return;
  }
  if (base::intValue(base::objectWithKey(*answer, "status")) == 1) enrolments::reloadAll();
  showLater(messageOf(*answer));
}

// Elects the server took whose enrolment id is not known yet, by the
// signed-in member and course id (another member signed in later has no
// such elect), each with the answer it came with: for this run of the
// application.
using UnconfirmedElects = MemberCourseRecords<json>;

UnconfirmedElects& unconfirmedElects() { return base::AppContext::current().single<UnconfirmedElects>(); }

// The course page whose elected state the hub holds: the one loaded last.
struct ShownCoursePage {
  std::weak_ptr<ui::ViewController> page;
};

bool taken(const std::optional<JsonList>& list) {
  const json* answer = answerOf(list);
  return answer && base::intValue(base::objectWithKey(*answer, "status")) == 1;
}

}  // namespace

void CourseDetailViewController::showsElectedState() {
  base::AppContext::current().single<ShownCoursePage>().page = sharedController();
}

std::shared_ptr<CourseDetailViewController> CourseDetailViewController::shownPage(const std::string& courseID) {
  auto page = ui::lockAs<CourseDetailViewController>(base::AppContext::current().single<ShownCoursePage>().page);
  return page && page->courseID == courseID ? page : nullptr;
}

std::string CourseDetailViewController::enrolmentID() const { return course ? course->user_course_id : userCourseID; }

void CourseDetailViewController::buttonClick() {
  const std::string key = enrolments::actionKey(courseID);
  if (InFlight::shared().refuses(key, kChoosingRefusal)) return;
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
  auto held = InFlight::shared().start(key, kChoosingRefusal);
  if (!held) return;
  if (noteViewController) noteViewController->resignKeyBoard();
  // An elect the server took whose enrolment id did not come: this tap
  // looks for the enrolment rather than electing the course again.
  if (const json* accepted = unconfirmedElects().find(courseID)) {
    findEnrolment(*accepted, held);
    return;
  }
  auto login = DataManager::sharedManager().login;
  using base::strings::encodeQueryValue;
  std::string url = deviceAddress("course!elective.do?user_id=") + encodeQueryValue(login ? login->ID : "") +
                    "&course_id=" + encodeQueryValue(courseID);
  const bool assigned = underAssignment(*this);
  if (assigned) url += "&assign_id=" + encodeQueryValue(assignID);
  std::weak_ptr<ui::ViewController> weak = sharedController();
  DataManager::sharedManager().parseJsonData(
      url, "elective.json", true, jsontype::kWholeAnswer,
      [weak, held, id = courseID, assigned, assignment = assignID](const std::optional<JsonList>& list) {
        if (auto self = ui::lockAs<CourseDetailViewController>(weak)) {
          self->electAnswer(list, held);
          return;
        }
        // Left meanwhile: a page of the course opened since, still offering
        // the elect in the same way, takes the answer as its own.
        auto page = shownPage(id);
        if (page && page->course && !DataManager::sharedManager().isChoose && underAssignment(*page) == assigned &&
            (!assigned || page->assignID == assignment)) {
          page->electAnswer(list, held);
          return;
        }
        held->release();
        const json* answer = answerOf(list);
        if (taken(list) && UtilManager::isBlankString(base::objectWithKey(*answer, "user_course_id")))
          // No id came: a later page's tap looks for the enrolment rather
          // than electing the course again.
          unconfirmedElects().keep(id, *answer);
        answeredAfterLeaving(list, kElectFailedText);
      });
}

void CourseDetailViewController::electAnswer(const std::optional<JsonList>& list, const InFlight::Held& held) {
  const json* answer = answerOf(list);
  if (!answer) {
    showLater(kElectFailedText);
  } else {
    const json enrolment = base::objectWithKey(*answer, "user_course_id");
    if (base::intValue(base::objectWithKey(*answer, "status")) == 1 && UtilManager::isBlankString(enrolment) &&
        course) {
      // Taken by the server, but without the enrolment the page would
      // keep: the enrolment list names it. Until it is found the elect
      // stays out, so nothing elects the course a second time.
      unconfirmedElects().keep(courseID, *answer);
      findEnrolment(*answer, held);
      return;
    }
    const bool elected = base::intValue(base::objectWithKey(*answer, "status")) == 1 &&
                         !UtilManager::isBlankString(enrolment) && course;
    if (elected) {
      auto& hub = DataManager::sharedManager();
      hub.isChoose = true;
      const auto count = static_cast<int32_t>(base::intValue(base::objectWithKey(*answer, "elective_count")));
      course->elective = count;
      userCourseID = base::textOf(enrolment);
      course->user_course_id = userCourseID;
      AssignDao::sharedInstance().updateAssignCourse(*course);
      auto& db = SqliteManager::sharedManager();
      db.executeUpdateWithSql(SqlStatement(
          "insert into user_course (course_id, user_course_id, status, progress, complete_year, elective_time, "
          "user_course_type) VALUES (?, ?, ?, ?, ?, ?, ?)",
          std::vector<SqlValue>{course->courseID, userCourseID, course->status,
                                base::strings::format("%.3f", std::min(1.0f, course->progress)), course->completeYear,
                                course->electiveTime, underAssignment(*this) ? 0 : 1}));
      db.executeUpdateWithSql(SqlStatement("update course set elective_count = ? where id = ?",
                                           std::vector<SqlValue>{count, course->courseID}));
      // An enrolment list asked for before this answer came lacks the new one.
      enrolments::changedHere();
      setFooterTitle();
      if (headerViewController) headerViewController->loadInfo(course);
      if (chapterViewController) chapterViewController->joinCourse();
      if (scrollView) scrollView->setContentOffset({pageWidth(), 0});
      if (auto* d = delegate.get()) d->refreshViewWith(count, 0);
    }
    showLater(messageOf(*answer));
  }
  if (held) held->release();
  if (chapterViewController) chapterViewController->showAllDownloadButton();
}

void CourseDetailViewController::findEnrolment(const json& accepted, InFlight::Held held) {
  std::weak_ptr<ui::ViewController> weak = sharedController();
  const std::string wanted = courseID;
  // The enrolment the elect made: a compulsory one under its assignment,
  // else an elective one (as electAnswer stores it).
  const int32_t kind = underAssignment(*this) ? 0 : 1;
  const std::string assignment = assignID;
  auto found = [weak, held, accepted, wanted](const std::string& enrolment) {
    if (held) held->release();
    if (enrolment.empty()) {
      showLater(kElectUnconfirmedText);
      if (auto self = ui::lockAs<CourseDetailViewController>(weak); self && self->chapterViewController)
        self->chapterViewController->showAllDownloadButton();
      return;
    }
    unconfirmedElects().forget(wanted);
    json completed = accepted;
    completed["user_course_id"] = enrolment;
    if (auto self = ui::lockAs<CourseDetailViewController>(weak)) {
      self->electAnswer(JsonList{completed});
    } else {
      answeredAfterLeaving(JsonList{completed}, nullptr);
    }
  };
  UserModel(device::address("user_course!all", {{"user_id", device::userID()}}))
      .doGetUserCourse(
          [found, wanted, kind, assignment](const std::vector<std::shared_ptr<Course>>& courses, bool fresh) {
            std::string enrolment;
            // Only this very answer knows of the elect: a stored one is older.
            for (const auto& c : fresh ? courses : std::vector<std::shared_ptr<Course>>{})
              if (c && std::to_string(c->courseID) == wanted && c->user_course_type == kind &&
                  (kind != 0 || c->assign_id == assignment) &&
                  Course::isEnrolmentID(c->user_course_id))
                enrolment = c->user_course_id;
            found(enrolment);
          },
          [found](const net::HttpError* error) {
            HttpManager::logFailure("the elected course's enrolment (user_course!all)", error);
            found("");
          });
}

void CourseDetailViewController::alertViewClickedButtonAtIndex(ui::AlertView& alertView, int64_t buttonIndex) {
  if (alertView.tag == kCellularAlert || alertView.tag == kSwitchedToCellularAlert) {
    playAlertAnswered(alertView.tag, buttonIndex);
    return;
  }
  if (alertView.tag != kUnelectAlert || buttonIndex != 1) return;
  auto held = InFlight::shared().start(enrolments::actionKey(courseID), kChoosingRefusal);
  if (!held) return;
  if (noteViewController) noteViewController->resignKeyBoard();
  auto login = DataManager::sharedManager().login;
  using base::strings::encodeQueryValue;
  const std::string enrolment = enrolmentID();
  const std::string url = deviceAddress("course!unelective.do?user_id=") +
                          encodeQueryValue(login ? login->ID : "") + "&user_course_id=" + encodeQueryValue(enrolment);
  std::weak_ptr<ui::ViewController> weak = sharedController();
  DataManager::sharedManager().parseJsonData(
      url, "unelective.json", false, jsontype::kWholeAnswer,
      [weak, held, id = courseID, enrolment](const std::optional<JsonList>& list) {
        held->release();
        auto self = ui::lockAs<CourseDetailViewController>(weak);
        if (taken(list)) unelected(id, enrolment, self.get());
        if (self)
          self->unelectAnswer(list);
        else
          answeredAfterLeaving(list, nullptr);
      });
}

void CourseDetailViewController::unelected(const std::string& courseID, const std::string& enrolment,
                                           const CourseDetailViewController* sender) {
  unconfirmedElects().forget(courseID);
  auto page = shownPage(courseID);
  if (page && page.get() != sender && page->course && DataManager::sharedManager().isChoose &&
      page->enrolmentID() == enrolment)
    page->unelectTaken();
}

void CourseDetailViewController::unelectAnswer(const std::optional<JsonList>& list) {
  const json* answer = answerOf(list);
  if (course && taken(list)) unelectTaken();
  if (chapterViewController) chapterViewController->showAllDownloadButton();
  if (answer) showLater(messageOf(*answer));
}

void CourseDetailViewController::unelectTaken() {
  auto& hub = DataManager::sharedManager();
  hub.isChoose = false;
  auto& db = SqliteManager::sharedManager();
  db.executeUpdateWithSql(
      SqlStatement("delete from user_course where user_course_id = ?", {course->user_course_id}));
  enrolments::changedHere();
  StudyDao::sharedInstance().deleteScormStudyWithUserCourseID(userCourseID);
  userCourseID = "-1";
  course->user_course_id = "-1";
  setFooterTitle();
  stopPlaySingleVideo(nullptr, true);
  loadPlayerView();

  int64_t left = 0;
  db.executeQueryWithSql(SqlStatement("select count(*) from user_course where course_id = ?", {courseID}),
                         [&](const json& row) {
                           if (row.is_object() && !row.empty()) left = base::intValue(row.begin().value());
                         });
  if (left == 0) {
    // The course's last enrolment went: its downloads go with it. A course
    // number that is not a safe name touches no file (the refusal is logged).
    hub.stopDownload(1, std::to_string(course->courseID));
    auto& files = FileManager::sharedManager();
    files.deleteBelowUserFolder("temporary/" + course->courseNO);
    files.deleteBelowUserFolder("course/" + course->courseNO, true);
    DownloadCourseDao::sharedInstance().deleteCourse(course->courseID);
  }
  hub.startDownloadFromWaiting();

  const int32_t count = course->elective - 1;
  course->elective = count;
  if (headerViewController) {
    headerViewController->loadInfo(course);
    headerViewController->moveLineView(1);
  }
  if (scrollView) scrollView->setContentOffset({pageWidth(), 0});
  db.executeUpdateWithSql(SqlStatement("update course set elective_count = ? where id = ?",
                                       std::vector<SqlValue>{count, course->courseID}));
  if (auto* d = delegate.get()) d->refreshViewWith(count, 0);
  if (chapterViewController) {
    chapterViewController->refreshView();
    chapterViewController->hideTopView();
  }
}
