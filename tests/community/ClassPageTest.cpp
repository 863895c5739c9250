// The training-class tab and the class page: which answers the class page
// stores (a fresh answer of its own class only, replacing the class's
// training-class enrolments in one go), what the tab's rows do.
#include "community/MyStudyClassViewController.h"
#include "community/StudyClassController.h"
#include "core/model/UserClazz.h"
#include "core/net/DataManager.h"
#include "courses/CourseDetailViewController.h"
#include "core/store/FileManager.h"
#include "platform/base/AppContext.h"
#include "platform/base/Files.h"
#include "platform/base/Settings.h"
#include "platform/ui/WebView.h"
#include "study/docs/FileViewController.h"
#include "platform/base/Value.h"
#include "tests/community/CommunityTestSupport.h"

namespace communitytest {
namespace {

using json = nlohmann::json;

class ClassPageTest : public CommunityTest {
 protected:
  void TearDown() override {
    page.reset();
    CommunityTest::TearDown();
  }
  void openPage(const std::string& classID) {
    auto clazz = std::make_shared<UserClazz>();
    clazz->classID = clazz->uuid = classID;
    clazz->className = "班" + classID;
    DataManager::sharedManager().classID = classID;
    page = push<MyStudyClassViewController>(MyStudyClassViewController::kSceneIdentifier,
                                            [&](MyStudyClassViewController& p) { p.setUserClazz(clazz); });
    waitForNetwork();
    ui().settle();
  }
  // user_course_id of the type-3 enrolments, and the class's links.
  std::vector<std::string> enrolments() {
    std::vector<std::string> ids;
    for (const json& r : rows({"select user_course_id from user_course where user_course_type = 3 order by 1", {}}))
      ids.push_back(base::textOf(r["user_course_id"]));
    return ids;
  }
  std::vector<std::string> links(const std::string& classID) {
    std::vector<std::string> ids;
    for (const json& r :
         rows({"select user_course_id from class_course where class_id = ? order by 1", {classID}}))
      ids.push_back(base::textOf(r["user_course_id"]));
    return ids;
  }
  // An earlier copy: class 801 linked to enrolment 4999 (type 3), and
  // class 900's own link and enrolment.
  void storeEarlierCopy() {
    sql({"insert into class_course (user_course_id, course_id, class_id, class_name) values "
         "(4999, 1001, 801, ''), (6000, 1001, 900, '')",
         {}});
    sql({"insert into user_course (course_id, user_course_id, status, progress, user_course_type) values "
         "(1001, '4999', 0, '0.5', 3), (1001, '6000', 0, '0.5', 3)",
         {}});
  }
  std::shared_ptr<MyStudyClassViewController> page;
};

TEST_F(ClassPageTest, OnlyAFreshAnswerOfTheClassReplacesItsEnrolmentsAndLinks) {
  signInToLauncher();
  storeEarlierCopy();
  openPage(kClass);
  // The demo answer: enrolments 5003 and 5004, one with progress 1.
  EXPECT_EQ(links(kClass), (std::vector<std::string>{"5003", "5004"}));
  EXPECT_EQ(enrolments(), (std::vector<std::string>{"5003", "5004", "6000"}))
      << "the old copy's enrolment goes, another class's stays";
  EXPECT_EQ(page->dataArray.size(), 2u);
  auto progress = rows({"select progress from user_course where user_course_id = '5003'", {}});
  ASSERT_EQ(progress.size(), 1u);
  EXPECT_DOUBLE_EQ(base::floatValue(progress[0]["progress"]), 1.0);
  popTop();
  page.reset();

  // A failed answer and an offline opening delete nothing.
  for (const char* how : {"error page", "offline"}) {
    SCOPED_TRACE(how);
    if (std::string(how) == "offline")
      offline();
    else
      server().setControl("clazz!course", {.status = 500});
    openPage(kClass);
    EXPECT_EQ(links(kClass), (std::vector<std::string>{"5003", "5004"}));
    EXPECT_EQ(enrolments(), (std::vector<std::string>{"5003", "5004", "6000"}));
    popTop();
    page.reset();
  }
}

// Enrolments the server sent without their id all read "-1": a class's
// fresh answer replaces its own (course 1005 of an earlier copy of class
// 801) and leaves another class's (course 1002 of class 900).
TEST_F(ClassPageTest, AFreshAnswerLeavesAnotherClasssEnrolmentsWithoutId) {
  signInToLauncher();
  sql({"insert into class_course (user_course_id, course_id, class_id, class_name) values "
       "(-1, 1005, 801, ''), (-1, 1002, 900, '')",
       {}});
  sql({"insert into user_course (course_id, user_course_id, status, progress, user_course_type) values "
       "(1005, '-1', 0, '0.5', 3), (1002, '-1', 0, '0.5', 3)",
       {}});
  openPage(kClass);
  EXPECT_EQ(enrolments(), (std::vector<std::string>{"-1", "5003", "5004"}));
  auto kept = rows({"select course_id from user_course where user_course_id = '-1'", {}});
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(base::intValue(kept[0]["course_id"]), 1002);
}

// The class's two enrolments sent without their ids (5003, course 1003,
// finished, without an "id"; 5004, course 1001, at 10 %, with a null one):
// both read "-1".
class ClassEnrolmentsWithoutIdTest : public ClassPageTest {
 protected:
  testsupport::TestApp::Options appOptions() override {
    return coursetest::changedDemoData(data_, [](json& data) {
      int changed = 0;
      for (json& e : data["enrolments"]["10001"]) {
        if (e["id"] == 5003) {
          e.erase("id");
          ++changed;
        } else if (e["id"] == 5004) {
          e["id"] = nullptr;
          ++changed;
        }
      }
      EXPECT_EQ(changed, 2) << "the demo class 801 holds the enrolments 5003 and 5004";
    });
  }
  testsupport::TempDir data_;
};

// Back from a course's page, its row reads the progress of its own
// course's enrolment, never that of another enrolment stored under "-1".
TEST_F(ClassEnrolmentsWithoutIdTest, BackFromACoursePageItsRowReadsItsOwnProgress) {
  signInToLauncher();
  openPage(kClass);
  ASSERT_EQ(page->dataArray.size(), 2u);
  auto rowOf = [&](int64_t courseID) {
    for (size_t i = 0; i < page->dataArray.size(); ++i)
      if (page->dataArray[i]->courseID == courseID) return static_cast<int64_t>(i);
    return int64_t{-1};
  };
  const int64_t finished = rowOf(1003), underWay = rowOf(1001);
  ASSERT_GE(finished, 0);
  ASSERT_GE(underWay, 0);
  for (const auto& course : page->dataArray) EXPECT_EQ(course->user_course_id, "-1");
  EXPECT_FLOAT_EQ(page->dataArray[static_cast<size_t>(finished)]->progress, 1.0f);

  offline();  // a page left tells its opener at once
  for (const int64_t row : {finished, underWay}) {
    SCOPED_TRACE(row);
    ASSERT_TRUE(ui().selectRow(page->mainTableView.get(), {0, row})) << ui().lastError();
    ui().settle();
    ASSERT_NE(dynamic_cast<CourseDetailViewController*>(visible()), nullptr);
    waitForNetwork();
    ui().settle();
    popTop();
    waitForNetwork();
  }
  EXPECT_FLOAT_EQ(page->dataArray[static_cast<size_t>(finished)]->progress, 1.0f);
  EXPECT_FLOAT_EQ(page->dataArray[static_cast<size_t>(underWay)]->progress, 0.1f);
}

TEST_F(ClassPageTest, OfflineAClassShowsItsOwnCachedCoursesNeverAnotherClasss) {
  signInToLauncher();
  openPage(kClass);
  EXPECT_EQ(page->dataArray.size(), 2u);
  popTop();
  page.reset();
  offline();
  openPage("802");
  EXPECT_TRUE(page->dataArray.empty()) << "class 802 has no answer of its own";
  EXPECT_TRUE(links("802").empty());
}

TEST_F(ClassPageTest, TheClassRulesComeOnceFromTheirFixedAddressOfTheAcademysHost) {
  signInToLauncher();
  openPage(kClass);
  auto rulesFetched = [&] {
    size_t n = 0;
    for (const auto& r : server().requests()) n += r.path == "/tm/resource/rules.pdf";
    return n;
  };
  auto openRules = [&] {
    page->downloadStudentRule();
    ui().settle();
    waitForNetwork();
    ui().settle();
    auto rules = std::dynamic_pointer_cast<FileViewController>(launcherStack()->viewControllers().back());
    EXPECT_NE(rules, nullptr);
    const std::string shown = rules && rules->webView->request() ? rules->webView->request()->url : "";
    popTop();
    return shown;
  };
  const std::string file =
      base::files::join(base::files::join(FileManager::sharedManager().QoDownloadPath(), "file"), "rules.pdf");
  EXPECT_EQ(openRules(), base::files::fileAddressOf(file));
  EXPECT_EQ(rulesFetched(), 1u);
  EXPECT_EQ(openRules(), base::files::fileAddressOf(file)) << "the copy held is shown";
  EXPECT_EQ(rulesFetched(), 1u);

  // A configured address off the academy's host is never fetched.
  base::files::removeAll(file);
  base::AppContext::current().settings().set(base::Settings::kClassRulesUrl,
                                             "http://localhost:" + std::to_string(server().port()) +
                                                 "/tm/resource/rules.pdf");
  EXPECT_EQ(openRules(), "");
  EXPECT_EQ(rulesFetched(), 1u);
}

TEST_F(ClassPageTest, TheClassTabListsOwnClassesOpensThemAndStopsAtEndedOnes) {
  signInToLauncher();
  auto tab = push<StudyClassController>("StudyClassController");
  ASSERT_NE(tab, nullptr);
  waitForNetwork();
  ui().settle();
  EXPECT_EQ(requests("user_class"), 1u);
  ASSERT_EQ(tab->dataArray.size(), 2u) << "the demo member's classes 801 and 803";
  EXPECT_EQ(tab->dataArray[1]->status, 1);

  // The ended class says so and stays.
  tab->didSelectRowAtIndexPath(*tab->mainTableView, ui::IndexPath::forRow(1, 0));
  EXPECT_EQ(overlayText(), StudyClassController::kEndedText);
  EXPECT_EQ(launcherStack()->viewControllers().back(), tab);

  // The other opens its class page, with the class in DataManager.
  tab->didSelectRowAtIndexPath(*tab->mainTableView, ui::IndexPath::forRow(0, 0));
  ui().settle();
  page = std::dynamic_pointer_cast<MyStudyClassViewController>(launcherStack()->viewControllers().back());
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(DataManager::sharedManager().classID, std::optional<std::string>(kClass));
  EXPECT_TRUE(page->isShow) << "the demo member is a class teacher";
  popTop();

  // All classes: a tap does nothing; a row's introduction folds.
  tab->selectClickAction(1);
  waitForNetwork();
  ui().settle();
  EXPECT_EQ(requests("clazz"), 1u);
  ASSERT_EQ(tab->dataArray.size(), 3u);
  tab->didSelectRowAtIndexPath(*tab->mainTableView, ui::IndexPath::forRow(0, 0));
  ui().settle();
  EXPECT_EQ(launcherStack()->viewControllers().back(), tab);
  const UserClazz& longOne = *tab->dataArray[0];
  EXPECT_GT(StudyClassCell::introductionHeight(longOne.introduction), StudyClassCell::kFoldedHeight);
  const double folded = StudyClassController::rowHeight(longOne);
  tab->dataArray[0]->isOpen = true;
  EXPECT_GT(StudyClassController::rowHeight(longOne), folded);
}

}  // namespace
}  // namespace communitytest
