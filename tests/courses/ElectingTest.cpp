// Electing and unelecting on the course page: the request and the rows that
// follow an answer, the counts the header and the opener get, and the
// downloads and files of a course whose last enrolment goes.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <future>

#include "core/net/Enrolments.h"
#include "core/store/CommonDao.h"
#include "core/store/DownloadCourseDao.h"
#include "core/store/FileManager.h"
#include "core/store/StudyDao.h"
#include "courses/ChapterViewController.h"
#include "courses/CourseManager.h"
#include "courses/EnrolmentActions.h"
#include "courses/FinishedCourseViewController.h"
#include "courses/PopListView.h"
#include "platform/base/Files.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Storyboard.h"
#include "tests/courses/CoursesTestSupport.h"
#include "tests/support/HeldAnswer.h"

namespace {

class ElectingTest : public coursetest::CoursesTest {
 protected:
  std::string userFile(const std::string& relative) {
    return base::files::join(FileManager::sharedManager().QoDownloadPath(), relative);
  }
  // The stored manifest of a course as a file (0: none). A fetch of it
  // moves a new file into place, so another number tells that a page's
  // fetch has ended: a course's files removed while it writes would fail it.
  ino_t manifestFile(const std::string& courseID) {
    struct stat st {};
    return ::stat(userFile("course/" + courseID + "/imsmanifest.xml").c_str(), &st) == 0 ? st.st_ino : 0;
  }
  bool manifestFetched(const std::string& courseID, ino_t before) {
    return waitFor([&] {
      const ino_t now = manifestFile(courseID);
      return now != 0 && now != before;
    });
  }
  // Pushes the course page while an action of the course is out, and waits
  // until it shows `footer`, no spinner over it, and its manifest is in
  // (a fetch still under way when the answer lands would race its files).
  std::shared_ptr<CourseDetailViewController> pushAwaiting(const std::string& courseID, const std::string& footer) {
    const ino_t manifest = manifestFile(courseID);
    auto page = pushPage(courseID, 4);
    if (!page) return nullptr;
    EXPECT_TRUE(waitFor([&] {
      return page->headerViewController && !ShowManager::sharedManager().hud &&
             ui().describe().find(footer) != std::string::npos;
    })) << ui().describe();
    EXPECT_TRUE(manifestFetched(courseID, manifest));
    return page;
  }
  int64_t enrolmentsOf(const std::string& courseID) {
    return static_cast<int64_t>(rows({"select * from user_course where course_id = ?", {courseID}}).size());
  }
  int32_t rowStatus(const std::string& key) {
    DownloadCourseDao::Row row;
    row.status = -1;
    DownloadCourseDao::sharedInstance().row(key, row);
    return row.status;
  }
  // Downloaded files and rows of two of the course's lessons, and of a
  // course whose id starts with the same digits.
  void downloaded(const std::string& courseID) {
    for (const char* folder : {"sco01", "sco02"}) {
      ASSERT_TRUE(base::files::createDirectories(userFile("course/" + courseID + "/" + folder)));
      ASSERT_TRUE(base::files::writeFileAtomically(userFile("course/" + courseID + "/" + folder + "/1.mp4"), "v"));
      DownloadCourseDao::sharedInstance().insertFresh(courseID + "_" + folder, 4, 1.0f);
    }
    ASSERT_TRUE(base::files::createDirectories(userFile("temporary/" + courseID + "/sco03")));
    DownloadCourseDao::sharedInstance().insertFresh(courseID + "0_sco01", 4, 1.0f);
  }
  // A tap on `text` is refused as under a spinner, and taps nothing.
  void refusedUnderSpinner(const std::string& text) {
    EXPECT_FALSE(ui().tap(text));
    EXPECT_NE(ui().lastError().find("covered by overlay spinner"), std::string::npos) << ui().lastError();
  }
  // Lets the held answer go and says how many requests of `action` came.
  size_t sentOnceAnswered(testsupport::HeldAnswer& held, const std::string& action) {
    held.release();
    waitForNetwork();
    return server().requestsFor(action).size();
  }
  // The course page of a course an assignment offers, opened as the list
  // of compulsory courses not yet taken opens it.
  std::shared_ptr<CourseDetailViewController> openAssigned(const std::string& courseID, const std::string& assignID) {
    storeCourse(courseID);
    auto* stack = tabStack();
    if (!stack) return nullptr;
    auto page = std::dynamic_pointer_cast<CourseDetailViewController>(
        ui::Storyboard::named("Main")->instantiate("CourseDetailViewController"));
    page->courseID = courseID;
    page->pushType = 1;
    page->assignID = assignID;
    page->hidesBottomBarWhenPushed = true;
    stack->pushViewController(page, true);
    settlePage(*page);
    return page;
  }
  // Elects the course on its page, taken without its enrolment id while the
  // enrolment list fails, so the elect is left unconfirmed; then leaves the
  // page, with the server answering as usual again.
  void leaveAnElectUnconfirmed(const std::string& courseID) {
    server().setControl("course!elective", {.withoutKeys = {"user_course_id"}});
    server().setControl("user_course!all", {.status = 500});
    ASSERT_TRUE(openPage(courseID, 4));
    ASSERT_TRUE(ui().tap("加入学习")) << ui().lastError();
    ASSERT_TRUE(answered("user_course!all", EnrolmentActions::kElectUnconfirmedText));
    loop().runFor(2.0);  // the text goes
    server().clearControls();
    tabStack()->popViewController(false);
    ui().settle();
  }
  // Opens the electives list and swipes the course's row away, confirmed.
  void swipeElectiveAway(int32_t courseID) {
    auto list = openElectives();
    const auto at = std::find_if(list->dataArray.begin(), list->dataArray.end(),
                                 [&](const auto& c) { return c && c->courseID == courseID; });
    ASSERT_NE(at, list->dataArray.end()) << ui().describe();
    ASSERT_TRUE(ui().deleteRow(list->mainTableView.get(), {0, at - list->dataArray.begin()})) << ui().lastError();
    ASSERT_TRUE(ui().answerAlert("确定"));
  }
  // From the launcher: signed out, and in as lina (10002), on the course
  // part again.
  void signInAsLina() {
    ui().close();
    ASSERT_TRUE(ui().tap("注销")) << ui().lastError();
    ui().settle();
    submitLogin("lina", shelltest::kPassword);
    loop().runFor(0.1);
    ASSERT_TRUE(waitFor([&] { return rootStackTop<MainViewController>() != nullptr; }));
    settleLauncher();
    rootStackTop<MainViewController>()->popover->dismiss();
    ASSERT_TRUE(ui().tap("移动学习")) << ui().lastError();
    settle();
  }
  void quit() {
    ASSERT_TRUE(ui().tap("退出学习")) << ui().lastError();
    auto* alert = ui::Application::shared().frontAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message.value_or(""), "您确定退选这门课程? ");
    ASSERT_TRUE(ui().answerAlert("确定"));
  }
};

