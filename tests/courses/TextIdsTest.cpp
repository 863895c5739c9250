// Ids at the edges of their forms. Ids the server gives as text: an
// enrolment's ("uc8201" as well as 5005), a channel's and a teacher's,
// whatever characters they hold. The course of an enrolment named by text
// is studied online and downloaded; a channel or a teacher named by text is
// asked for by that text as one value. An enrolment without its id is kept
// and names nothing; a number id written " 1004" or "1004.0" is 1004.

#include <nlohmann/json.hpp>

#include "ServerCipher.h"
#include "core/store/DownloadCourseDao.h"
#include "core/store/FileManager.h"
#include "core/util/UtilManager.h"
#include "courses/AllCourseViewController.h"
#include "courses/ChapterViewController.h"
#include "courses/FinishedCourseCell.h"
#include "courses/FinishedCourseViewController.h"
#include "courses/GuidanceViewController.h"
#include "courses/RecommendViewController.h"
#include "courses/SearchViewController.h"
#include "courses/TeacherViewController.h"
#include "platform/base/Files.h"
#include "platform/base/Settings.h"
#include "platform/media/PlayerItem.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Storyboard.h"
#include "tests/courses/PlayingTestSupport.h"
#include "tests/support/HeldAnswer.h"

namespace coursetest {
namespace {

using json = nlohmann::json;

constexpr const char* kTextEnrolment = "uc8201";

// The demo data with the user's elective enrolment in course 1004 (a video
// course) named by text, so that every answer of the server (the user's
// courses, the study record's progress) names it so.
class TextEnrolmentTest : public PlayingTest {
 protected:
  testsupport::TestApp::Options appOptions() override {
    return coursetest::changedDemoData(data_, [](json& data) {
      bool renamed = false;
      for (json& e : data["enrolments"]["10001"])
        if (e["id"] == 5005 && e["course_id"] == 1004) {
          e["id"] = kTextEnrolment;
          renamed = true;
        }
      EXPECT_TRUE(renamed) << "the demo data holds the elective enrolment 5005 in course 1004";
    });
  }
  void SetUp() override {
    PlayingTest::SetUp();
    FileManager::sharedManager().setStorageOverride(FileManager::Storage{64LL << 30, 3LL << 29});
  }
  int32_t downloadState(const std::string& key) {
    DownloadCourseDao::Row row;
    row.status = -1;
    DownloadCourseDao::sharedInstance().row(key, row);
    return row.status;
  }

  testsupport::TempDir data_;
};

TEST_F(TextEnrolmentTest, ACourseWhoseEnrolmentIdIsTextIsStudiedOnlineAndDownloaded) {
  // The home page stores the user's courses as it comes on screen.
  openCoursePart();
  auto stored = rows({"select user_course_id from user_course where course_id = 1004 and user_course_type = 1"});
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0]["user_course_id"], kTextEnrolment);

  // Opened as the home page opens a course: elected, by its enrolment.
  auto* page = openPage("1004", 4);
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(lessonsIn(*page));
  EXPECT_TRUE(hub().isChoose);
  EXPECT_EQ(page->userCourseID, kTextEnrolment);

  // Studied online: the lesson plays and its time is the enrolment's.
  auto* player = play(*page, {0, 0});
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(player->playerView->playerItem->url(), app().baseUrl() + "/course/1004/sco01/1.mp4");
  loop().runFor(3.0);
  EXPECT_EQ(study("1004_sco01", "learn_times", kTextEnrolment), 1);
  EXPECT_EQ(study("1004_sco01", "session_time", kTextEnrolment), 3);

