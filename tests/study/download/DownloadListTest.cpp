// The download list screen: its queries on small fixtures, the tabs, the
// storage line, edit mode and deleting with the files, and the download
// controls (a row's button by status, start all, pause all, the cellular
// question), driven through the screen as a person would.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "core/model/Course.h"
#include "core/store/FileManager.h"
#include "core/store/UnpackQueue.h"
#include "core/util/ShowManager.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Automation.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/StatusOverlayView.h"
#include "platform/ui/Window.h"
#include "resources/Scenes.h"
#include "shell/NavigationViewController.h"
#include "study/download/DownloadHeaderView.h"
#include "study/download/DownloadListCell.h"
#include "study/download/DownloadPopListView.h"
#include "study/download/DownloadViewController.h"
#include "study/download/LessonDownloads.h"
#include "tests/study/download/DownloadScreenTestSupport.h"
#include "tests/support/HeldAnswer.h"
#include "tests/support/HeldPool.h"

namespace {

class DownloadListTest : public downloadtest::DownloadScreenTest {
 protected:
  // Marks every lesson of the tab and deletes them, as a person does.
  void deleteAll() {
    ASSERT_TRUE(ui().tap("编辑 "));
    ASSERT_TRUE(ui().tap("全选"));
    ASSERT_TRUE(ui().tap("删除"));
    ASSERT_TRUE(ui().answerAlert("确定"));
    ui().settle();
  }
};

TEST_F(DownloadListTest, TheQueriesListEnrolledCoursesByNewestRowAndOnlyTheirOwnLessons) {
  const downloadtest::CourseSpec twelve{12, "12", 1, 0, {"sco01", "sco02"}};
  const downloadtest::CourseSpec hundredTwenty{120, "120", 1, 0, {"sco01"}};
  const downloadtest::CourseSpec notEnrolled{77, "77", 1, 0, {"sco01"}};
  addCourse(twelve);
  addCourse(hundredTwenty);
  downloadtest::addCourse(notEnrolled);
  exec("delete from user_course where course_id = 77");
  auto& rows = DownloadCourseDao::sharedInstance();
  rows.insertFresh("12_sco02", 2, 0);
  rows.insertFresh("120_sco01", 6, 0.5f);
  rows.insertFresh("12_sco01", 4, 1);
  rows.insertFresh("77_sco01", 3, 0);

  auto unfinished = rows.selectDownloadCourses(false);
  ASSERT_EQ(unfinished.size(), 2u);
  EXPECT_EQ(unfinished[0]->courseID, 120) << "its row is newer than course 12's unfinished one";
  EXPECT_EQ(unfinished[1]->courseID, 12);
  auto lessons = rows.selectDownloadLessons(12, false);
  ASSERT_EQ(lessons.size(), 1u);
  EXPECT_EQ(lessons[0]->identifierref, "sco02");
  EXPECT_EQ(lessons[0]->status, 2);
  EXPECT_EQ(lessons[0]->course_no, "12");

  // Both tabs may list one course, each with its own lessons.
  auto finished = rows.selectDownloadCourses(true);
  ASSERT_EQ(finished.size(), 1u);
  EXPECT_EQ(finished[0]->courseID, 12);
  EXPECT_EQ(rows.selectDownloadLessons(12, true)[0]->identifierref, "sco01");
  // The count takes every row, also of a course that is not listed.
  EXPECT_EQ(rows.countWithStatus(4, true), 3);
  EXPECT_EQ(rows.countWithStatus(4, false), 1);
}

TEST_F(DownloadListTest, RowsShowNumberLengthStatusAndTheStorageLineOnTheFinishedTab) {
  addCourse(downloadtest::kVideo);
  addCourse(downloadtest::kDocument);
  queue("1001_sco01", 2);
  queue("1001_sco02", 6, 0.25f);
  queue("1003_sco03", 4, 1.0f);
  FileManager::sharedManager().setStorageOverride(FileManager::Storage{64LL << 30, 3LL << 29});
  ASSERT_TRUE(base::files::createDirectories(userFile("course/1003/sco03")));
  ASSERT_TRUE(base::files::writeFileAtomically(userFile("course/1003/sco03/1.pdf"), std::string(3 << 20, 'p')));
  offline();  // nothing starts behind the test's back
  open();
  const std::string text = screenText();
  EXPECT_NE(text.find("top tabs @topScrollView: [下载中] | 已下载"), std::string::npos) << text;
  EXPECT_NE(text.find("课程1001"), std::string::npos);
  EXPECT_EQ(text.find("课程1003"), std::string::npos) << "a finished lesson is not on this tab";
  EXPECT_NE(text.find("label @numLabel \"01\" | label @titleLabel \"第1讲\" | label @datetimeLabel \"11分钟\""),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\"等待中\""), std::string::npos);
  EXPECT_NE(text.find("\"暂停中\""), std::string::npos);
  EXPECT_EQ(text.find("storageLabel"), std::string::npos) << "no storage line on this tab";
  EXPECT_NE(text.find("\"全部开始\""), std::string::npos);