TEST_F(ElectingTest, ElectingStoresTheEnrolmentAndTellsTheHeaderTheListAndTheOpener) {
  openCoursePart();
  coursetest::Opener opener;
  auto* page = openPage("1005", 4, true, "", &opener);
  ASSERT_TRUE(page);
  EXPECT_FALSE(hub().isChoose);
  ASSERT_TRUE(ui().tap("加入学习"));
  ASSERT_TRUE(answered("course!elective", "选课成功"));
  auto request = server().requestsFor("course!elective").back();
  EXPECT_EQ(request.param("course_id"), "1005");
  EXPECT_EQ(request.query.find("assign_id"), std::string::npos);
  EXPECT_TRUE(hub().isChoose);
  auto enrolment = rows({"select * from user_course where course_id = 1005"});
  ASSERT_EQ(enrolment.size(), 1u);
  EXPECT_EQ(base::intValue(enrolment[0]["user_course_type"]), 1);
  EXPECT_EQ(page->userCourseID, base::textOf(enrolment[0]["user_course_id"]));
  ASSERT_EQ(opener.told.size(), 1u);
  EXPECT_EQ(opener.told[0], (std::pair<int32_t, int32_t>{403, 0}));
  EXPECT_NE(ui().describe().find("403人选课"), std::string::npos);
  EXPECT_NE(ui().describe().find("退出学习"), std::string::npos);
  EXPECT_DOUBLE_EQ(page->scrollView->contentOffset().x, page->pageWidth()) << "the chapter list shows";
  EXPECT_EQ(base::intValue(rows({"select elective_count from course where id = 1005"})[0]["elective_count"]), 403);
}

// Electing is an action: while its answer is out its spinner holds the
// finger, so a second tap cannot ask for it again.
TEST_F(ElectingTest, WhileTheElectAnswerIsOutASecondTapIsNotTaken) {
  openCoursePart();
  ASSERT_TRUE(openPage("1005", 4));
  testsupport::HeldAnswer elect(server(), "course!elective");
  ASSERT_TRUE(ui().tap("加入学习")) << ui().lastError();
  ASSERT_TRUE(waitFor([&] { return !server().requestsFor("course!elective").empty(); }));
  ui().settle();
  refusedUnderSpinner("加入学习");
  elect.release();
  waitForNetwork();
  EXPECT_TRUE(waitFor([] { return ShowManager::sharedManager().hud == nullptr; }));
  EXPECT_EQ(server().requestsFor("course!elective").size(), 1u);
}

// The course's manifest coming in while the elect's answer is out takes
// no spinner but its own away: the elect's still holds the finger, and the
// page itself sends no second elect while the first is out.
TEST_F(ElectingTest, TheManifestComingInLeavesTheElectsSpinnerAndTheElectGoesOutOnce) {
  openCoursePart();
  const std::string manifestPath = "/course/1005/imsmanifest.xml";
  testsupport::HeldAnswer manifest(server(), manifestPath), elect(server(), "course!elective");
  auto page = pushPage("1005", 4);
  ASSERT_TRUE(page);
  auto manifestAsked = [&] {
    for (const auto& r : server().requests())
      if (r.path.size() >= manifestPath.size() &&
          r.path.compare(r.path.size() - manifestPath.size(), manifestPath.size(), manifestPath) == 0)
        return true;
    return false;
  };
  ASSERT_TRUE(waitFor([&] { return page->footButton && manifestAsked() && !ShowManager::sharedManager().hud; }));
  ASSERT_TRUE(ui().tap("加入学习")) << ui().lastError();
  ASSERT_TRUE(waitFor([&] { return !server().requestsFor("course!elective").empty(); }));
  manifest.release();
  ASSERT_TRUE(lessonsIn(*page));
  ui().settle();
  ASSERT_NE(ShowManager::sharedManager().hud, nullptr) << "the manifest took the elect's spinner away";
  EXPECT_EQ(ShowManager::sharedManager().hud->labelText, "加载中,请稍后...");
  refusedUnderSpinner("加入学习");
  // Should anything take the spinner away, the page still sends no second.
  ShowManager::sharedManager().dismiss();
  page->buttonClick();
  EXPECT_EQ(sentOnceAnswered(elect, "course!elective"), 1u);
  EXPECT_TRUE(hub().isChoose);
}

// An unelect shows no spinner: a second one asked for while the answer to
// the first is out is not sent.
TEST_F(ElectingTest, AnUnelectWhoseAnswerIsOutIsNotSentAgain) {
  openCoursePart();
  ASSERT_TRUE(openPage("1005", 4));
  ASSERT_TRUE(ui().tap("加入学习")) << ui().lastError();
  ASSERT_TRUE(answered("course!elective", "选课成功"));
  loop().runFor(2.0);  // the answer's text goes
  testsupport::HeldAnswer unelect(server(), "course!unelective");
  quit();
  ASSERT_TRUE(waitFor([&] { return !server().requestsFor("course!unelective").empty(); }));
  ui().settle();
  EXPECT_FALSE(ui().tap("退出学习"));
  EXPECT_NE(ui().lastError().find("not sent: an elect or unelect of this course"), std::string::npos)
      << ui().lastError();
  EXPECT_EQ(ui::Application::shared().frontAlert(), nullptr) << "asked again while the first is out";
  EXPECT_EQ(sentOnceAnswered(unelect, "course!unelective"), 1u);
  EXPECT_FALSE(hub().isChoose);
}

// A list's spinner holds the finger too. The course page here comes up
// while the home page's recommendations are still out (their spinner stays
// over the window, and the page's own is not shown): a tap on 加入学习
// under it is not taken, so electing never starts without a spinner of its
// own that would hold a second tap. Once the list is in, the elect goes out
// once.
TEST_F(ElectingTest, UnderAListsSpinnerAnElectTapIsNotTakenAndTheElectGoesOutOnce) {
  signIn();
  rootStackTop<MainViewController>()->popover->dismiss();
  testsupport::HeldAnswer list(server(), "recommend"), elect(server(), "course!elective");
  ASSERT_TRUE(ui().tap("移动学习")) << ui().lastError();
  ui().settle();
  ASSERT_TRUE(waitFor([&] { return !server().requestsFor("recommend").empty(); }));
  auto page = pushPage("1005", 4);
  ASSERT_TRUE(page);
  ASSERT_TRUE(waitFor([&] { return page->footButton != nullptr; }));
  ASSERT_NE(ShowManager::sharedManager().hud, nullptr);
  EXPECT_EQ(ShowManager::sharedManager().hud->labelText, "加载中,请稍后...");

  refusedUnderSpinner("加入学习");
  list.release();
  ASSERT_TRUE(waitFor([] { return ShowManager::sharedManager().hud == nullptr; }));
  ASSERT_TRUE(ui().tap("加入学习")) << ui().lastError();
  ASSERT_TRUE(waitFor([&] { return !server().requestsFor("course!elective").empty(); }));
  ui().settle();
  refusedUnderSpinner("加入学习");
  EXPECT_EQ(sentOnceAnswered(elect, "course!elective"), 1u);
  EXPECT_TRUE(hub().isChoose);
}