  // Leaving sends the record under the enrolment's text, and the server's
  // progress for it comes back to the enrolment. The home page, on screen
  // again, reloads the enrolments at the same time: that list is held until
  // the record's answer is in, or a list the server made before the record
  // came could put the progress back as it stood, whatever the record did.
  testsupport::HeldAnswer enrolmentsReload(server(), "user_course!all");
  ASSERT_TRUE(ui().back());
  ui().settle();
  ASSERT_TRUE(waitFor([&] { return server().requestsFor("study_sync").size() == 1; }));
  auto plain = sample::decipher(app().ctx().settings().cipherKey(), server().requestsFor("study_sync")[0].param("data"));
  ASSERT_TRUE(plain);
  const json sent = json::parse(*plain)["study_sync"]["course"];
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["user_course_id"], kTextEnrolment);
  ASSERT_TRUE(waitFor([&] {
    auto progress = rows({"select progress from user_course where user_course_id = ?", {std::string(kTextEnrolment)}});
    return progress.size() == 1 && base::floatValue(progress[0]["progress"]) > 0;
  }));
  enrolmentsReload.release();
  waitForNetwork();

  // Downloaded: the lesson's button is there and the file comes.
  page = openPage("1004", 4);
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(lessonsIn(*page));
  EXPECT_TRUE(hub().isChoose);
  ui().settle();
  ASSERT_TRUE(ui().tap("@download_1004_sco01")) << ui().lastError();
  loop().runFor(0.2);  // the queue starts its next download
  ASSERT_TRUE(waitFor([&] { return downloadState("1004_sco01") == 4; }));
  waitForNetwork();
  EXPECT_TRUE(base::files::exists(
      base::files::join(FileManager::sharedManager().QoDownloadPath(), "course/1004/sco01/1.mp4")));

  // Studied downloaded, without a network: the file plays, and the visit
  // is the enrolment's.
  offline();
  player = play(*page, {0, 0});
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(player->playerView->playerItem->url().find(app().baseUrl()), std::string::npos)
      << player->playerView->playerItem->url();
  EXPECT_EQ(study("1004_sco01", "learn_times", kTextEnrolment), 1) << "the visit since the upload";
  loop().runFor(2.0);
  EXPECT_EQ(study("1004_sco01", "session_time", kTextEnrolment), 2);
}

// The demo data with four of the user's enrolments sent without their own
// id: the elective courses 1004 (under way) with no "id" at all and 1002
// (under way) with "", 1016 (院士谈创新, finished this year) with a null
// one, and 1014 (under way) with `true`, which is no id either.
class EnrolmentWithoutIdTest : public PlayingTest {
 protected:
  testsupport::TestApp::Options appOptions() override {
    return coursetest::changedDemoData(data_, [](json& data) {
      int changed = 0;
      for (json& e : data["enrolments"]["10001"]) {
        if (e["id"] == 5002) {
          e["id"] = "";
          ++changed;
        } else if (e["id"] == 5005) {
          e.erase("id");
          ++changed;
        } else if (e["id"] == 5006) {
          e["id"] = nullptr;
          e["complete_year"] = UtilManager::getDateTime(2);  // the finished list shows this year's
          ++changed;
        } else if (e["id"] == 5009) {
          e["id"] = true;
          ++changed;
        }
      }
      EXPECT_EQ(changed, 4) << "the demo data holds the enrolments 5002 (course 1002), 5005 (course 1004), 5006 "
                               "(course 1016) and 5009 (course 1014)";
    });
  }
  // Pushes the list screen of that type as its openers do, its rows in.
  FinishedCourseViewController* openList(int64_t type) {
    auto list = std::dynamic_pointer_cast<FinishedCourseViewController>(
        ui::Storyboard::named("Main")->instantiate("FinishedCourseViewController"));
    list->type = type;
    list->hidesBottomBarWhenPushed = true;
    tabStack()->pushViewController(list, true);
    settle();
    return list.get();
  }
  // The row of the course in the list, or -1.
  static int64_t rowOf(const FinishedCourseViewController& list, int64_t courseID) {
    for (size_t i = 0; i < list.dataArray.size(); ++i)
      if (list.dataArray[i]->courseID == courseID) return static_cast<int64_t>(i);
    return -1;
  }
  size_t asked(const std::string& action) { return server().requestsFor(action).size(); }
  // Opens the course page of the list's row, its lessons in; nullptr when
  // no page came.
  CourseDetailViewController* openRow(FinishedCourseViewController& list, int64_t row) {
    if (!ui().selectRow(list.mainTableView.get(), {0, row})) {
      ADD_FAILURE() << ui().lastError();
      return nullptr;
    }
    ui().settle();
    auto* page = dynamic_cast<CourseDetailViewController*>(visible());
    if (!page) return nullptr;
    settlePage(*page);
    return lessonsIn(*page) ? page : nullptr;
  }

  testsupport::TempDir data_;
};