  ASSERT_TRUE(ui().tap("已下载"));
  ui().settle();
  waitForNetwork();  // the lesson's files are counted off the main loop
  const std::string done = screenText();
  EXPECT_NE(done.find("课程1003"), std::string::npos) << done;
  EXPECT_NE(done.find("label @storageLabel \"总空间64.00G/剩余1.50G\""), std::string::npos) << done;
  EXPECT_NE(done.find("label @storageLabel \"3M\""), std::string::npos) << "the lesson folder's size";
  EXPECT_NE(done.find("download @download_1003_sco03 [播放]"), std::string::npos);
  EXPECT_EQ(done.find("全部开始"), std::string::npos) << "the bottom bar is out of view";

  // Edit mode brings the bar in; the strip takes no taps meanwhile.
  ASSERT_TRUE(ui().tap("编辑 "));
  EXPECT_NE(screenText().find("\"全选\""), std::string::npos);
  EXPECT_NE(screenText().find("[ ] | label @numLabel \"03\""), std::string::npos) << screenText();
  ui().tap("下载中");
  ui().settle();
  EXPECT_EQ(screen_->headerID, 1);
  // The bar's item is tapped as it reads: "完成 " while editing.
  EXPECT_NE(screenText().find("[right \"完成 \"]"), std::string::npos) << screenText();
  EXPECT_FALSE(ui().tap("编辑 ")) << "a title no longer shown was tapped";
  ASSERT_TRUE(ui().tap("完成 ")) << ui().lastError();
  EXPECT_FALSE(screen_->isEdit);
  EXPECT_NE(screenText().find("[right \"编辑 \"]"), std::string::npos) << screenText();
}

// A download ending while the delete question is up reloads the list under
// it, and the reload drops the marks: "确定" still deletes what it asked about.
TEST_F(DownloadListTest, ADeleteConfirmedAfterAReloadUnderItsQuestionDeletesTheLessonsItAskedAbout) {
  addCourse(downloadtest::kVideo);
  queue("1001_sco01", 6, 0.3f);
  queue("1001_sco02", 6, 0.1f);
  ASSERT_TRUE(base::files::createDirectories(userFile("course/1001/sco01")));
  ASSERT_TRUE(base::files::writeFileAtomically(userFile("course/1001/sco01/1.mp4"), "part"));
  testsupport::HeldAnswer answer(server(), "/course/1001/sco03/");
  auto running = queue("1001_sco03", 3);
  ASSERT_TRUE(running);
  hub().downloadResource(running);
  open();

  ASSERT_TRUE(ui().tap("编辑 "));
  ASSERT_TRUE(ui().tap("第1讲"));
  ASSERT_TRUE(ui().tap("删除"));
  ASSERT_TRUE(alert());
  answer.release();
  ASSERT_TRUE(waitForRow("1001_sco03", 4));
  ui().settle();
  EXPECT_TRUE(screen_->deleteArray.empty()) << "the reload kept the marks";
  ASSERT_TRUE(ui().answerAlert("确定"));
  ui().settle();
  EXPECT_EQ(row("1001_sco01").status, -1);
  EXPECT_FALSE(base::files::exists(userFile("course/1001/sco01")));
  EXPECT_EQ(row("1001_sco02").status, 6) << "a lesson not asked about was deleted";
  EXPECT_EQ(screenText().find("第1讲"), std::string::npos) << screenText();
}