// A course offered under an assignment is elected under it, and its
// enrolment is a compulsory one; offered without its assignment's id it is
// elected as any other course (an empty "assign_id" would name none).
TEST_F(ElectingTest, ElectingAnAssignedCourseSendsTheAssignmentAndStoresACompulsoryEnrolment) {
  openCoursePart();
  struct Case {
    const char* assignID;
    const char* sent;  // nullptr: no "assign_id" at all
    int64_t stored;    // user_course_type
  };
  for (const Case& c : {Case{"71", "71", 0}, Case{"", nullptr, 1}}) {
    SCOPED_TRACE(c.assignID);
    sql({"delete from user_course"});
    ASSERT_TRUE(openAssigned("1005", c.assignID));
    ASSERT_TRUE(ui().tap("加入学习")) << ui().lastError() << ui().describe();
    ASSERT_TRUE(answered("course!elective", "选课成功"));
    const auto request = server().requestsFor("course!elective").back();
    if (c.sent)
      EXPECT_EQ(request.param("assign_id"), c.sent);
    else
      EXPECT_EQ(request.query.find("assign_id"), std::string::npos) << request.query;
    auto enrolment = rows({"select user_course_type from user_course where course_id = 1005"});
    ASSERT_EQ(enrolment.size(), 1u);
    EXPECT_EQ(base::intValue(enrolment[0]["user_course_type"]), c.stored);
    loop().runFor(2.5);  // the answer's text goes
    ASSERT_TRUE(ui().back()) << ui().lastError();
    ui().settle();
    waitForNetwork();
  }
}

// An elect the server takes without naming the new enrolment: the page asks
// the enrolment list for it before anything needs it. Until the list names
// it no second elect goes out: a tap meanwhile is refused, and one after a
// list that could not name it looks again.
TEST_F(ElectingTest, AnElectTakenWithoutItsEnrolmentIdIsLookedUpAndNeverSentTwice) {
  openCoursePart();
  server().setControl("course!elective", {.withoutKeys = {"user_course_id"}});
  server().setControl("user_course!all", {.status = 500});
  auto* page = openPage("1005", 4);
  ASSERT_TRUE(page);
  ASSERT_TRUE(ui().tap("加入学习")) << ui().lastError();
  ASSERT_TRUE(answered("user_course!all", EnrolmentActions::kElectUnconfirmedText));
  EXPECT_FALSE(hub().isChoose);
  EXPECT_EQ(enrolmentsOf("1005"), 0);
  EXPECT_NE(ui().describe().find("加入学习"), std::string::npos);

  loop().runFor(2.0);  // the text goes
  server().setControl("user_course!all", {});
  {
    testsupport::HeldAnswer list(server(), "user_course!all");
    const size_t asked = server().requestsFor("user_course!all").size();
    ASSERT_TRUE(ui().tap("加入学习")) << ui().lastError();
    ASSERT_TRUE(waitFor([&] { return server().requestsFor("user_course!all").size() == asked + 1; }));
    EXPECT_FALSE(ui().tap("加入学习"));
    EXPECT_NE(ui().lastError().find("not sent: an elect or unelect of this course"), std::string::npos)
        << ui().lastError();
  }
  ASSERT_TRUE(answered("user_course!all", "选课成功"));
  EXPECT_EQ(server().requestsFor("course!elective").size(), 1u) << "elected a second time";
  EXPECT_TRUE(hub().isChoose);
  ASSERT_EQ(enrolmentsOf("1005"), 1);
  const std::string enrolment = page->userCourseID;
  EXPECT_EQ(base::textOf(rows({"select user_course_id from user_course where course_id = 1005"})[0]["user_course_id"]),
            enrolment);
  EXPECT_NE(ui().describe().find("退出学习"), std::string::npos) << ui().describe();

  // The id is the server's: an unelect with it is taken.
  loop().runFor(2.0);
  quit();
  ASSERT_TRUE(answered("course!unelective", "退选成功"));
  EXPECT_EQ(server().requestsFor("course!unelective").back().param("user_course_id"), enrolment);
}

// An elect taken without its enrolment id that the page could not confirm
// is over once an unelect of the course is taken, from its page or the
// electives list (here after the enrolment list brought the enrolment):
// the next tap elects the course again rather than looking for an
// enrolment that has gone.
TEST_F(ElectingTest, AnUnconfirmedElectUnelectedSinceIsElectedAgainOnTheNextTap) {
  openCoursePart();
  for (const bool fromList : {false, true}) {
    SCOPED_TRACE(fromList ? "unelected from the electives list" : "unelected from the page");
    leaveAnElectUnconfirmed("1005");
    enrolments::reloadAll();  // as a list of enrolments loads it
    ASSERT_TRUE(waitFor([&] { return enrolmentsOf("1005") == 1; }));
    if (fromList) {
      swipeElectiveAway(1005);
      ASSERT_TRUE(answered("course!unelective", "退选成功"));
      tabStack()->popViewController(false);
      ui().settle();
      ASSERT_TRUE(openPage("1005", 4));
    } else {
      ASSERT_TRUE(openPage("1005", 4));
      quit();
      ASSERT_TRUE(answered("course!unelective", "退选成功"));
    }
    loop().runFor(2.0);
    EXPECT_FALSE(hub().isChoose);

    const size_t elects = server().requestsFor("course!elective").size();
    ASSERT_TRUE(ui().tap("加入学习")) << ui().lastError();
    ASSERT_TRUE(answered("course!elective", "选课成功")) << overlayText();
    EXPECT_EQ(server().requestsFor("course!elective").size(), elects + 1);
    EXPECT_TRUE(hub().isChoose);
    EXPECT_EQ(enrolmentsOf("1005"), 1);

    // Back to no enrolment for the next route.
    loop().runFor(2.0);
    quit();
    ASSERT_TRUE(answered("course!unelective", "退选成功"));
    loop().runFor(2.0);
    tabStack()->popViewController(false);
    ui().settle();
  }
}

// An unelect swiped from the electives list whose answer comes after the
// list was left (back to a screen that asks for no enrolments) still
// reaches the stored enrolments: a course page opened afterwards offers the
// elect, not a second unelect of the gone enrolment.
TEST_F(ElectingTest, AListsUnelectAnsweredAfterTheListWasLeftReachesTheStoredEnrolments) {
  openCoursePart();
  ASSERT_TRUE(openPage("1005", 4));
  {
    testsupport::HeldAnswer held(server(), "course!unelective");
    swipeElectiveAway(1002);
    ASSERT_TRUE(waitFor([&] { return server().requestsFor("course!unelective").size() == 1; }));
    tabStack()->popViewController(false);
    ui().settle();
  }
  ASSERT_TRUE(answered("course!unelective", "退选成功"));
  ASSERT_TRUE(waitFor([&] { return enrolmentsOf("1002") == 0; }));
  loop().runFor(2.0);
  ASSERT_TRUE(openPage("1002", 4));
  EXPECT_FALSE(hub().isChoose);
  EXPECT_NE(ui().describe().find("加入学习"), std::string::npos) << ui().describe();
}