// An enrolment without its own id is kept: its course is listed and opens
// elected. What would name the enrolment to the server (here its exam)
// says why it cannot, and asks for nothing.
TEST_F(EnrolmentWithoutIdTest, ItsCourseIsListedAndOpensAndItsExamIsNotAskedFor) {
  openCoursePart();
  auto stored = rows({"select course_id, user_course_id from user_course where course_id in (1004, 1016) "
                      "order by course_id"});
  ASSERT_EQ(stored.size(), 2u) << "both enrolments are kept";
  for (const json& row : stored) EXPECT_EQ(base::textOf(row["user_course_id"]), "-1") << row;

  auto* finished = openList(6);
  const int64_t row = rowOf(*finished, 1016);
  ASSERT_GE(row, 0) << "院士谈创新 is among the finished courses";
  EXPECT_NE(ui().describe().find("院士谈创新"), std::string::npos);
  ASSERT_TRUE(ui().selectRow(finished->mainTableView.get(), {0, row})) << ui().lastError();
  ui().settle();
  auto* page = dynamic_cast<CourseDetailViewController*>(visible());
  ASSERT_NE(page, nullptr);
  settlePage(*page);
  EXPECT_TRUE(hub().isChoose);
  EXPECT_EQ(page->userCourseID, "-1");

  page->doExam();
  ui().settle();
  EXPECT_EQ(overlayText(), Course::kNoEnrolmentIDExamText);
  EXPECT_EQ(visible(), page) << "no exam page";
  waitForNetwork();
  EXPECT_EQ(asked("course_exam!start"), 0u);
}

// An enrolment id of another kind than text (`true` would read "1" and name
// another enrolment) is none: the enrolment is listed and stored as one
// without an id, never left out.
TEST_F(EnrolmentWithoutIdTest, AnIdThatIsNoTextIsListedAsNone) {
  openCoursePart();
  auto stored = rows({"select user_course_id from user_course where course_id = 1014"});
  ASSERT_EQ(stored.size(), 1u) << "kept by the home page's load of all enrolments";
  EXPECT_EQ(base::textOf(stored[0]["user_course_id"]), "-1");
  auto* electives = openList(9);
  const int64_t row = rowOf(*electives, 1014);
  ASSERT_GE(row, 0) << "listed in 选修课程: " << ui().describe();
  EXPECT_EQ(electives->dataArray[static_cast<size_t>(row)]->user_course_id, "-1");
}

// Unelecting it, from its list or its page, says why it cannot and sends
// nothing; its study is kept here, the member is told, and no record
// carries it.
TEST_F(EnrolmentWithoutIdTest, NothingIsAskedForByTheIdItLacks) {
  openCoursePart();
  auto* electives = openList(9);
  const int64_t row = rowOf(*electives, 1004);
  ASSERT_GE(row, 0) << "the elective course under way is listed";
  ASSERT_TRUE(ui().deleteRow(electives->mainTableView.get(), {0, row})) << ui().lastError();
  EXPECT_EQ(overlayText(), Course::kNoEnrolmentIDUnelectText);
  EXPECT_EQ(ui::Application::shared().frontAlert(), nullptr) << "nothing to confirm";

  auto* page = openRow(*electives, row);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->userCourseID, "-1");
  loop().runFor(2.5);  // the list's text goes
  ASSERT_TRUE(ui().tap("退出学习")) << ui().lastError();
  EXPECT_EQ(overlayText(), Course::kNoEnrolmentIDUnelectText);
  EXPECT_EQ(ui::Application::shared().frontAlert(), nullptr);
  loop().runFor(2.5);

  auto* player = play(*page, {0, 0});
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(overlayText(), Course::kNoEnrolmentIDRecordText);
  loop().runFor(3.0);
  EXPECT_EQ(study("1004_sco01", "learn_times", "-1"), 1) << "the visit is kept here";
  ASSERT_TRUE(ui().back());
  ui().settle();
  waitForNetwork();
  EXPECT_EQ(asked("study_sync"), 0u) << "no record names the enrolment";
  EXPECT_EQ(asked("course!unelective"), 0u);
}

