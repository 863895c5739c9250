// The single-video player of the download list: a downloaded lesson plays
// offline from its file without a question, the end moves to the next
// downloaded lesson with its own visit, and leaving stops the clock.

#include <gtest/gtest.h>

#include "core/model/ImsmanifestXML.h"
#include "core/store/CommonDao.h"
#include "core/store/FileManager.h"
#include "core/store/StudyDao.h"
#include "platform/base/Files.h"
#include "platform/ui/Application.h"
#include "study/player/SinglePlayerViewController.h"
#include "tests/courses/CoursesTestSupport.h"

namespace {

class SinglePlayerTest : public coursetest::CoursesTest {
 protected:
  std::string enrolment;
  int64_t study(const std::string& key, const std::string& field) {
    auto row = StudyDao::sharedInstance().selectScormWithScoID(key, enrolment);
    return row ? base::intValue(base::objectWithKey(*row, field)) : -1;
  }
};

TEST_F(SinglePlayerTest, DownloadedLessonsPlayOfflineAndTheNextOneGetsItsVisit) {
  openCoursePart();
  storeCourse("1001");
  enrol("1001", "5001", 0);
  auto* page = openPage("1001", 2, false, "5001");
  ASSERT_TRUE(lessonsIn(*page));
  ASSERT_TRUE(ui().back());
  ui().settle();
  // Lessons sco02 (last of chapter 1) and sco04 downloaded, sco03 not.
  for (const char* lesson : {"sco02", "sco04"}) {
    const std::string dir = base::files::join(FileManager::sharedManager().QoDownloadPath(), std::string("course/1001/") + lesson);
    base::files::createDirectories(dir);
    ASSERT_TRUE(base::files::copyFile(testsupport::sourceDir() + "/tools/sample-server/data/course/1001/sco01/1.mp4",
                                      dir + "/1.mp4"));
    sql({"insert into download_course (course_sco_id, status, progress, create_time) values (?, 4, 1, '')",
         {std::string("1001_") + lesson}});
  }
  offline();
  auto courses = CommonDao::sharedInstance().selectUserCourseJoinAssignAndClassWithCourseID("1001");
  ASSERT_FALSE(courses.empty());
  auto course = courses[0];  // the first enrolment, as a single one opens at once
  enrolment = course->user_course_id;
  auto chapters = CommonDao::sharedInstance().selectScormWithCourseID("1001");
  auto first = chapters[0]->cellList[1];
  auto& hub = DataManager::sharedManager();
  hub.currentCourse = course;
  hub.mediaID = "1001_sco02";
  StudyDao::sharedInstance().updateScormStudyWithTimes(0, "1001_sco02", enrolment);
  auto player = std::make_shared<SinglePlayerViewController>();
  player->course = course;
  player->ims = first;
  tabStack()->presentViewController(player, true);
  ui().settle();
  loop().runFor(0.3);
  EXPECT_TRUE(ui::Application::shared().alerts().empty());
  EXPECT_NE(ui().describe().find("landscape"), std::string::npos);
  loop().runFor(8.0);  // the end of sco02: offline, the next downloaded lesson is sco04
  ASSERT_NE(player->_imsXML, nullptr);
  EXPECT_EQ(player->_imsXML->identifierref, "sco04");
  EXPECT_EQ(study("1001_sco04", "learn_times"), 1);
  loop().runFor(3.0);
  EXPECT_EQ(study("1001_sco02", "session_time"), 8);
  EXPECT_EQ(study("1001_sco04", "session_time"), 3);
  // Leaving by the back button (the bars are shown: the new lesson's timer
  // has not run out) ends the clock.
  ASSERT_TRUE(ui().tap("@backButton")) << ui().lastError();
  ui().settle();
  EXPECT_EQ(tabStack()->presentedViewController(), nullptr);
  loop().runFor(5.0);
  EXPECT_EQ(study("1001_sco04", "session_time"), 3);
}

}  // namespace