// A page of the course opened over the list while the list's unelect is out
// takes the answer along: it offers the elect, never a second unelect.
TEST_F(ElectingTest, APageOpenedWhileTheListsUnelectIsOutShowsTheCourseUnelectedOnceAnswered) {
  openCoursePart();
  {
    testsupport::HeldAnswer held(server(), "course!unelective");
    swipeElectiveAway(1002);
    ASSERT_TRUE(waitFor([&] { return server().requestsFor("course!unelective").size() == 1; }));
    ASSERT_TRUE(pushAwaiting("1002", "退出学习"));
  }
  ASSERT_TRUE(answered("course!unelective", "退选成功"));
  ASSERT_TRUE(waitFor([&] { return enrolmentsOf("1002") == 0; }));
  EXPECT_FALSE(hub().isChoose);
  EXPECT_NE(ui().describe().find("加入学习"), std::string::npos) << ui().describe();
  EXPECT_EQ(server().requestsFor("course!unelective").size(), 1u);
}

// The question of a second swipe asked while an earlier unelect's answer is
// out is answered after that answer took its row out of the list: it
// unelects the course it asked about, wherever that row is now, and nothing
// when it asked about the course that has already gone, never the course
// that moved into its place.
TEST_F(ElectingTest, AnUnelectConfirmedAfterAnEarlierOneMovedTheRowsUnelectsTheCourseAskedAbout) {
  openCoursePart();
  auto list = openElectives();
  auto rowOf = [&](int32_t courseID) {
    const auto at = std::find_if(list->dataArray.begin(), list->dataArray.end(),
                                 [&](const auto& course) { return course && course->courseID == courseID; });
    return at == list->dataArray.end() ? int64_t{-1} : int64_t{at - list->dataArray.begin()};
  };
  auto enrolmentOf = [&](int32_t courseID) {
    const int64_t row = rowOf(courseID);
    return row < 0 ? std::string() : list->dataArray[static_cast<size_t>(row)]->user_course_id;
  };
  ASSERT_EQ(rowOf(1004), 0) << ui().describe();
  ASSERT_EQ(rowOf(1002), 1) << ui().describe();
  ASSERT_EQ(rowOf(1014), 2) << ui().describe();
  // Unelects `first`; while its answer is out, swipes `second` and leaves
  // the question up until the answer has taken `first` out of the list.
  auto secondQuestionUpWhileFirstAnswers = [&](int32_t first, int32_t second) {
    const size_t sent = server().requestsFor("course!unelective").size();
    testsupport::HeldAnswer held(server(), "course!unelective");
    ASSERT_TRUE(ui().deleteRow(list->mainTableView.get(), {0, rowOf(first)})) << ui().lastError();
    ASSERT_TRUE(ui().answerAlert("确定"));
    ASSERT_TRUE(waitFor([&] { return server().requestsFor("course!unelective").size() == sent + 1; }));
    ASSERT_TRUE(ui().deleteRow(list->mainTableView.get(), {0, rowOf(second)})) << ui().lastError();
    ASSERT_NE(ui::Application::shared().frontAlert(), nullptr);
    held.release();
    ASSERT_TRUE(waitFor([&] { return rowOf(first) == -1; })) << ui().describe();
    loop().runFor(2.0);  // the answer's text goes
  };

  // The question was about the course already gone: nothing is sent.
  secondQuestionUpWhileFirstAnswers(1004, 1004);
  ASSERT_TRUE(ui().answerAlert("确定"));
  waitForNetwork();
  EXPECT_EQ(server().requestsFor("course!unelective").size(), 1u);
  EXPECT_EQ(enrolmentsOf("1002"), 1);

  // The question was about the course below it, now in its row: that course
  // is unelected, not the one that took the asked row's place.
  const std::string asked = enrolmentOf(1014);
  secondQuestionUpWhileFirstAnswers(1002, 1014);
  ASSERT_TRUE(ui().answerAlert("确定"));
  ASSERT_TRUE(answered("course!unelective", "退选成功"));
  const auto sent = server().requestsFor("course!unelective");
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent.back().param("user_course_id"), asked);
  EXPECT_EQ(enrolmentsOf("1014"), 0);
  EXPECT_EQ(rowOf(1014), -1) << ui().describe();
}

// An elect left unconfirmed is the member's who made it: another member
// signed in on the device in the same run elects the course, rather than
// looking for an enrolment of theirs that no elect made.
TEST_F(ElectingTest, AnotherMembersTapElectsACourseLeftUnconfirmedByTheFirst) {
  openCoursePart();
  leaveAnElectUnconfirmed("1007");

  ASSERT_TRUE(ui().back()) << ui().lastError();
  ui().settle();
  signInAsLina();

  ASSERT_TRUE(openPage("1007", 4));
  ASSERT_TRUE(ui().tap("加入学习")) << ui().lastError();
  ASSERT_TRUE(answered("course!elective", "选课成功")) << overlayText();
  ASSERT_EQ(server().requestsFor("course!elective").size(), 2u);
  EXPECT_EQ(server().requestsFor("course!elective").back().param("user_id"), "10002");
  EXPECT_TRUE(hub().isChoose);
}

// An answer that lands after its member signed out and another signed in
// changes nothing of the second member's: neither the rows (the database
// open is theirs) nor the page of the course they have open, and it says
// nothing to them.
TEST_F(ElectingTest, AnElectAnsweredAfterAnotherMemberSignedInChangesNothingOfTheirs) {
  openCoursePart();
  {
    testsupport::HeldAnswer held(server(), "course!elective");
    ASSERT_TRUE(openPage("1005", 4));
    ASSERT_TRUE(ui().tap("加入学习")) << ui().lastError();
    ASSERT_TRUE(waitFor([&] { return server().requestsFor("course!elective").size() == 1; }));
    tabStack()->popViewController(false);
    ui().settle();
    ShowManager::sharedManager().dismiss();  // the left page's spinner, should it stay
    // Signed out and in as lina, waiting on what shows only: the elect's
    // answer is still out.
    ASSERT_TRUE(ui().back()) << ui().lastError();  // to the launcher
    ui().settle();
    ui().close();
    ASSERT_TRUE(ui().tap("注销")) << ui().lastError();
    ui().settle();
    submitLogin("lina", shelltest::kPassword);
    loop().runFor(0.1);
    ASSERT_TRUE(waitFor([&] {
      auto* launcher = rootStackTop<MainViewController>();
      return launcher && launcher->popover && launcher->popover->isShown();
    }));
    rootStackTop<MainViewController>()->popover->dismiss();
    ui().settle();
    ASSERT_TRUE(ui().tap("移动学习")) << ui().lastError();
    ui().settle();
    ASSERT_TRUE(waitFor([&] { return tabStack() != nullptr; }));
    // lina holds the elective enrolment 6001 of the course (the home page
    // stores her enrolments).
    ASSERT_TRUE(waitFor([&] { return enrolmentsOf("1005") == 1; }));
    ASSERT_TRUE(pushAwaiting("1005", "退出学习"));
  }
  ASSERT_TRUE(waitFor([&] { return server().requestsFor("user_course!all").size() > 0; }));
  waitForNetwork();
  loop().runFor(0.3);
  EXPECT_EQ(server().requestsFor("course!elective").back().param("user_id"), "10001");
  auto lina = rows({"select user_course_id from user_course where course_id = 1005"});
  ASSERT_EQ(lina.size(), 1u) << "zhangwei's enrolment stored among lina's";
  EXPECT_EQ(base::textOf(lina[0]["user_course_id"]), "6001");
  EXPECT_TRUE(hub().isChoose);
  EXPECT_NE(ui().describe().find("退出学习"), std::string::npos) << ui().describe();
  EXPECT_NE(overlayText(), "选课成功");
}