// The enrolments read "-1": a row of the electives list shows its own
// course's study time, never that of another course studied under "-1".
TEST_F(EnrolmentWithoutIdTest, EachCoursesRowShowsOnlyItsOwnStudyTime) {
  openCoursePart();
  auto* electives = openList(9);
  const int64_t row = rowOf(*electives, 1004);
  ASSERT_GE(row, 0);
  auto* page = openRow(*electives, row);
  ASSERT_NE(page, nullptr);
  loop().runFor(2.5);  // the list's text goes
  ASSERT_NE(play(*page, {0, 0}), nullptr);
  loop().runFor(75.0);
  EXPECT_GE(study("1004_sco01", "session_time", "-1"), 75);
  ASSERT_TRUE(ui().back());
  ui().settle();
  ASSERT_TRUE(ui().back());
  ui().settle();
  waitForNetwork();

  // 应急管理实务 (1004, 40 minutes): one whole minute of its own. 依法行政概论
  // (1002, 60 minutes, progress 0) was never opened.
  electives = openList(9);
  struct Case {
    int64_t course;
    const char* shown;
  };
  for (const Case& c : {Case{1004, "2.5%"}, Case{1002, "0.0%"}}) {
    SCOPED_TRACE(c.course);
    const int64_t at = rowOf(*electives, c.course);
    ASSERT_GE(at, 0);
    auto* cell = dynamic_cast<FinishedCourseCell*>(electives->mainTableView->cellForRow({0, at}));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(electives->dataArray[static_cast<size_t>(at)]->user_course_id, "-1");
    EXPECT_EQ(cell->progressLabel->text(), c.shown);
  }

  // Back from 1004's page, its row reads its own stored progress, not that
  // of another enrolment stored under "-1" (1016's is 1).
  electives->refreshViewWith(0, 1);
  EXPECT_FLOAT_EQ(electives->dataArray[static_cast<size_t>(rowOf(*electives, 1004))]->progress, 0.0f);
}

// A number id as the server may write it (" 1004", "+1004", "1004.0")
// names its course or subject: the home page's tile and banner open it, and
// what follows asks for it by its digits. "12abc" names none.
class NumberFormsTest : public CoursesTest {
 protected:
  RecommendViewController* home() { return dynamic_cast<RecommendViewController*>(ui().visibleScreen()); }
};

TEST_F(NumberFormsTest, TilesAndBannersOpenTheCourseTheirNumberNames) {
  struct Case {
    json id;
    const char* course;  // nullptr: names none
  };
  const std::vector<Case> cases = {{" 1004", "1004"}, {"+1004", "1004"}, {"1004.0", "1004"}, {"12abc", nullptr}};
  json tiles = json::array(), banners = json::array();
  for (size_t i = 0; i < cases.size(); ++i) {
    tiles.push_back({{"course_id", cases[i].id}, {"course_name", "课" + std::to_string(i)}});
    banners.push_back({{"type", 1}, {"param", cases[i].id}});
  }
  banners.push_back({{"type", 2}, {"param", "12.0"}, {"category_name", "数字政务"}});
  server().handle("recommend", [tiles, banners](const sample::RecordedRequest&) {
    return sample::jsonValueResponse({{"status", 1},
                                      {"recommend_big", banners},
                                      {"recommend_small", {{{"category_name", "推荐"}, {"course", tiles}}}},
                                      {"category", json::array()}});
  });
  openCoursePart();
  ASSERT_NE(home(), nullptr);
  auto& grid = *home()->courseCollectionView;
  ASSERT_TRUE(waitFor([&] { return grid.numberOfSections() == 2; }));
  ASSERT_EQ(grid.numberOfItemsInSection(1), 3) << "no tile for a number that is none";
  auto* stack = tabStack();

  // What a tap opened: the course page for `course` and its request.
  auto opened = [&](const char* course) {
    ui().settle();
    auto* page = dynamic_cast<CourseDetailViewController*>(stack->topViewController());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->courseID, course);
    settlePage(*page);
    auto asked = server().requestsFor("course");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].param("course_id"), course);
    EXPECT_EQ(page->course ? page->course->courseID : 0, 1004);
    ASSERT_TRUE(ui().back());
    ui().settle();
    waitForNetwork();
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].id.dump());
    server().clearRequests();
    home()->recommendSelectedWith(static_cast<int64_t>(i));
    if (!cases[i].course) {
      ui().settle();
      EXPECT_EQ(stack->viewControllers().size(), 1u);
      EXPECT_EQ(overlayText(), RecommendViewController::kCannotOpenText);
      continue;
    }
    opened(cases[i].course);
    server().clearRequests();
    grid.scrollToItem({1, static_cast<int64_t>(i)}, ui::CollectionViewScrollPosition::Top, false);
    ASSERT_TRUE(ui().selectItem(&grid, {1, static_cast<int64_t>(i)})) << ui().lastError();
    opened(cases[i].course);
  }

  // A subject's banner: its list asks for the subject by its digits.
  server().clearRequests();
  loop().runFor(2.5);
  home()->recommendSelectedWith(static_cast<int64_t>(cases.size()));
  ui().settle();
  auto* list = dynamic_cast<FinishedCourseViewController*>(stack->topViewController());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->subjectID, "12");
  settle();
  auto asked = server().requestsFor("course!list");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].param("subject_id"), "12");
}