// A package that came in reads as being unpacked, on its row and on its
// button, until the unpack has ended.
TEST_F(DownloadListTest, APackageBeingUnpackedReadsSoOnItsRowAndButton) {
  addCourse(downloadtest::kThreeScreen);
  auto job = queue("1002_sco01", 1);
  ASSERT_TRUE(job);
  open();
  {
    testsupport::HeldPool held(app().ctx());
    ASSERT_TRUE(held.holding());
    ASSERT_TRUE(fetchPackageUntilUnpacking(job));
    ui().settle();
    const std::string line = downloadtest::lineWith(screenText(), "第1讲");
    EXPECT_NE(line.find("label @statusLabel \"解压中\""), std::string::npos) << line;
    EXPECT_NE(line.find("download @download_1002_sco01 [解压中]"), std::string::npos) << line;
  }
  ASSERT_TRUE(waitForRow("1002_sco01", 4));
  ui().settle();
  EXPECT_EQ(screenText().find("解压中"), std::string::npos) << screenText();
}

TEST_F(DownloadListTest, DeletingMarkedLessonsTakesTheirRowsAndFilesAndStaysInEditMode) {
  addCourse(downloadtest::kVideo);
  queue("1001_sco01", 6, 0.3f);
  queue("1001_sco02", 6, 0.1f);
  for (const char* dir : {"course/1001/sco01", "temporary/1001/sco01", "course/1001/sco02"}) {
    ASSERT_TRUE(base::files::createDirectories(userFile(dir)));
    ASSERT_TRUE(base::files::writeFileAtomically(userFile(std::string(dir) + "/1.mp4"), "part"));
  }
  offline();
  open();
  ASSERT_TRUE(ui().tap("编辑 "));
  ASSERT_TRUE(ui().tap("删除"));
  ASSERT_TRUE(alert());
  EXPECT_EQ(alert()->message.value_or(""), "请选择删除课程");
  ASSERT_TRUE(ui().answerAlert(0));

  ASSERT_TRUE(ui().tap("第1讲"));
  EXPECT_EQ(screen_->deleteArray.size(), 1u);
  EXPECT_NE(screenText().find("[x] | label @numLabel \"01\""), std::string::npos) << screenText();
  ASSERT_TRUE(ui().tap("删除"));
  ASSERT_TRUE(alert());
  EXPECT_EQ(alert()->message.value_or(""), "确定删除已选下载?");
  ASSERT_TRUE(ui().answerAlert("确定"));
  ui().settle();
  EXPECT_EQ(row("1001_sco01").status, -1);
  EXPECT_FALSE(base::files::exists(userFile("course/1001/sco01")));
  EXPECT_FALSE(base::files::exists(userFile("temporary/1001/sco01")));
  EXPECT_TRUE(base::files::exists(userFile("course/1001/sco02/1.mp4")));
  EXPECT_EQ(row("1001_sco02").status, 6);
  EXPECT_TRUE(screen_->isEdit);
  EXPECT_EQ(screenText().find("第1讲"), std::string::npos);

  // Select all counts every row of the tab.
  ASSERT_TRUE(ui().tap("全选"));
  EXPECT_NE(screenText().find("\"取消\""), std::string::npos);
  ASSERT_TRUE(ui().tap("取消"));
  EXPECT_TRUE(screen_->deleteArray.empty());
}

// The unpack runs on the background pool, held here so that the delete
// comes while the package is known to be still unpacking: the lesson's
// files leave their names at once, what the unpack makes goes once it has
// ended, and the next lesson follows.
TEST_F(DownloadListTest, ALessonDeletedWhileItsPackageUnpacksGoesWithWhatTheUnpackMakesAndTheNextOneFollows) {
  addCourse(downloadtest::kThreeScreen);
  auto job = queue("1002_sco01", 1);
  ASSERT_TRUE(job);
  queue("1002_sco02", 2);
  open();
  const std::string lesson = userFile("course/1002/sco01");
  {
    testsupport::HeldPool held(app().ctx());
    ASSERT_TRUE(held.holding());
    ASSERT_TRUE(fetchPackageUntilUnpacking(job));
    // Still the lesson under way: the waiting one does not start meanwhile.
    EXPECT_EQ(hub().getAllOperationCount(), 1);
    EXPECT_TRUE(hub().isDownloading("1002_sco01"));
    EXPECT_EQ(row("1002_sco02").status, 2);

    ASSERT_TRUE(ui().tap("编辑 "));
    ASSERT_TRUE(ui().tap("第1讲"));
    ASSERT_TRUE(ui().tap("删除"));
    ASSERT_TRUE(ui().answerAlert("确定"));
    ui().settle();
    EXPECT_EQ(row("1002_sco01").status, -1);
    EXPECT_EQ(screenText().find("第1讲"), std::string::npos);
    EXPECT_FALSE(base::files::exists(job->datapath)) << "the package stayed at its name";
    EXPECT_EQ(row("1002_sco02").status, 2);
  }
  ASSERT_TRUE(waitForRow("1002_sco02", 4)) << "the waiting lesson did not follow";
  EXPECT_FALSE(base::files::exists(lesson)) << "the lesson's files stayed";
  EXPECT_EQ(fileRequests("1002/sco01/1.mp3"), 0u) << "a deleted lesson went on with its voice";
  EXPECT_FALSE(hub().downloadFailure("1002_sco01"));
  EXPECT_TRUE(base::files::isFile(userFile("course/1002/sco02/data/data.xml")));
}