// An assigned course's elect taken without its enrolment id is looked up as
// the enrolment the elect made: a compulsory one under its assignment, an
// elective one when the offer named no assignment.
TEST_F(ElectingTest, AnAssignedElectTakenWithoutItsEnrolmentIdFindsTheEnrolmentItMade) {
  openCoursePart();
  server().setControl("course!elective", {.withoutKeys = {"user_course_id"}});
  for (const char* assignID : {"71", ""}) {
    SCOPED_TRACE(assignID);
    sql({"delete from user_course"});
    auto page = openAssigned("1005", assignID);
    ASSERT_TRUE(page);
    ASSERT_TRUE(ui().tap("加入学习")) << ui().lastError() << ui().describe();
    ASSERT_TRUE(answered("user_course!all", "选课成功")) << overlayText();
    EXPECT_TRUE(hub().isChoose);
    EXPECT_TRUE(Course::isEnrolmentID(page->userCourseID)) << page->userCourseID;
    EXPECT_EQ(enrolmentsOf("1005"), 1);
    loop().runFor(2.5);  // the answer's text goes
    ASSERT_TRUE(ui().back()) << ui().lastError();
    ui().settle();
    waitForNetwork();
  }
  EXPECT_EQ(server().requestsFor("course!elective").size(), 2u);
}

// An elect or unelect whose answer is out when its page is left goes out
// once: the page opened again refuses the tap and says why. The answer,
// come after the page, still shows its message and reaches the stored
// enrolments.
TEST_F(ElectingTest, AnElectOrUnelectOutWhenThePageIsLeftIsNotSentFromThePageOpenedAgain) {
  openCoursePart();
  struct Case {
    const char* action;
    const char* courseID;
    const char* footer;
    const char* message;
    int64_t enrolled;  // once answered
    const char* after;  // the footer of the page opened again, once answered
  };
  for (const Case& c : {Case{"course!elective", "1005", "加入学习", "选课成功", 1, "退出学习"},
                        Case{"course!unelective", "1002", "退出学习", "退选成功", 0, "加入学习"}}) {
    SCOPED_TRACE(c.action);
    ASSERT_TRUE(openPage(c.courseID, 4));
    {
      testsupport::HeldAnswer held(server(), c.action);
      if (c.enrolled) {
        ASSERT_TRUE(ui().tap(c.footer)) << ui().lastError();
      } else {
        quit();
      }
      ASSERT_TRUE(waitFor([&] { return server().requestsFor(c.action).size() == 1; }));
      tabStack()->popViewController(false);
      ui().settle();
      ShowManager::sharedManager().dismiss();  // the left page's spinner, should it stay
      ASSERT_TRUE(pushAwaiting(c.courseID, c.footer));
      EXPECT_FALSE(ui().tap(c.footer));
      EXPECT_NE(ui().lastError().find("not sent: an elect or unelect of this course"), std::string::npos)
          << ui().lastError();
      EXPECT_EQ(ui::Application::shared().frontAlert(), nullptr) << "asked again while the first is out";
    }
    ASSERT_TRUE(waitFor([&] { return server().requestsFor(c.action).size() == 1; }));
    waitForNetwork();
    loop().runFor(0.2);
    EXPECT_TRUE(waitFor([&] { return overlayText() == c.message; })) << overlayText();
    EXPECT_EQ(server().requestsFor(c.action).size(), 1u);
    ASSERT_TRUE(waitFor([&] { return enrolmentsOf(c.courseID) == c.enrolled; }));
    waitForNetwork();
    // The page opened again took the answer as its own: it offers the other
    // action, and its footer never sends the answered one a second time.
    EXPECT_EQ(DataManager::sharedManager().isChoose, c.enrolled == 1);
    EXPECT_NE(ui().describe().find(c.after), std::string::npos) << ui().describe();
    loop().runFor(2.0);  // the answer's text goes
    EXPECT_TRUE(ui().tap(c.after)) << ui().lastError();
    ui().settle();
    if (ui::Application::shared().frontAlert()) EXPECT_TRUE(ui().answerAlert("取消")) << ui().lastError();
    waitForNetwork();
    EXPECT_EQ(server().requestsFor(c.action).size(), 1u);
    tabStack()->popViewController(false);
    ui().settle();
    loop().runFor(2.0);
  }
}

// The assignments' offers asked for before an assigned elect and answered
// after it never offer the elected course again: the list is asked again.
TEST_F(ElectingTest, ALateAssignmentListNeverOffersTheCourseJustElectedAgain) {
  openCoursePart();
  auto offered = [](int64_t courseID) {
    const auto courses = PopListView::offeredCourses("72");
    return std::any_of(courses.begin(), courses.end(), [&](const auto& c) { return c->courseID == courseID; });
  };
  bool listed = false;
  CourseManager::sharedManager()->loadData(7, "", [&](const auto&) { listed = true; });
  ASSERT_TRUE(waitFor([&] { return listed; }));
  ASSERT_TRUE(offered(1007));

  testsupport::HeldAnswer elect(server(), "course!elective");
  testsupport::HeldAnswer list(server(), "course!assign", testsupport::HeldAnswer::Kind::Late);
  ASSERT_TRUE(openAssigned("1007", "72"));
  ASSERT_TRUE(ui().tap("加入学习")) << ui().lastError();
  ASSERT_TRUE(waitFor([&] { return server().requestsFor("course!elective").size() == 1; }));
  const size_t asked = server().requestsFor("course!assign").size();
  listed = false;
  CourseManager::sharedManager()->loadData(7, "", [&](const auto&) { listed = true; });
  ASSERT_TRUE(waitFor([&] { return server().requestsFor("course!assign").size() == asked + 1; }));

  elect.release();
  ASSERT_TRUE(waitFor([&] { return enrolmentsOf("1007") == 1; }));
  list.release();
  ASSERT_TRUE(waitFor([&] { return listed; }));
  waitForNetwork();
  EXPECT_EQ(server().requestsFor("course!assign").size(), asked + 2) << "asked again after the elect";
  EXPECT_FALSE(offered(1007)) << "offered again";
}