// Channels and teachers named by text of any characters are shown and asked
// for by that text as one query value; one without an id is left out.
class TextNamedListsTest : public CoursesTest {
 protected:
  static json courses() {
    return {{"status", 1}, {"course", {{{"id", 1013}, {"course_name", "改革"}, {"sn", 1}}}}};
  }
};

TEST_F(TextNamedListsTest, AChannelNamedByTextIsAskedForByThatText) {
  const std::string channel = "ch 5/领导&x=1%31";
  server().handle("channel", [channel](const sample::RecordedRequest& r) {
    if (r.param("channel_type") != "1") return sample::jsonValueResponse({{"status", 1}, {"channel", json::array()}});
    return sample::jsonValueResponse({{"status", 1},
                                      {"channel",
                                       {{{"id", channel}, {"channel_name", "领导干部"}},
                                        {{"id", nullptr}, {"channel_name", "空频道"}},
                                        {{"channel_name", "缺频道"}}}}});
  });
  server().handle("channel!course", [](const sample::RecordedRequest&) { return sample::jsonValueResponse(courses()); });
  openCoursePart();
  ASSERT_TRUE(ui().switchTab("全部课程"));
  ui().settle();
  loop().runFor(AllCourseViewController::kLoadDelay);
  settle();
  ASSERT_TRUE(ui().tap("搜索")) << ui().lastError();
  settle();
  auto* search = dynamic_cast<SearchViewController*>(visible());
  ASSERT_NE(search, nullptr);
  ASSERT_TRUE(ui().tap("频道"));
  settle();
  EXPECT_FALSE(ui().tap("空频道")) << "a channel without an id is not shown";
  EXPECT_FALSE(ui().tap("缺频道"));
  ASSERT_TRUE(ui().tap("领导干部")) << ui().lastError();
  settle();
  auto asked = server().requestsFor("channel!course");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].param("channel_id"), channel);
  EXPECT_EQ(asked[0].param("user_id"), shelltest::kUserID);
  EXPECT_EQ(rows({"select course_id from channel where channel_id = ?", {channel}}).size(), 1u);
  ASSERT_EQ(search->finishedCourseViewController->dataArray.size(), 1u);
  EXPECT_EQ(search->finishedCourseViewController->dataArray[0]->courseID, 1013);
}

TEST_F(TextNamedListsTest, ATeacherNamedByTextIsAskedForByThatText) {
  const std::string teacher = "t/309&user_id=1%31";
  server().handle("teacher", [teacher](const sample::RecordedRequest&) {
    return sample::jsonValueResponse({{"status", 1},
                                      {"teacher",
                                       {{{"id", nullptr}, {"teacher_name", "空"}, {"teacher_type", "院内"}},
                                        {{"id", teacher}, {"teacher_name", "Jean Dupont"}, {"teacher_type", "院内"}},
                                        {{"id", ""}, {"teacher_name", "无"}, {"teacher_type", "院内"}}}}});
  });
  server().handle("teacher!course", [](const sample::RecordedRequest&) { return sample::jsonValueResponse(courses()); });
  openCoursePart();
  auto screen = ui::Storyboard::named("Main")->instantiate("TeacherViewController");
  screen->hidesBottomBarWhenPushed = true;
  tabStack()->pushViewController(screen, true);
  settle();
  auto* teachers = dynamic_cast<TeacherViewController*>(screen.get());
  ASSERT_NE(teachers, nullptr);
  ASSERT_EQ(teachers->dataArray.size(), 1u) << "only the teacher named by an id";
  ASSERT_TRUE(ui().selectItem(teachers->mainCollectionView.get(), {0, 0})) << ui().lastError();
  settle();
  auto* list = dynamic_cast<FinishedCourseViewController*>(visible());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->subjectID, teacher);
  auto asked = server().requestsFor("teacher!course");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].param("teacher_id"), teacher);
  EXPECT_EQ(asked[0].param("user_id"), shelltest::kUserID);
  ASSERT_EQ(list->dataArray.size(), 1u);
  // Its answer is kept in one file of the json folder, named by the id.
  EXPECT_TRUE(base::files::exists(base::files::join(FileManager::sharedManager().QoDownloadPath(),
                                                    "json/teacher_t%2F309%26user_id%3D1%2531.json")));
}

}  // namespace
}  // namespace coursetest