// Deleted during the unpack, then taken up again from its course page
// before the unpack ends: the delete goes first when the unpack ends, so
// the lesson has no package any more and fetches it again, rather than
// fetching only its voice and reading as downloaded without its slides.
TEST_F(DownloadListTest, ALessonDeletedWhileItsPackageUnpacksAndTakenUpAgainFetchesItsPackageAgain) {
  addCourse(downloadtest::kThreeScreen);
  auto job = queue("1002_sco01", 1);
  ASSERT_TRUE(job);
  open();
  const std::string lesson = userFile("course/1002/sco01");
  ImsmanifestXML again = downloadtest::lessonIn("sco01");
  {
    testsupport::HeldPool held(app().ctx());
    ASSERT_TRUE(held.holding());
    ASSERT_TRUE(fetchPackageUntilUnpacking(job));
    ASSERT_TRUE(ui().tap("编辑 "));
    ASSERT_TRUE(ui().tap("第1讲"));
    ASSERT_TRUE(ui().tap("删除"));
    ASSERT_TRUE(ui().answerAlert("确定"));
    ui().settle();
    ASSERT_EQ(row("1002_sco01").status, -1);
    ASSERT_TRUE(LessonDownloads::queue(downloadtest::courseOf(downloadtest::kThreeScreen), again, nullptr));
    EXPECT_EQ(row("1002_sco01").status, 2) << "taken up beside its own unpack";
  }
  ASSERT_TRUE(waitForRow("1002_sco01", 4));
  EXPECT_TRUE(base::files::isFile(lesson + "/data/data.xml")) << "downloaded without its package";
  EXPECT_EQ(fileRequests("1002/sco01/data.zip"), 2u);
  EXPECT_EQ(fileRequests("1002/sco01/1.mp3"), 1u);
}

TEST_F(DownloadListTest, ALessonWithAnUnsafeFolderLosesItsRowButNoFileOutsideItsPlace) {
  addCourse(downloadtest::kVideo);
  queue("1001_sco01", 6, 0.3f);
  exec("update scorm set sco_url = '../index.html' where course_sco_id = '1001_sco01'");
  const std::string keep = userFile("course/keep.txt");
  ASSERT_TRUE(base::files::writeFileAtomically(keep, "keep"));
  offline();
  open();
  ASSERT_NO_FATAL_FAILURE(deleteAll());
  EXPECT_EQ(row("1001_sco01").status, -1);
  EXPECT_TRUE(base::files::exists(keep));
  EXPECT_TRUE(base::files::isDirectory(userFile("course")));
}

TEST_F(DownloadListTest, ALessonWhoseFilesLieBehindALinkStaysListedWithThem) {
  addCourse(downloadtest::kVideo);
  addCourse(downloadtest::kDocument);
  queue("1001_sco01", 6, 0.3f);
  queue("1003_sco01", 6, 0.3f);
  // Course 1001's folder is a link to files outside the user's folder,
  // which its delete refuses to follow; course 1003's are its own.
  testsupport::TempDir outside;
  ASSERT_TRUE(base::files::createDirectories(outside.path() + "/sco01"));
  ASSERT_TRUE(base::files::writeFileAtomically(outside.path() + "/sco01/1.mp4", "part"));
  std::filesystem::create_directory_symlink(outside.path(), userFile("course/1001"));
  ASSERT_TRUE(base::files::createDirectories(userFile("course/1003/sco01")));
  ASSERT_TRUE(base::files::writeFileAtomically(userFile("course/1003/sco01/1.pdf"), "part"));
  offline();
  open();
  ASSERT_NO_FATAL_FAILURE(deleteAll());
  EXPECT_EQ(row("1003_sco01").status, -1);
  EXPECT_FALSE(base::files::exists(userFile("course/1003/sco01")));
  // Its files are still there, and so is the lesson.
  EXPECT_EQ(base::files::readFile(outside.path() + "/sco01/1.mp4"), "part");
  EXPECT_EQ(row("1001_sco01").status, 6);
  EXPECT_NE(screenText().find("课程1001"), std::string::npos) << screenText();
  EXPECT_EQ(screenText().find("课程1003"), std::string::npos) << screenText();
}