TEST_F(ElectingTest, UnelectingTheLastEnrolmentTakesTheCoursesDownloadsAndNoOtherCourses) {
  openCoursePart();
  coursetest::Opener opener;
  auto* page = openPage("1002", 4, true, "", &opener);
  ASSERT_TRUE(page);
  ASSERT_TRUE(hub().isChoose);
  downloaded("1002");
  // A lesson of the course is downloading.
  DownloadCourseDao::sharedInstance().insertFresh("1002_sco03", 3, 0);
  CommonDao::sharedInstance().selectScormAndDownloadCourse();
  server().setControl("/course/", {.bytesPerSecond = 1000});
  hub().startDownloadJob(hub().downloadWithKey("1002_sco03"));
  ASSERT_EQ(hub().getAllOperationCount(), 1);

  server().clearRequests();
  quit();
  ASSERT_TRUE(answered("course!unelective", "退选成功"));
  EXPECT_EQ(server().requestsFor("course!unelective").back().param("user_course_id"), "5002");
  EXPECT_FALSE(hub().isChoose);
  EXPECT_EQ(page->userCourseID, "-1");
  EXPECT_EQ(enrolmentsOf("1002"), 0);
  EXPECT_EQ(hub().getAllOperationCount(), 0) << "its download stopped";
  EXPECT_EQ(rowStatus("1002_sco01"), -1);
  EXPECT_EQ(rowStatus("1002_sco03"), -1);
  EXPECT_EQ(rowStatus("10020_sco01"), 4) << "another course's rows stay";
  EXPECT_TRUE(base::files::isDirectory(userFile("course/1002")));
  EXPECT_TRUE(base::files::listDirectory(userFile("course/1002")).empty());
  EXPECT_FALSE(base::files::exists(userFile("temporary/1002")));
  ASSERT_EQ(opener.told.size(), 1u);
  EXPECT_EQ(opener.told[0], (std::pair<int32_t, int32_t>{95, 0}));
  EXPECT_NE(ui().describe().find("加入学习"), std::string::npos);
  EXPECT_EQ(ui().describe().find("@downloadButton"), std::string::npos) << "the bar is gone";
}

// The video course's player stops once unelected, and one fresh player takes
// its place: the page never holds two.
TEST_F(ElectingTest, UnelectingAVideoCourseLeavesOneFreshPlayer) {
  openCoursePart();
  auto* page = openPage("1004", 4);
  ASSERT_TRUE(page);
  auto players = [&] {
    const std::string screen = ui().describe();
    size_t n = 0;
    for (size_t at = screen.find("video @mainView"); at != std::string::npos; at = screen.find("video @mainView", at + 1))
      ++n;
    return n;
  };
  ASSERT_EQ(players(), 1u) << ui().describe();
  quit();
  ASSERT_TRUE(answered("course!unelective", "退选成功"));
  EXPECT_EQ(players(), 1u) << ui().describe();
  ASSERT_NE(page->playerViewController, nullptr);
  EXPECT_EQ(page->playerViewController->view()->superview(), page->view().get());
}

TEST_F(ElectingTest, UnelectingWhileAnotherEnrolmentStaysKeepsTheDownloads) {
  openCoursePart();
  auto* page = openPage("1001", 2, true, "5001");
  ASSERT_TRUE(page);
  ASSERT_GE(enrolmentsOf("1001"), 2);  // compulsory and a class course
  downloaded("1001");
  quit();
  ASSERT_TRUE(answered("course!unelective", "退选成功"));
  EXPECT_EQ(rowStatus("1001_sco01"), 4);
  EXPECT_TRUE(base::files::exists(userFile("course/1001/sco01/1.mp4")));

  // "取消" in the question sends nothing.
  loop().runFor(2.0);  // the answer's text goes
  const size_t sent = server().requestsFor("course!elective").size() + server().requestsFor("course!unelective").size();
  hub().isChoose = true;
  ASSERT_TRUE(ui().tap("加入学习") || ui().tap("退出学习"));
  if (ui::Application::shared().frontAlert()) {
    ASSERT_TRUE(ui().answerAlert("取消"));
  }
  waitForNetwork();
  EXPECT_EQ(server().requestsFor("course!elective").size() + server().requestsFor("course!unelective").size(), sent);
}

// A list of enrolments whose request went out before an elect or an unelect
// was stored, and whose answer (made before the server took that action)
// comes only after it, never undoes it: the list is asked for again, and
// the rows end as the server stands. The home page's reload of all
// enrolments and the course list loader's refresh of the electives alike.
struct LateList {
  const char* loader;  // the list's request: the home page's or the elective list's
  const char* change;  // the action stored meanwhile
  const char* courseID;
  int64_t enrolled;        // the course's enrolments once the change is stored
  const char* footerNow;   // the course page's button, opened afresh
};

void PrintTo(const LateList& c, std::ostream* os) { *os << c.loader << " after " << c.change; }

class LateListTest : public ElectingTest, public ::testing::WithParamInterface<LateList> {};

TEST_P(LateListTest, NeverUndoesTheChange) {
  const LateList& c = GetParam();
  const std::string loader = c.loader;
  openCoursePart();
  ASSERT_TRUE(openPage(c.courseID, 4));
  ASSERT_NE(enrolmentsOf(c.courseID), c.enrolled);

  // The change goes out and the server holds it; meanwhile the list is
  // asked for, and its answer is made at once, without the change.
  testsupport::HeldAnswer change(server(), c.change);
  testsupport::HeldAnswer list(server(), loader, testsupport::HeldAnswer::Kind::Late);
  if (c.enrolled) {
    ASSERT_TRUE(ui().tap("加入学习")) << ui().lastError();
  } else {
    quit();
  }
  ASSERT_TRUE(waitFor([&] { return server().requestsFor(c.change).size() == 1; }));
  const size_t asked = server().requestsFor(loader).size();
  std::optional<CourseManager::Courses> listed;
  if (loader == "user_course!all") {
    base::NotificationCenter::defaultCenter().post("loadUserCourse");
  } else {
    CourseManager::sharedManager()->loadData(9, "", [&](const std::optional<CourseManager::Courses>& list) {
      listed = list.value_or(CourseManager::Courses{});
    });
  }
  ASSERT_TRUE(waitFor([&] { return server().requestsFor(loader).size() == asked + 1; }));

  // The change's answer is stored, then the list's late answer comes.
  change.release();
  ASSERT_TRUE(waitFor([&] { return enrolmentsOf(c.courseID) == c.enrolled; }));
  list.release();
  waitForNetwork();
  EXPECT_EQ(enrolmentsOf(c.courseID), c.enrolled);
  EXPECT_EQ(server().requestsFor(loader).size(), asked + 2) << "asked again after the change";
  if (loader == "user_course") {
    ASSERT_TRUE(listed);
    const auto shown = std::count_if(listed->begin(), listed->end(), [&](const std::shared_ptr<Course>& course) {
      return std::to_string(course->courseID) == c.courseID;
    });
    EXPECT_EQ(shown, c.enrolled) << "the list shows the change";
  }

  // The course opened afresh reads its enrolment as the change left it.
  server().clearControls();
  loop().runFor(2.5);  // the change's text goes
  ASSERT_TRUE(ui().back()) << ui().lastError();
  ui().settle();
  waitForNetwork();
  ASSERT_TRUE(openPage(c.courseID, 4));
  EXPECT_NE(ui().describe().find(c.footerNow), std::string::npos) << ui().describe();
  if (c.enrolled) {
    ASSERT_TRUE(ui().tap("专题一")) << ui().lastError();
    EXPECT_NE(overlayText(), ChapterViewController::kNotElectedText) << "a lesson opens";
  }
}

