// Ids the server gives as text: an enrolment's ("uc8201" as well as 5005),
// a channel's and a teacher's, whatever characters they hold. The course of
// an enrolment named by text is studied online and downloaded; a channel or
// a teacher named by text is asked for by that text as one value.
#include <filesystem>

#include <nlohmann/json.hpp>

#include "ServerCipher.h"
#include "core/store/DownloadCourseDao.h"
#include "core/store/FileManager.h"
#include "courses/AllCourseViewController.h"
#include "courses/ChapterViewController.h"
#include "courses/FinishedCourseViewController.h"
#include "courses/GuidanceViewController.h"
#include "courses/SearchViewController.h"
#include "courses/TeacherViewController.h"
#include "platform/base/Files.h"
#include "platform/base/Settings.h"
#include "platform/media/PlayerItem.h"
#include "platform/ui/Storyboard.h"
#include "tests/courses/PlayingTestSupport.h"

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
    namespace fs = std::filesystem;
    const std::string demo = sample::Server().dataDir();
    fs::copy(demo, data_.path(), fs::copy_options::recursive);
    const std::string catalogue = data_.path() + "/catalogue.json";
    json data = json::parse(*base::files::readFile(catalogue));
    bool renamed = false;
    for (json& e : data["enrolments"]["10001"])
      if (e["id"] == 5005 && e["course_id"] == 1004) {
        e["id"] = kTextEnrolment;
        renamed = true;
      }
    EXPECT_TRUE(renamed) << "the demo data holds the elective enrolment 5005 in course 1004";
    EXPECT_TRUE(base::files::writeFileAtomically(catalogue, data.dump()));
    testsupport::TestApp::Options options;
    options.serverData = data_.path();
    return options;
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
  // progress for it comes back to the enrolment.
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