TEST_F(DownloadListTest, AButtonStartsPausesAndCancelsByTheLessonsStatus) {
  addCourse(downloadtest::kVideo);
  addCourse(downloadtest::kThreeScreen);
  queue("1001_sco01", 6, 0.0f);
  queue("1001_sco02", 6, 0.0f);
  // Cut short in its package stage in an earlier run; its package comes
  // once let go.
  queue("1002_sco01", 1, 0.0f);
  hub().downloadCourseList.clear();  // nothing is queued in this run yet
  slowFiles(8000);
  testsupport::HeldAnswer package(server(), "/course/1002/sco01/data.zip");
  open();

  // Idle: the first starts (status 3) and is handed over 0.2 s later.
  ASSERT_TRUE(tapButton("1001_sco01"));
  EXPECT_EQ(row("1001_sco01").status, 3);
  EXPECT_EQ(hub().getAllOperationCount(), 0);
  app().loop().runFor(0.2);
  EXPECT_EQ(hub().getCurrentOperationCount(), 1);
  // Busy: the second waits.
  ASSERT_TRUE(tapButton("1001_sco02"));
  EXPECT_EQ(row("1001_sco02").status, 2);
  EXPECT_NE(screenText().find("\"等待中\""), std::string::npos);
  EXPECT_EQ(hub().getCurrentOperationCount(), 1);

  // The running one pauses with its progress; the lesson cut short, listed
  // first, takes its turn before the waiting one.
  ASSERT_TRUE(app().loop().runUntil([&] { return hub().downloadWithKey("1001_sco01")->progressdl > 0; }, 10.0));
  ASSERT_TRUE(tapButton("1001_sco01"));
  EXPECT_EQ(row("1001_sco01").status, 6);
  EXPECT_GT(row("1001_sco01").progress, 0.0f);
  EXPECT_FALSE(hub().downloadWithKey("1001_sco01"));
  EXPECT_TRUE(hub().isDownloading("1002_sco01"));
  EXPECT_EQ(row("1001_sco02").status, 2);

  // A lesson in its package stage has no pause: a tap cancels it, and the
  // waiting one follows.
  ASSERT_TRUE(tapButton("1002_sco01"));
  EXPECT_EQ(row("1002_sco01").status, -1);
  EXPECT_EQ(screenText().find("@download_1002_sco01"), std::string::npos);
  EXPECT_EQ(hub().getCurrentOperationCount(), 1) << "the waiting lesson took the queue";

  // Without a network a start only says so.
  offline();
  ASSERT_TRUE(tapButton("1001_sco01"));
  EXPECT_EQ(overlay(), "网络连接失败! ");
  EXPECT_EQ(row("1001_sco01").status, 6);
}

TEST_F(DownloadListTest, ALessonQueuedBehindAnIdleListStartsTheFirstWaitingOne) {
  addCourse(downloadtest::kDocument);
  // A lesson waits in the list with no request behind it (it was queued
  // while downloads could not use the network).
  queue("1003_sco01", 2);
  queue("1003_sco02", 6, 0.0f);
  open();
  ASSERT_EQ(hub().getAllOperationCount(), 0);
  ASSERT_TRUE(tapButton("1003_sco02"));
  EXPECT_EQ(row("1003_sco02").status, 2) << "the list is not empty: it waits";
  EXPECT_EQ(hub().getCurrentOperationCount(), 1) << "but the engine takes the first waiting lesson at once";
  ASSERT_TRUE(waitForRow("1003_sco02", 4));
  EXPECT_EQ(row("1003_sco01").status, 4);
}

TEST_F(DownloadListTest, StartAllTakesUpALessonThatFailedEarlierInThisRun) {
  addCourse(downloadtest::kDocument);
  queue("1003_sco01", 6, 0.0f);
  hub().downloadCourseList.clear();
  sample::Control missing;
  missing.status = 404;
  server().setControl("/course/1003/sco01/", missing);
  open();
  ASSERT_TRUE(tapButton("1003_sco01"));
  app().loop().runFor(0.2);
  ASSERT_TRUE(app().loop().runUntil([&] { return hub().downloadFailure("1003_sco01") != nullptr; }, 20.0));
  ASSERT_EQ(row("1003_sco01").status, 6);
  server().clearControls();
  ASSERT_TRUE(ui().tap("全部开始"));
  EXPECT_EQ(row("1003_sco01").status, 2);
  app().loop().runFor(0.6);
  ASSERT_TRUE(waitForRow("1003_sco01", 4)) << screenText();
}