INSTANTIATE_TEST_SUITE_P(
    ElectingTest, LateListTest,
    ::testing::Values(LateList{"user_course!all", "course!elective", "1005", 1, "退出学习"},
                      LateList{"user_course!all", "course!unelective", "1002", 0, "加入学习"},
                      LateList{"user_course", "course!elective", "1005", 1, "退出学习"},
                      LateList{"user_course", "course!unelective", "1002", 0, "加入学习"}),
    [](const ::testing::TestParamInfo<LateList>& info) {
      return std::string(info.param.loader == std::string("user_course!all") ? "AllEnrolments" : "Electives") +
             (info.param.enrolled ? "AfterAnElect" : "AfterAnUnelect");
    });

// A reload of all enrolments that brings no new answer (an error page) gives
// the list an earlier load stored, older than the elect since: it rewrites
// nothing.
TEST_F(ElectingTest, AnEnrolmentListStoredBeforeAnElectNeverUndoesIt) {
  openCoursePart();
  ASSERT_FALSE(server().requestsFor("user_course!all").empty()) << "the home page stored a list";
  ASSERT_TRUE(openPage("1005", 4));
  ASSERT_TRUE(ui().tap("加入学习")) << ui().lastError();
  ASSERT_TRUE(answered("course!elective", "选课成功"));
  ASSERT_EQ(enrolmentsOf("1005"), 1);
  const size_t enrolled = rows({"select * from user_course"}).size();

  server().setControl("user_course!all", {.status = 500});
  const size_t asked = server().requestsFor("user_course!all").size();
  base::NotificationCenter::defaultCenter().post("loadUserCourse");
  waitForNetwork();
  ASSERT_EQ(server().requestsFor("user_course!all").size(), asked + 1);
  EXPECT_EQ(enrolmentsOf("1005"), 1);
  EXPECT_EQ(rows({"select * from user_course"}).size(), enrolled);
}

TEST_F(ElectingTest, OfflineTheButtonOnlySaysSo) {
  openCoursePart();
  ASSERT_TRUE(openPage("1005", 4));
  offline();
  ASSERT_TRUE(ui().tap("加入学习"));
  EXPECT_EQ(overlayText(), "网络连接失败! ");
  waitForNetwork();
  EXPECT_TRUE(server().requestsFor("course!elective").empty());
}

// Each unelect changes what its own screen's unelect changes, whatever
// screen is on show when its answer lands: the course page's takes the
// enrolment's unsent study rows along, the electives list's leaves them. A
// course page of the course on show then reads the course as unelected.
struct UnelectLanding {
  const char* from;    // the screen that sent the unelect: "page" or "list"
  const char* onShow;  // when the answer lands: "sender", "left" (gone back
                       // from it), or "page" (a page of the course opened
                       // since: over the list, or the page opened again)
  bool studyKept;
};

void PrintTo(const UnelectLanding& c, std::ostream* os) { *os << c.from << " unelect, " << c.onShow << " on show"; }

class UnelectLandingTest : public ElectingTest, public ::testing::WithParamInterface<UnelectLanding> {
 protected:
  size_t studyRows(const std::string& enrolment) {
    return rows({"select * from scorm_study where user_course_id = ?", {enrolment}}).size();
  }
};

TEST_P(UnelectLandingTest, TheStudyRowsFollowTheScreenThatSentIt) {
  const UnelectLanding& c = GetParam();
  const bool fromList = std::string(c.from) == "list";
  const std::string onShow = c.onShow;
  openCoursePart();
  // Study of the elective 依法行政概论 (1002, enrolment 5002) not yet sent.
  StudyDao::sharedInstance().updateScormStudyWithTimes(0, "1002_sco01", "5002");
  ASSERT_EQ(studyRows("5002"), 1u);
  {
    testsupport::HeldAnswer held(server(), "course!unelective");
    if (fromList) {
      swipeElectiveAway(1002);
    } else {
      ASSERT_TRUE(openPage("1002", 4));
      quit();
    }
    ASSERT_TRUE(waitFor([&] { return server().requestsFor("course!unelective").size() == 1; }));
    if (onShow == "left" || (onShow == "page" && !fromList)) {
      tabStack()->popViewController(false);
      ui().settle();
    }
    if (onShow == "page") ASSERT_TRUE(pushAwaiting("1002", "退出学习"));
  }
  ASSERT_TRUE(answered("course!unelective", "退选成功"));
  ASSERT_TRUE(waitFor([&] { return enrolmentsOf("1002") == 0; }));
  waitForNetwork();
  EXPECT_EQ(studyRows("5002"), c.studyKept ? 1u : 0u);
  EXPECT_EQ(server().requestsFor("course!unelective").size(), 1u);
  if (onShow == "page" || (onShow == "sender" && !fromList)) {
    EXPECT_FALSE(hub().isChoose);
    EXPECT_NE(ui().describe().find("加入学习"), std::string::npos) << ui().describe();
  }
  if (onShow == "sender" && fromList) EXPECT_EQ(ui().describe().find("依法行政概论"), std::string::npos) << ui().describe();
}

INSTANTIATE_TEST_SUITE_P(ElectingTest, UnelectLandingTest,
                         ::testing::Values(UnelectLanding{"list", "sender", true}, UnelectLanding{"list", "left", true},
                                           UnelectLanding{"list", "page", true}, UnelectLanding{"page", "sender", false},
                                           UnelectLanding{"page", "left", false}, UnelectLanding{"page", "page", false}),
                         [](const ::testing::TestParamInfo<UnelectLanding>& info) {
                           const std::string on = info.param.onShow;
                           return std::string(info.param.from == std::string("list") ? "List" : "Page") +
                                  "UnelectWith" +
                                  (on == "sender" ? "ItsScreen" : on == "left" ? "ItsScreenLeft" : "APageOfTheCourse") +
                                  "OnShow";
                         });

// An elect or unelect whose answer was lost on the way back (the server
// acted, or not, then cut the connection) is looked up in the member's
// enrolments before the member is told, look after look: what the server
// is seen to hold shows on the page and in the rows; what no look sees is
// unknown, never "failed". Nothing is sent twice.
struct LostAnswer {
  const char* name;
  const char* action;
  bool fromList;
  bool acted;         // the server acted before the connection was cut
  const char* told;   // what the member reads
  int64_t enrolled;   // the course's enrolments afterwards
  const char* footer; // the page's button afterwards ("" no page)
};

void PrintTo(const LostAnswer& c, std::ostream* os) { *os << c.name; }

class LostAnswerTest : public ElectingTest, public ::testing::WithParamInterface<LostAnswer> {};

