// Opening a downloaded lesson from the download list: under the enrolment
// the user picks when the course has several (the lesson in its player, or
// the course page from the section's title), and a missing file reported
// for each kind of lesson, with nothing opened and no visit recorded; a
// lesson of an enrolment without its id says its study is not sent.

#include <gtest/gtest.h>

#include "core/model/Course.h"
#include "core/net/DataManager.h"
#include "core/store/StudyDao.h"
#include "courses/CourseDetailViewController.h"
#include "platform/base/Files.h"
#include "platform/base/Value.h"
#include "study/player/SinglePlayerViewController.h"
#include "tests/study/download/DownloadScreenTestSupport.h"

namespace {

class DownloadOpeningTest : public downloadtest::DownloadScreenTest {
 protected:
  // The lesson's file in the user's folder, as a finished download leaves it.
  void downloaded(const std::string& course, const std::string& lesson, const std::string& file) {
    const std::string dir = userFile("course/" + course + "/" + lesson);
    ASSERT_TRUE(base::files::createDirectories(dir));
    ASSERT_TRUE(base::files::copyFile(serverFile(course + "/" + lesson + "/" + file), dir + "/" + file));
    queue(course + "_" + lesson, 4, 1.0f);
  }
  int64_t visits(const std::string& key, const std::string& enrolment) {
    auto row = StudyDao::sharedInstance().selectScormWithScoID(key, enrolment);
    return row ? base::intValue(base::objectWithKey(*row, "learn_times")) : -1;
  }
  // Offline, the list of downloaded lessons on screen: taps the second
  // lesson of course 1001, downloaded as a video.
  void tapDownloadedSecondLesson() {
    downloaded("1001", "sco02", "1.mp4");
    offline();
    open();
    ASSERT_TRUE(ui().tap("已下载"));
    ui().settle();
    ASSERT_TRUE(ui().tap("第2讲")) << ui().lastError();
  }
  // A further enrolment of the course, with its assignment or class name.
  void enrol(int64_t course, const std::string& id, int type, const std::string& name) {
    const std::string c = std::to_string(course);
    ASSERT_TRUE(exec("insert into user_course (course_id, user_course_id, status, progress, user_course_type) values (" +
                     c + ", '" + id + "', 0, 0, " + std::to_string(type) + ")"));
    if (type == 0) {
      ASSERT_TRUE(exec("insert into assign_course (course_id, user_course_id, assign_id, assign_name) values (" + c +
                       ", '" + id + "', '71', '" + name + "')"));
    }
    if (type == 3) {
      ASSERT_TRUE(exec("insert into class_course (user_course_id, course_id, class_id, class_name) values (" + id +
                       ", " + c + ", 801, '" + name + "')"));
    }
  }
};

TEST_F(DownloadOpeningTest, SeveralEnrolmentsAskWhichOneTheLessonAndThePageOpenUnder) {
  addCourse(downloadtest::kVideo, 5001);  // elective
  enrol(1001, "5004", 3, "秋季班");
  enrol(1001, "5002", 0, "2025年度必修");
  ASSERT_NO_FATAL_FAILURE(tapDownloadedSecondLesson());
  ui().settle();
  // Listed compulsory, elective, class; nothing opens before a choice.
  const std::string shown = screenText();
  const auto compulsory = shown.find("2025年度必修(必修课程)"), elective = shown.find("选修课程"),
             clazz = shown.find("秋季班(学习班)");
  ASSERT_NE(clazz, std::string::npos) << shown;
  EXPECT_LT(compulsory, elective);
  EXPECT_LT(elective, clazz);
  EXPECT_EQ(nav_->presentedViewController(), nullptr);

  // The class enrolment: the player opens 0.2 s after the picker closes,
  // the study booked to that enrolment alone.
  ASSERT_TRUE(ui().tap("秋季班(学习班)")) << ui().lastError();
  app().loop().runFor(0.1);
  EXPECT_EQ(nav_->presentedViewController(), nullptr);
  app().loop().runFor(0.15);
  ui().settle();
  auto* player = dynamic_cast<SinglePlayerViewController*>(nav_->presentedViewController());
  ASSERT_NE(player, nullptr) << screenText();
  EXPECT_EQ(player->course->user_course_id, "5004");
  EXPECT_EQ(DataManager::sharedManager().currentCourse->user_course_id, "5004");
  EXPECT_EQ(*DataManager::sharedManager().mediaID, "1001_sco02");
  EXPECT_EQ(visits("1001_sco02", "5004"), 1);
  EXPECT_EQ(visits("1001_sco02", "5001"), -1);
  EXPECT_EQ(visits("1001_sco02", "5002"), -1);

  // Leaving through the player's own back button: its bars hid after 10 s,
  // so a tap on the video brings them back first.
  app().loop().runFor(11.0);
  EXPECT_EQ(ui().find("@backButton"), nullptr) << "the bars slid off the screen";
  ASSERT_TRUE(ui().tap("@playerView")) << ui().lastError();
  ui().settle();
  ASSERT_TRUE(ui().tap("@backButton")) << ui().lastError();
  ui().settle();
  EXPECT_EQ(nav_->presentedViewController(), nullptr);

  // The section's title opens the course page under the picked enrolment.
  ASSERT_TRUE(ui().tap("@titleButton")) << ui().lastError();
  ui().settle();
  ASSERT_TRUE(ui().tap("2025年度必修(必修课程)")) << ui().lastError();
  app().loop().runFor(0.2);
  ui().settle();
  auto* page = dynamic_cast<CourseDetailViewController*>(nav_->topViewController());
  ASSERT_NE(page, nullptr) << screenText();
  EXPECT_EQ(page->pushType, 6);
  EXPECT_EQ(page->courseID, "1001");
  EXPECT_EQ(page->userCourseID, "5002");
}

// A lesson of an enrolment the server sent without its id opens, its visit
// kept on the device; the member is told that its study is not sent.
TEST_F(DownloadOpeningTest, ALessonOfAnEnrolmentWithoutItsIdOpensAndSaysItsStudyIsNotSent) {
  addCourse(downloadtest::kVideo);
  ASSERT_TRUE(exec("update user_course set user_course_id = '-1'"));
  ASSERT_NO_FATAL_FAILURE(tapDownloadedSecondLesson());
  EXPECT_TRUE(app().loop().runUntil([&] { return overlay() == Course::kNoEnrolmentIDRecordText; }, 20.0))
      << overlay();
  ui().settle();
  EXPECT_NE(dynamic_cast<SinglePlayerViewController*>(nav_->presentedViewController()), nullptr) << screenText();
  EXPECT_EQ(visits("1001_sco02", "-1"), 1);
}

TEST_F(DownloadOpeningTest, AMissingFileOfAnyKindSaysSoAndOpensNothing) {
  struct Case {
    const downloadtest::CourseSpec* course;
    const char* present;  // a file the lesson does have
    const char* key;
  };
  // A three-screen lesson without its voice, a PDF lesson without its
  // document, a video lesson downloaded in high quality whose file went.
  const Case cases[] = {
      {&downloadtest::kThreeScreen, "caption.srt", "1002_sco01"},
      {&downloadtest::kDocument, nullptr, "1003_sco01"},
      {&downloadtest::kVideo, "1.mp4", "1001_sco01"},
  };
  for (const auto& c : cases) {
    addCourse(*c.course);
    const std::string number = c.course->number;
    if (c.present) downloaded(number, "sco01", c.present);
    else queue(c.key, 4, 1.0f);
  }
  ASSERT_TRUE(exec("update scorm set filename = '1_H.mp4' where course_sco_id = '1001_sco01'"));
  offline();
  open();
  ASSERT_TRUE(ui().tap("已下载"));
  ui().settle();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    ASSERT_TRUE(ui().tap("@download_" + std::string(c.key))) << ui().lastError();
    EXPECT_EQ(overlay(), "文件不存在");
    ui().settle();
    EXPECT_EQ(nav_->presentedViewController(), nullptr);
    EXPECT_EQ(nav_->topViewController(), screen_.get());
    EXPECT_EQ(visits(c.key, std::to_string(5000 + c.course->id % 1000)), -1);
    app().loop().runFor(2.5);  // the overlay goes
  }
}

}  // namespace
