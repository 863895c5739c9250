// The study centre tab: its rows open the own-course lists, the yearly study
// record and the download list; the compulsory courses not yet taken lose a
// course once it is elected; a swiped elective goes without its study rows;
// the record's year tabs never show one year's hours under another.

#include <gtest/gtest.h>

#include <algorithm>

#include "community/StudyCenterController.h"
#include "community/StudyFileViewController.h"
#include "core/store/StudyDao.h"
#include "core/util/ShowManager.h"
#include "core/util/UtilManager.h"
#include "courses/FinishedCourseViewController.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Label.h"
#include "shell/MainViewController.h"
#include "study/download/DownloadViewController.h"
#include "tests/courses/CoursesTestSupport.h"
#include "tests/support/HeldAnswer.h"

namespace {

using json = nlohmann::json;

class StudyCentreTest : public coursetest::CoursesTest {
 protected:
  StudyCenterController* openCentre() {
    openCoursePart();
    if (!ui().switchTab("学习中心")) return nullptr;
    ui().settle();
    return dynamic_cast<StudyCenterController*>(visible());
  }
  // Taps a row of the centre and lets what it opened load.
  ui::ViewController* openRow(StudyCenterController& centre, int64_t section, int64_t row) {
    if (!ui().selectRow(centre.tableView.get(), {section, row})) return nullptr;
    ui().settle();
    waitForNetwork();
    ui().settle();
    return visible();
  }
  static std::vector<int32_t> ids(const FinishedCourseViewController& list) {
    std::vector<int32_t> out;
    for (const auto& c : list.dataArray) out.push_back(c->courseID);
    return out;
  }
  // The value column of the record screen, row by row.
  static std::vector<std::string> values(StudyFileViewController& record) {
    std::vector<std::string> out;
    for (int64_t row = 0; row < 4; ++row) {
      auto* cell = record.mainTableView->cellForRow({0, row});
      auto* label = cell ? dynamic_cast<ui::Label*>(cell->contentView().viewWithTag(StudyFileViewController::kValueTag))
                         : nullptr;
      out.push_back(label ? label->text() : "?");
    }
    return out;
  }
};

TEST_F(StudyCentreTest, EveryRowOpensItsScreen) {
  auto* centre = openCentre();
  ASSERT_TRUE(centre) << ui().describe();
  struct Case {
    int64_t section, row, listType;
  };
  // Section 0 by list type; sections 1 and 2 open their screen whatever the row.
  for (const Case& c : {Case{0, 0, 7}, Case{0, 1, 8}, Case{0, 2, 9}, Case{0, 3, 6}}) {
    auto* list = dynamic_cast<FinishedCourseViewController*>(openRow(*centre, c.section, c.row));
    ASSERT_TRUE(list) << "row " << c.row;
    EXPECT_EQ(list->type, c.listType);
    EXPECT_TRUE(list->hidesBottomBarWhenPushed);
    ASSERT_TRUE(ui().back());
    ui().settle();
  }
  EXPECT_TRUE(dynamic_cast<StudyFileViewController*>(openRow(*centre, 1, 0)));
  ASSERT_TRUE(ui().back());
  ui().settle();
  EXPECT_TRUE(dynamic_cast<DownloadViewController*>(openRow(*centre, 2, 0)));
}

// Signed in, then offline before the course part was ever opened: nothing
// was kept, so the home page and every own list of the centre are empty
// and say why, never as if there were nothing there. Kept rows show
// offline without a word.
TEST_F(StudyCentreTest, OfflineWithNothingKeptTheOwnListsSayWhyTheyAreEmpty) {
  const std::string why = "网络连接失败,暂无可显示的内容";
  signIn();
  auto* launcher = rootStackTop<MainViewController>();
  ASSERT_NE(launcher, nullptr);
  launcher->popover->dismiss();
  offline();
  ASSERT_TRUE(ui().tap("移动学习")) << ui().lastError();
  ui().settle();
  EXPECT_TRUE(waitFor([&] { return overlayText() == why; })) << "the home page";
  loop().runFor(ShowManager::kTextDuration);
  ASSERT_TRUE(ui().switchTab("学习中心"));
  ui().settle();
  auto* centre = dynamic_cast<StudyCenterController*>(visible());
  ASSERT_NE(centre, nullptr);
  for (int64_t row : {0, 1, 2, 3}) {
    SCOPED_TRACE(row);
    auto* list = dynamic_cast<FinishedCourseViewController*>(openRow(*centre, 0, row));
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(waitFor([&] { return overlayText() == why; }));
    EXPECT_TRUE(list->dataArray.empty());
    loop().runFor(ShowManager::kTextDuration);
    ASSERT_TRUE(ui().back()) << ui().lastError();
    ui().settle();
  }

  // Back online the electives come and are kept; offline again they show.
  wifi();
  auto* electives = dynamic_cast<FinishedCourseViewController*>(openRow(*centre, 0, 2));
  ASSERT_NE(electives, nullptr);
  ASSERT_TRUE(waitFor([&] { return !ids(*electives).empty(); }));
  const std::vector<int32_t> shown = ids(*electives);
  ASSERT_TRUE(ui().back());
  ui().settle();
  offline();
  electives = dynamic_cast<FinishedCourseViewController*>(openRow(*centre, 0, 2));
  ASSERT_NE(electives, nullptr);
  EXPECT_TRUE(waitFor([&] { return ids(*electives) == shown; }));
  ui().settle();
  EXPECT_EQ(overlayText(), "");
}

TEST_F(StudyCentreTest, ACompulsoryCourseElectedFromItsAssignmentLeavesTheList) {
  auto* centre = openCentre();
  ASSERT_TRUE(centre);
  auto* list = dynamic_cast<FinishedCourseViewController*>(openRow(*centre, 0, 0));
  ASSERT_TRUE(list);
  ASSERT_FALSE(list->dataArray.empty()) << ui().describe();
  const auto before = ids(*list);
  const std::string assignID = list->dataArray.front()->assign_id;
  const int32_t chosen = before.front();

  ASSERT_TRUE(ui().selectRow(list->mainTableView.get(), {0, 0}));
  ui().settle();
  auto* page = dynamic_cast<CourseDetailViewController*>(visible());
  ASSERT_TRUE(page);
  EXPECT_EQ(page->pushType, 1);
  EXPECT_EQ(page->assignID, assignID);
  settlePage(*page);
  ASSERT_TRUE(ui().tap("加入学习")) << ui().lastError() << ui().describe();
  ASSERT_TRUE(answered("course!elective", "选课成功"));
  EXPECT_EQ(server().requestsFor("course!elective").back().param("assign_id"), assignID);
  loop().runFor(2.0);  // the answer's text goes
  ASSERT_TRUE(ui().back()) << ui().lastError();
  ui().settle();
  waitForNetwork();

  ASSERT_EQ(visible(), list);
  auto after = ids(*list);
  EXPECT_EQ(after.size() + 1, before.size());
  EXPECT_EQ(std::count(after.begin(), after.end(), chosen), 0) << "the elected course is gone";
  // Opened again, the offer stored earlier still names the course: the
  // screen keeps it out all the same.
  ASSERT_TRUE(ui().back());
  ui().settle();
  list = dynamic_cast<FinishedCourseViewController*>(openRow(*centre, 0, 0));
  ASSERT_TRUE(list);
  after = ids(*list);
  EXPECT_EQ(std::count(after.begin(), after.end(), chosen), 0);
}

TEST_F(StudyCentreTest, AnEnrolmentThatNamesNoCourseIsNotShown) {
  // Three enrolments without a usable course id (each would read as course
  // 0, and the list would show that one course three times), one without
  // its own id (its course is shown, as "-1"), and one whole.
  auto enrolment = [](const json& id, const json& courseID, const std::string& name) {
    json e = {{"id", id},       {"course_id", courseID}, {"course_name", name}, {"course_no", "1002"},
              {"status", 0},    {"progress", 0.1},       {"user_course_type", 1},
              {"elective_time", "2026-01-02 08:00:00"}};
    for (const char* key : {"id", "course_id"})
      if (e[key] == "missing") e.erase(key);
    return e;
  };
  const json list = {enrolment(5101, "missing", "缺课程"), enrolment(5102, nullptr, "空课程"),
                     enrolment(5103, "", "无课程"), enrolment("missing", 1004, "缺选课"),
                     enrolment(5104, 1002, "依法行政概论")};
  server().handle("user_course", [list](const sample::RecordedRequest&) {
    return sample::jsonValueResponse({{"status", 1}, {"user_course", list}});
  });
  auto* centre = openCentre();
  ASSERT_TRUE(centre);
  auto* electives = dynamic_cast<FinishedCourseViewController*>(openRow(*centre, 0, 2));
  ASSERT_TRUE(electives);
  auto shown = ids(*electives);
  std::sort(shown.begin(), shown.end());
  EXPECT_EQ(shown, (std::vector<int32_t>{1002, 1004}));
  EXPECT_EQ(electives->mainTableView->numberOfRowsInSection(0), 2);
  EXPECT_TRUE(rows({"select * from user_course where course_id in (0, '') or user_course_id = ''"}).empty());
  EXPECT_EQ(rows({"select * from user_course where course_id = 1004 and user_course_id = '-1'"}).size(), 1u);
}

TEST_F(StudyCentreTest, SwipingAnElectiveAwayKeepsItsStudyRows) {
  auto* centre = openCentre();
  ASSERT_TRUE(centre);
  auto* list = dynamic_cast<FinishedCourseViewController*>(openRow(*centre, 0, 2));
  ASSERT_TRUE(list);
  auto shown = ids(*list);
  const auto at = std::find(shown.begin(), shown.end(), 1014);
  ASSERT_NE(at, shown.end()) << ui().describe();
  const int64_t row = at - shown.begin();
  ASSERT_EQ(list->dataArray[static_cast<size_t>(row)]->user_course_id, "5009");
  // Study time not yet sent for the enrolment.
  StudyDao::sharedInstance().updateScormStudyWithTimes(1, "sco01", "5009");
  const auto studied = rows({"select * from scorm_study where user_course_id = '5009'"}).size();
  ASSERT_GT(studied, 0u);

  // "取消" sends nothing.
  ASSERT_TRUE(ui().deleteRow(list->mainTableView.get(), {0, row})) << ui().lastError();
  ASSERT_TRUE(ui::Application::shared().frontAlert());
  EXPECT_EQ(ui::Application::shared().frontAlert()->message.value_or(""), "您确定退选这门课程? ");
  ASSERT_TRUE(ui().answerAlert("取消"));
  waitForNetwork();
  EXPECT_TRUE(server().requestsFor("course!unelective").empty());

  // A swipe to the left over the row, as at the terminal; a second one
  // while the answer is out sends nothing again, and its confirm says so.
  auto* cell = list->mainTableView->cellForRow({0, row});
  ASSERT_TRUE(cell);
  {
    testsupport::HeldAnswer held(server(), "course!unelective");
    ASSERT_TRUE(ui().swipe(cell, ui::SwipeLeft)) << ui().lastError();
    ASSERT_TRUE(ui().answerAlert("确定"));
    ASSERT_TRUE(waitFor([&] { return !server().requestsFor("course!unelective").empty(); }));
    ASSERT_TRUE(ui().swipe(cell, ui::SwipeLeft)) << ui().lastError();
    EXPECT_FALSE(ui().answerAlert("确定"));
    EXPECT_NE(ui().lastError().find("not sent: an elect or unelect of this course"), std::string::npos)
        << ui().lastError();
  }
  ASSERT_TRUE(answered("course!unelective", "退选成功"));
  EXPECT_EQ(server().requestsFor("course!unelective").size(), 1u);
  EXPECT_EQ(server().requestsFor("course!unelective").back().param("user_course_id"), "5009");
  shown = ids(*list);
  EXPECT_EQ(std::count(shown.begin(), shown.end(), 1014), 0);
  EXPECT_TRUE(rows({"select * from user_course where user_course_id = '5009'"}).empty());
  EXPECT_EQ(rows({"select * from scorm_study where user_course_id = '5009'"}).size(), studied)
      << "the list's unelect leaves the study rows";
}

TEST(StudyRecordRows, TwoDecimalsAndTheirSum) {
  const json record = {{"required_period", 1.25}, {"elective_period", "2.5"}, {"class_course_period", 0.333}};
  EXPECT_EQ(StudyFileViewController::valueText(&record, 0), "1.25");
  EXPECT_EQ(StudyFileViewController::valueText(&record, 1), "2.50");
  EXPECT_EQ(StudyFileViewController::valueText(&record, 2), "0.33");
  EXPECT_EQ(StudyFileViewController::valueText(&record, 3), "4.08");
  const json partial = {{"elective_period", 3}};
  EXPECT_EQ(StudyFileViewController::valueText(&partial, 0), "0.00") << "a missing key";
  EXPECT_EQ(StudyFileViewController::valueText(&partial, 3), "3.00");
  EXPECT_EQ(StudyFileViewController::valueText(nullptr, 3), "") << "no record claims no hours";
}

class StudyRecordTest : public StudyCentreTest {
 protected:
  void SetUp() override {
    StudyCentreTest::SetUp();
    // Each year answers its own figures: year Y credits Y - 2000 hours of
    // compulsory courses.
    server().handle("user_record", [](const sample::RecordedRequest& r) {
      const int year = std::atoi(r.param("year").c_str());
      return sample::jsonValueResponse({{"status", 1},
                                        {"required_period", year - 2000},
                                        {"elective_period", 0.5},
                                        {"class_course_period", 0.25}});
    });
  }
  StudyFileViewController* openRecord() {
    auto* centre = openCentre();
    return centre ? dynamic_cast<StudyFileViewController*>(openRow(*centre, 1, 0)) : nullptr;
  }
  static std::vector<std::string> figures(int year) {
    return {std::to_string(year - 2000) + ".00", "0.50", "0.25", std::to_string(year - 2000) + ".75"};
  }
  const std::vector<std::string> kEmpty = {"", "", "", ""};
  static int thisYear() { return std::atoi(UtilManager::getDateTime(2).c_str()); }
};

TEST_F(StudyRecordTest, TheTabsRunFromThisYearTo2010AndShowTheirYearsFigures) {
  const int year = thisYear();
  auto* record = openRecord();
  ASSERT_TRUE(record);
  ASSERT_FALSE(record->dateArray.empty());
  EXPECT_EQ(record->dateArray.front(), std::to_string(year));
  EXPECT_EQ(record->dateArray.back(), "2010");
  EXPECT_EQ(record->topView->list.front(), "本年度");
  EXPECT_EQ(record->topView->list[1], std::to_string(year - 1) + "年");
  EXPECT_EQ(values(*record), figures(year));
}

// While a year's answer is out its tab shows no other year's figures, and
// an answer for a tab left meanwhile is not shown when it comes.
TEST_F(StudyRecordTest, AYearsTabNeverShowsAnotherYearsFigures) {
  const int year = thisYear();
  auto* record = openRecord();
  ASSERT_TRUE(record);
  ASSERT_EQ(values(*record), figures(year));

  testsupport::HeldAnswer lastYear(server(), "user_record");
  record->selectClickAction(1);
  ASSERT_TRUE(waitFor([&] { return server().requestsFor("user_record").size() == 2; }));
  EXPECT_EQ(values(*record), kEmpty) << "this year's figures under last year's tab";

  // The year before is chosen meanwhile and answers first.
  testsupport::HeldAnswer yearBefore(server(), "user_record");
  record->selectClickAction(2);
  ASSERT_TRUE(waitFor([&] { return server().requestsFor("user_record").size() == 3; }));
  EXPECT_EQ(values(*record), kEmpty);
  yearBefore.release();
  ASSERT_TRUE(waitFor([&] { return values(*record) == figures(year - 2); }));
  lastYear.release();
  waitForNetwork();
  EXPECT_EQ(values(*record), figures(year - 2)) << "last year's late answer is not shown";
}

// A year that brings no record claims no hours and says why: a record
// that did not come is the network's failure, a refusal says the server's
// own message (or nothing without one). A year answered before shows its
// stored record offline.
TEST_F(StudyRecordTest, AYearWithoutARecordSaysWhyAndShowsNoHours) {
  const int year = thisYear();
  auto* record = openRecord();
  ASSERT_TRUE(record);
  ASSERT_EQ(values(*record), figures(year));
  auto refuse = [this](const json& answer) {
    server().handle("user_record", [answer](const sample::RecordedRequest&) { return sample::jsonValueResponse(answer); });
  };
  struct Case {
    const char* how;
    std::function<void()> arrange;
    std::string said;  // "": nothing
  };
  const std::vector<Case> cases = {
      {"error page", [&] { server().setControl("user_record", {.status = 500}); }, DataManager::kNetworkFailedText},
      {"refused with a message", [&] { refuse({{"status", 0}, {"message", "该年度档案未开放"}}); }, "该年度档案未开放"},
      {"refused without one", [&] { refuse({{"status", 2}}); }, ""},
      {"offline", [&] { offline(); }, DataManager::kNetworkFailedText},
  };
  int64_t tab = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    server().clearControls();
    c.arrange();
    record->selectClickAction(tab++);
    waitForNetwork();
    loop().drain();
    if (!c.said.empty()) EXPECT_TRUE(waitFor([&] { return overlayText() == c.said; })) << overlayText();
    EXPECT_EQ(overlayText(), c.said);
    EXPECT_EQ(values(*record), kEmpty);
    loop().runFor(ShowManager::kTextDuration + 0.5);  // the text goes
  }
  // Offline, this year's record as it was stored.
  record->selectClickAction(0);
  waitForNetwork();
  EXPECT_EQ(values(*record), figures(year));
}

}  // namespace