TEST_P(LostAnswerTest, TheOutcomeIsReadBackBeforeTheMemberIsTold) {
  const LostAnswer& c = GetParam();
  const bool elect = std::string(c.action) == "course!elective";
  const std::string courseID = elect ? "1005" : "1002";
  openCoursePart();
  StudyDao::sharedInstance().updateScormStudyWithTimes(0, "1002_sco01", "5002");
  server().setControl(c.action, {.cut = !c.acted, .actThenCut = c.acted});
  if (c.fromList) {
    swipeElectiveAway(1002);
  } else {
    ASSERT_TRUE(openPage(courseID, 4));
    if (elect)
      ASSERT_TRUE(ui().tap("加入学习")) << ui().lastError();
    else
      quit();
  }
  ASSERT_TRUE(toldAfterReadingBack(c.told)) << overlayText();
  EXPECT_EQ(server().requestsFor(c.action).size(), 1u);
  EXPECT_EQ(enrolmentsOf(courseID), c.enrolled);
  if (*c.footer) {
    EXPECT_EQ(hub().isChoose, c.enrolled == 1);
    EXPECT_NE(ui().describe().find(c.footer), std::string::npos) << ui().describe();
  }
  if (!elect) {
    // The page's unelect takes the study rows along, the list's leaves them.
    const size_t study = rows({"select * from scorm_study where user_course_id = '5002'"}).size();
    EXPECT_EQ(study, c.enrolled == 0 && !c.fromList ? 0u : 1u);
  }
  if (c.fromList) {
    auto* list = dynamic_cast<FinishedCourseViewController*>(visible());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(std::count_if(list->dataArray.begin(), list->dataArray.end(),
                            [](const auto& course) { return course->courseID == 1002; }),
              c.enrolled);
  }
}

INSTANTIATE_TEST_SUITE_P(
    ElectingTest, LostAnswerTest,
    ::testing::Values(
        LostAnswer{"ElectTaken", "course!elective", false, true, EnrolmentActions::kElectTakenText, 1, "退出学习"},
        LostAnswer{"ElectNotTaken", "course!elective", false, false, EnrolmentActions::kElectUnknownText, 0, "加入学习"},
        LostAnswer{"UnelectTaken", "course!unelective", false, true, EnrolmentActions::kUnelectTakenText, 0, "加入学习"},
        LostAnswer{"UnelectNotTaken", "course!unelective", false, false, EnrolmentActions::kUnelectUnknownText, 1,
                   "退出学习"},
        LostAnswer{"ListUnelectTaken", "course!unelective", true, true, EnrolmentActions::kUnelectTakenText, 0, ""},
        LostAnswer{"ListUnelectNotTaken", "course!unelective", true, false, EnrolmentActions::kUnelectUnknownText, 1,
                   ""}),
    [](const ::testing::TestParamInfo<LostAnswer>& info) { return std::string(info.param.name); });

// A lost answer whose outcome the enrolment list cannot tell either is said
// to be unknown, and the page keeps what it showed; the next tap looks
// again before it sends, and finds what the server took: one elect, one
// unelect.
TEST_F(ElectingTest, AnOutcomeThatCannotBeReadBackIsUnknownAndTheNextTapLooksFirst) {
  openCoursePart();
  struct Case {
    const char* action;
    const char* courseID;
    const char* unknown;
    const char* taken;
    const char* before;  // the footer while the outcome is unknown
    const char* after;
  };
  for (const Case& c : {Case{"course!elective", "1005", EnrolmentActions::kElectUnknownText,
                             EnrolmentActions::kElectTakenText, "加入学习", "退出学习"},
                        Case{"course!unelective", "1002", EnrolmentActions::kUnelectUnknownText,
                             EnrolmentActions::kUnelectTakenText, "退出学习", "加入学习"}}) {
    SCOPED_TRACE(c.action);
    const bool elect = std::string(c.action) == "course!elective";
    auto act = [&] {
      if (elect)
        ASSERT_TRUE(ui().tap("加入学习")) << ui().lastError();
      else
        quit();
    };
    ASSERT_TRUE(openPage(c.courseID, 4));
    server().setControl(c.action, {.actThenCut = true});
    server().setControl("user_course!all", {.status = 500});
    act();
    ASSERT_TRUE(toldAfterReadingBack(c.unknown)) << overlayText();
    EXPECT_NE(ui().describe().find(c.before), std::string::npos) << ui().describe();

    server().clearControls();
    loop().runFor(2.0);  // the text goes
    act();
    ASSERT_TRUE(answered("user_course!all", c.taken)) << overlayText();
    EXPECT_EQ(server().requestsFor(c.action).size(), 1u) << "sent a second time";
    EXPECT_NE(ui().describe().find(c.after), std::string::npos) << ui().describe();
    EXPECT_EQ(enrolmentsOf(c.courseID), elect ? 1 : 0);
    loop().runFor(2.0);
    tabStack()->popViewController(false);
    ui().settle();
  }
}

// An unelect that takes the course's files while the course page fetches
// its manifest ends that fetch without a word: the member reads the
// unelect's own message, never a failure to write the fetched file.
TEST_F(ElectingTest, AnUnelectDuringThePagesManifestFetchReadsAsAnUnelect) {
  openCoursePart();
  std::promise<void> rest;
  sample::Control manifest;
  manifest.heldUntil = rest.get_future().share();
  manifest.heldAfterBytes = 100;
  server().setControl("/course/1002/imsmanifest.xml", manifest);
  auto page = pushPage("1002", 4);
  ASSERT_TRUE(page);
  // The manifest's first bytes are in a file of the fetch, in the course's
  // folder, the rest held.
  auto arriving = [&] {
    for (const std::string& name : base::files::listDirectory(userFile("course/1002")))
      if (name != "imsmanifest.xml" && name.find("imsmanifest.xml") != std::string::npos &&
          base::files::fileSize(userFile("course/1002/" + name)) > 0)
        return true;
    return false;
  };
  ASSERT_TRUE(waitFor(arriving)) << testing::PrintToString(base::files::listDirectory(userFile("course/1002")));
  ASSERT_TRUE(waitFor([&] { return page->footButton && !ShowManager::sharedManager().hud; }));
  const auto& shown = ui::Application::shared().shownTexts();
  const uint64_t from = shown.empty() ? 0 : shown.back().number;
  {
    testsupport::HeldAnswer unelect(server(), "course!unelective");
    quit();
    ASSERT_TRUE(waitFor([&] { return server().requestsFor("course!unelective").size() == 1; }));
  }
  ASSERT_TRUE(waitFor([&] { return enrolmentsOf("1002") == 0; }));  // its files went
  rest.set_value();
  waitForNetwork();
  loop().runFor(0.3);  // the unelect's message is due
  EXPECT_EQ(overlayText(), "退选成功");
  std::vector<std::string> said;
  for (const auto& note : ui::Application::shared().shownTexts())
    if (note.number > from) said.push_back(note.line);
  EXPECT_EQ(std::count_if(said.begin(), said.end(), [](const std::string& line) {
              return line.find("文件写入失败") != std::string::npos || line.find("存储空间不足") != std::string::npos;
            }),
            0)
      << testing::PrintToString(said);
  EXPECT_EQ(std::count_if(said.begin(), said.end(),
                          [](const std::string& line) { return line.find("退选成功") != std::string::npos; }),
            1)
      << testing::PrintToString(said);
  EXPECT_NE(ui().describe().find("加入学习"), std::string::npos) << ui().describe();
}

}  // namespace