// Start all refreshes the list and starts what waits half a second later,
// for the member who tapped it. Signed out before that, the list the
// sign-out emptied stays empty and none of their lessons starts: neither
// while nobody is signed in nor once another member has signed in.
TEST_F(DownloadListTest, AStartAllSignedOutBeforeTheListRefreshesStartsNothingOfTheMember) {
  addCourse(downloadtest::kVideo);
  queue("1001_sco01", 6, 0.0f);
  queue("1001_sco02", 6, 0.0f);
  hub().downloadCourseList.clear();
  open();
  server().clearRequests();
  ASSERT_TRUE(ui().tap("全部开始")) << ui().lastError();
  ASSERT_EQ(row("1001_sco01").status, 2);
  hub().signOut();  // as the launcher's 注销 does
  auto nothingStarted = [&] {
    EXPECT_TRUE(hub().downloadCourseList.empty());
    EXPECT_EQ(hub().getAllOperationCount(), 0);
    for (const auto& r : server().requests())
      EXPECT_EQ(r.path.find("/course/"), std::string::npos) << r.path;
  };
  app().loop().runFor(1.0);
  waitForNetwork();
  {
    SCOPED_TRACE("nobody signed in");
    nothingStarted();
  }
  ASSERT_TRUE(hubtest::restoreMember("10002", {{"id", 10002}, {"uuid", "c4a7b9e0-3d2f-4a8b-9c61-7e0f1d2b4c85"},
                                               {"status", 1}}));
  app().loop().runFor(1.0);
  waitForNetwork();
  SCOPED_TRACE("lina signed in");
  nothingStarted();
}

TEST_F(DownloadListTest, OnCellularAStartAsksOnceAndPauseAllLeavesEverythingPaused) {
  addCourse(downloadtest::kVideo);
  queue("1001_sco01", 6, 0.0f);
  queue("1001_sco02", 6, 0.0f);
  queue("1001_sco03", 0, 0.0f);
  hub().downloadCourseList.clear();
  slowFiles(4000);
  cellular();
  consent(false);
  open();

  ASSERT_TRUE(ui().tap("全部开始"));
  ASSERT_TRUE(alert());
  EXPECT_EQ(alert()->tag, DownloadViewController::kStartAllConsentAlert);
  EXPECT_EQ(alert()->message.value_or(""), "现在是2G/3G/4G网络,下载内容将消耗您的流量,是否继续下载?");
  ASSERT_TRUE(ui().answerAlert("停止"));
  EXPECT_FALSE(base::UserDefaults::standard().boolForKey("isEnable3G"));
  EXPECT_EQ(row("1001_sco01").status, 6);

  ASSERT_TRUE(ui().tap("全部开始"));
  ASSERT_TRUE(ui().answerAlert("下载"));
  EXPECT_TRUE(base::UserDefaults::standard().boolForKey("isEnable3G"));
  EXPECT_EQ(row("1001_sco01").status, 2);
  EXPECT_EQ(row("1001_sco03").status, 0) << "start all only revives paused lessons";
  app().loop().runFor(0.6);
  EXPECT_EQ(hub().getCurrentOperationCount(), 1);

  // Consent given in this run: no second question.
  ASSERT_TRUE(ui().tap("全部开始"));
  EXPECT_FALSE(alert());

  ASSERT_TRUE(ui().tap("全部暂停"));
  EXPECT_EQ(hub().getAllOperationCount(), 0);
  app().loop().runFor(0.6);
  EXPECT_EQ(row("1001_sco01").status, 6);
  EXPECT_EQ(row("1001_sco02").status, 6);
  EXPECT_EQ(row("1001_sco03").status, 0);
  EXPECT_EQ(hub().getAllOperationCount(), 0) << "pause all starts nothing";
  const std::string text = screenText();
  EXPECT_EQ(text.find("\"下载中\""), std::string::npos) << text;
}

TEST_F(DownloadListTest, ASingleStartOnCellularAsksAndTheChosenQualityIsFetched) {
  addCourse(downloadtest::kVideo);
  queue("1001_sco04", 6, 0.0f);
  hub().downloadCourseList.clear();
  base::UserDefaults::standard().setInteger("DownDefinition", 2);
  cellular();
  consent(false);
  open();
  ASSERT_TRUE(tapButton("1001_sco04"));
  ASSERT_TRUE(alert());
  EXPECT_EQ(alert()->tag, DownloadViewController::kStartOneConsentAlert);
  ASSERT_TRUE(ui().answerAlert("下载"));
  EXPECT_EQ(row("1001_sco04").status, 3);
  EXPECT_EQ(cli("select filename from scorm where course_sco_id = '1001_sco04'"), "1_H.mp4\n");
  app().loop().runFor(0.2);
  ASSERT_TRUE(waitForRow("1001_sco04", 4));
  EXPECT_EQ(fileRequests("1001/sco04/1_H.mp4"), 1u);
}

TEST_F(DownloadListTest, TheRowsButtonShowsTheProgressAsTheFileComesIn) {
  addCourse(downloadtest::kVideo);
  queue("1001_sco02", 6, 0.0f);
  hub().downloadCourseList.clear();
  base::UserDefaults::standard().setInteger("DownDefinition", 2);
  slowFiles(40000);
  open();
  ASSERT_TRUE(tapButton("1001_sco02"));
  app().loop().runFor(0.2);
  ASSERT_TRUE(app().loop().runUntil([&] { return shows("download @download_1001_sco02 [下载中 "); }, 10.0))
      << screenText();
  ASSERT_TRUE(waitForRow("1001_sco02", 4));
  app().loop().runFor(0.1);
  EXPECT_TRUE(shows("download @download_1001_sco02 [播放]") || shows("已下载")) << screenText();
  EXPECT_EQ(screenText().find("第2讲"), std::string::npos) << "the finished lesson left the tab";
}

TEST_F(DownloadListTest, QuickStartsGoOneAfterAnotherInTheOrderTapped) {
  addCourse(downloadtest::kVideo);
  addCourse(downloadtest::kDocument);
  struct Round {
    std::vector<std::string> keys;
    long rate;  // each file takes about half a second or more
  };
  const Round rounds[] = {{{"1001_sco01", "1001_sco02"}, 100000}, {{"1003_sco01", "1003_sco02", "1003_sco03"}, 4000}};
  for (const auto& round : rounds)
    for (const auto& key : round.keys) queue(key, 6, 0.0f);
  hub().downloadCourseList.clear();
  open();
  for (const auto& round : rounds) {
    const std::vector<std::string>& keys = round.keys;
    SCOPED_TRACE(std::to_string(keys.size()) + " quick starts");
    server().clearRequests();
    slowFiles(round.rate);
    // Tapped well within the first one's hand-over.
    for (const auto& key : keys) ASSERT_TRUE(tapButton(key)) << key;
    EXPECT_EQ(row(keys[0]).status, 3);
    for (size_t i = 1; i < keys.size(); ++i) EXPECT_EQ(row(keys[i]).status, 2) << keys[i];
    EXPECT_EQ(hub().getAllOperationCount(), 0) << "nothing overtook the first one";
    app().loop().runFor(LessonDownloads::kHandOverDelay);
    EXPECT_EQ(hub().getAllOperationCount(), 1);
    // One at a time, in the order tapped.
    int most = 0;
    ASSERT_TRUE(app().loop().runUntil(
        [&] {
          most = std::max(most, hub().getAllOperationCount());
          return row(keys.back()).status == 4;
        },
        20.0));
    EXPECT_EQ(most, 1);
    std::vector<std::string> fetched;
    for (const auto& r : server().requests())
      if (r.path.rfind("/tm/course/", 0) == 0) fetched.push_back(r.path.substr(11, 10));
    std::vector<std::string> tapped;
    for (const auto& key : keys) tapped.push_back(key.substr(0, 4) + "/" + key.substr(5));
    EXPECT_EQ(fetched, tapped);
  }
}

TEST_F(DownloadListTest, ARefusedPackageReadsAsFailedWhenItsRowCannotSaySoAndIsNotFetchedAgainUnsaid) {
  addCourse(downloadtest::kThreeScreen);  // its fourth lesson's package is hostile
  queue("1002_sco04", 6, 0.0f);
  hub().downloadCourseList.clear();
  open();
  // No failure can be written into the rows, as on a full disk.
  ASSERT_TRUE(exec("create trigger failure_not_written before update of status on download_course "
                   "when new.status = 6 begin select raise(abort, 'database or disk is full'); end"));

  ASSERT_TRUE(tapButton("1002_sco04"));
  EXPECT_EQ(row("1002_sco04").status, 1);
  app().loop().runFor(0.2);
  ASSERT_TRUE(app().loop().runUntil([&] { return hub().downloadFailure("1002_sco04") != nullptr; }, 20.0));
  app().loop().drain();
  ASSERT_EQ(row("1002_sco04").status, 1) << "the failure's write was meant to fail";
  EXPECT_EQ(overlay(), "课程包无法保存") << "told once, when it failed";
  std::string line = downloadtest::lineWith(screenText(), "@download_1002_sco04");
  EXPECT_NE(line.find("\"课程包无法保存\""), std::string::npos) << line;
  EXPECT_NE(line.find("[已暂停]"), std::string::npos) << line;
  EXPECT_EQ(screenText().find("\"下载中\""), std::string::npos) << screenText();
  // Nothing takes it up again by itself.
  LessonDownloads::loadDownloadCourse();
  EXPECT_FALSE(hub().downloadWithKey("1002_sco04"));
  hub().startDownloadFromWaiting();
  EXPECT_EQ(hub().getAllOperationCount(), 0);

  // A tap says why instead of fetching the same package again.
  app().loop().runFor(ShowManager::kTextDuration + 0.5);
  ASSERT_EQ(overlay(), "");
  const size_t fetched = fileRequests("1002/sco04/data.zip");
  ASSERT_TRUE(tapButton("1002_sco04"));
  app().loop().runFor(0.3);
  EXPECT_EQ(overlay(), "课程包无法保存");
  EXPECT_EQ(fileRequests("1002/sco04/data.zip"), fetched);
  EXPECT_EQ(hub().getAllOperationCount(), 0);
  line = downloadtest::lineWith(screenText(), "@download_1002_sco04");
  EXPECT_NE(line.find("[已暂停]"), std::string::npos) << line;
}

TEST(DownloadViewsTest, RowHeaderAndPickerFollowTheirTexts) {
  testsupport::TestApp app(testsupport::TestApp::Options{.withServer = false});
  DownloadListCell cell;
  cell.statusLabel->setText("");
  cell.storageLabel->setText("");
  cell.datetimeLabel->setText("");
  cell.layoutSubviews();
  EXPECT_EQ(cell.datatimeHeightLayout->constant, 0);
  EXPECT_EQ(cell.titleLabelBottomLayout->constant, -5);
  EXPECT_EQ(cell.cpvTopLayout->constant, 5);
  EXPECT_EQ(cell.storageLabelWidthLayout->constant, 0);
  cell.statusLabel->setText("下载中");
  cell.storageLabel->setText("3M");
  cell.datetimeLabel->setText("11分钟");
  cell.layoutSubviews();
  EXPECT_EQ(cell.datatimeHeightLayout->constant, 14);
  EXPECT_EQ(cell.titleLabelBottomLayout->constant, 5);
  EXPECT_EQ(cell.cpvTopLayout->constant, 0);
  EXPECT_EQ(cell.storageLabelWidthLayout->constant, 45);

  // A header without a delegate does nothing on a tap.
  DownloadHeaderView header;
  header.setLabelText("课程", 3);
  header.buttonClickAction(*header.titleButton);
  EXPECT_EQ(header.titleButton->tag, 3);

  DownloadPopListView picker(ui::Rect{0, 0, 240, 284});
  auto kind = [](int32_t type, const char* assign, const char* clazz) {
    auto c = std::make_shared<Course>();
    c->user_course_type = type;
    c->assign_name = assign;
    c->class_name = clazz;
    return c;
  };
  picker.reloadData({kind(0, "2025年度必修", ""), kind(1, "", ""), kind(3, "", "处级班"), kind(2, "x", "y")});
  EXPECT_EQ(picker.getTextStr(0), "2025年度必修(必修课程)");
  EXPECT_EQ(picker.getTextStr(1), "选修课程");
  EXPECT_EQ(picker.getTextStr(2), "处级班(学习班)");
  EXPECT_EQ(picker.getTextStr(3), "");
  EXPECT_EQ(DownloadPopListView::rowHeight(""), 44);
  EXPECT_EQ(DownloadPopListView::rowHeight(picker.getTextStr(0)), 17 + 40);
  EXPECT_TRUE(picker.mainTableView->userSelectRow({0, 3}));  // no delegate: only deselected
  EXPECT_FALSE(picker.mainTableView->indexPathForSelectedRow());
}

}  // namespace
