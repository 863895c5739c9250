// The chapter list of the course page with its downloads: rows and headers,
// the bar with the storage line and the download-all button, a row's button
// by the lesson's state, deleting a finished lesson, download all and pause
// all, the cellular question, the taps that open a lesson by courseware
// type, and the row and header views.

#include <gtest/gtest.h>

#include <cstring>

#include "core/store/CommonDao.h"
#include "core/store/DownloadCourseDao.h"
#include "core/store/FileManager.h"
#include "core/store/UnpackQueue.h"
#include "core/util/ShowManager.h"
#include "courses/ChapterCell.h"
#include "courses/ChapterView.h"
#include "courses/ChapterViewController.h"
#include "platform/base/Files.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "study/download/CircularProgressView.h"
#include "study/download/DownloadViewController.h"
#include "study/download/LessonDownloads.h"
#include "study/player/LessonScreens.h"
#include "tests/courses/CoursesTestSupport.h"
#include "tests/study/download/DownloadTestSupport.h"
#include "tests/support/HeldPool.h"
#include "tests/support/SmallFileSystem.h"

namespace {

// A course page that remembers the lessons handed to it.
class ChapterListTest : public coursetest::CoursesTest {
 protected:
  void SetUp() override {
    CoursesTest::SetUp();
    FileManager::sharedManager().setStorageOverride(FileManager::Storage{64LL << 30, 3LL << 29});
  }
  // The course part on, the course's page open (pushed as from the home
  // page by default: elected when the user holds an elective enrolment;
  // push type 2, a compulsory course, counts as elected).
  ChapterViewController& open(const std::string& courseID, int32_t pushType = 4) {
    openCoursePart();
    page_ = openPage(courseID, pushType);
    EXPECT_TRUE(page_);
    auto* chapters = page_ ? page_->chapterViewController.get() : nullptr;
    EXPECT_TRUE(chapters);
    ui().settle();
    return *chapters;
  }
  std::string text() { return ui().describe(); }
  bool shows(const std::string& part) { return text().find(part) != std::string::npos; }
  int32_t rowStatus(const std::string& key) {
    DownloadCourseDao::Row row;
    row.status = -1;
    DownloadCourseDao::sharedInstance().row(key, row);
    return row.status;
  }
  bool waitForRow(const std::string& key, int32_t status) {
    return waitFor([&] { return rowStatus(key) == status; });
  }
  bool tapButton(const std::string& key) { return ui().tap("@download_" + key); }
  ui::AlertView* alert() { return ui::Application::shared().frontAlert(); }
  void slowFiles(long rate) {
    sample::Control slow;
    slow.bytesPerSecond = rate;
    server().setControl("/course/", slow);
  }
  std::string userFile(const std::string& relative) {
    return base::files::join(FileManager::sharedManager().QoDownloadPath(), relative);
  }

  CourseDetailViewController* page_ = nullptr;
};

TEST_F(ChapterListTest, AnElectedCourseShowsItsBarChaptersAndLessonsWithTheirButtons) {
  auto& chapters = open("1002");
  EXPECT_TRUE(hub().isChoose);
  const std::string screen = text();
  EXPECT_NE(screen.find("label @sizeLabel \"本课程已下载0MB, 可用空间1.5GB\""), std::string::npos) << screen;
  EXPECT_NE(screen.find("button @downloadButton \"全部下载\""), std::string::npos);
  EXPECT_NE(screen.find("label @numLabel \"一\""), std::string::npos) << "chapters are numbered in words";
  EXPECT_NE(screen.find("row 0.0: label @numLabel \"01\" | label @titleLabel \"1.1 合法行政\" | download "
                        "@download_1002_sco01 [未下载]"),
            std::string::npos)
      << screen;
  ASSERT_EQ(chapters.dataArray.size(), 2u);

  // The course folder's size shows only once a lesson is finished.
  ASSERT_TRUE(base::files::createDirectories(userFile("course/1002/sco01")));
  ASSERT_TRUE(base::files::writeFileAtomically(userFile("course/1002/sco01/1.mp3"), std::string(3 << 20, 'a')));
  chapters.refreshView();
  EXPECT_TRUE(shows("label @sizeLabel \"本课程已下载0MB, 可用空间1.5GB\""));
  DownloadCourseDao::sharedInstance().insertFresh("1002_sco01", 4, 1.0f);
  chapters.refreshView();
  waitForNetwork();  // the files are counted off the main loop
  EXPECT_TRUE(shows("label @sizeLabel \"本课程已下载3MB, 可用空间1.5GB\"")) << text();
  EXPECT_TRUE(shows("download @download_1002_sco01 [已下载]"));
  EXPECT_TRUE(shows("label @storageLabel \"3M\"")) << text();

  // Under a megabyte the sizes read in kilobytes, never 0 (the folders
  // themselves count a few kilobytes more, by the file system).
  ASSERT_TRUE(base::files::writeFileAtomically(userFile("course/1002/sco01/1.mp3"), std::string(600 << 10, 'a')));
  chapters.refreshView();
  waitForNetwork();
  const std::string small = text();
  for (const char* shown : {"本课程已下载", "label @storageLabel \""}) {
    const size_t at = small.find(shown);
    ASSERT_NE(at, std::string::npos) << shown << "\n" << small;
    size_t digits = 0;
    const int kilobytes = std::stoi(small.substr(at + std::strlen(shown)), &digits);
    EXPECT_TRUE(kilobytes >= 600 && kilobytes <= 620) << small.substr(at, 60);
    EXPECT_EQ(small[at + std::strlen(shown) + digits], 'K') << small.substr(at, 60);
  }
}

// The course's and the lessons' sizes are counted on the background pool:
// with the pool held, the page shows the lesson without them (the main loop
// never waits on the files), and the figures once they are in.
TEST_F(ChapterListTest, TheSizesAreCountedOffTheMainLoopAndShownOnceIn) {
  auto& chapters = open("1002");
  ASSERT_TRUE(base::files::createDirectories(userFile("course/1002/sco01")));
  ASSERT_TRUE(base::files::writeFileAtomically(userFile("course/1002/sco01/1.mp3"), std::string(3 << 20, 'a')));
  DownloadCourseDao::sharedInstance().insertFresh("1002_sco01", 4, 1.0f);
  {
    testsupport::HeldPool held(app().ctx());
    ASSERT_TRUE(held.holding());
    chapters.refreshView();
    EXPECT_TRUE(shows("label @sizeLabel \"本课程已下载--, 可用空间1.5GB\"")) << text();
    EXPECT_FALSE(shows("label @storageLabel \"3M\""));
  }
  EXPECT_TRUE(waitForNetwork());
  EXPECT_TRUE(shows("label @sizeLabel \"本课程已下载3MB, 可用空间1.5GB\"")) << text();
  EXPECT_TRUE(shows("label @storageLabel \"3M\"")) << text();
}

TEST_F(ChapterListTest, AThreeScreenLessonDownloadsItsPackageThenItsVoiceOneLessonAtATime) {
  open("1002");
  slowFiles(40000);
  ASSERT_TRUE(tapButton("1002_sco01"));
  EXPECT_EQ(rowStatus("1002_sco01"), 1) << "a three-screen lesson starts with its package";
  EXPECT_TRUE(shows("download @download_1002_sco01 [下载资源包"));
  EXPECT_TRUE(shows("\"下载中\""));
  loop().runFor(0.2);
  EXPECT_EQ(hub().getAllOperationCount(), 1);

  ASSERT_TRUE(tapButton("1002_sco02"));
  EXPECT_EQ(rowStatus("1002_sco02"), 2);
  EXPECT_TRUE(shows("\"等待中\""));
  ASSERT_TRUE(waitForRow("1002_sco01", 4));
  ASSERT_TRUE(waitForRow("1002_sco02", 4)) << "the waiting lesson follows";
  waitForNetwork();
  EXPECT_TRUE(shows("download @download_1002_sco01 [已下载]")) << text();
  EXPECT_TRUE(base::files::exists(userFile("course/1002/sco01/data/data.xml")));
  EXPECT_TRUE(base::files::exists(userFile("course/1002/sco02/1.mp3")));
}

// A lesson deleted from the download list while its package unpacks, then
// opened at once from its course page: the page fetches the package itself,
// and that package is unpacked after the delete has taken what stood there
// (and what the first unpack made), never taken by it: the lesson plays.
// The unpack runs on the background pool, held here until the page's own
// package has come.
TEST_F(ChapterListTest, ALessonDeletedWhileItsPackageUnpacksPlaysWhenOpenedAtOnce) {
  open("1002");
  const std::string lesson = userFile("course/1002/sco01");
  {
    testsupport::HeldPool held(app().ctx());
    ASSERT_TRUE(held.holding());
    ASSERT_TRUE(tapButton("1002_sco01"));
    loop().runFor(LessonDownloads::kHandOverDelay);
    ASSERT_TRUE(waitFor([&] { return UnpackQueue::shared().busy(lesson); })) << "the package never came";

    // The download list, over the course page (a page opened anew would
    // read its lessons on the held pool).
    tabStack()->pushViewController(std::make_shared<DownloadViewController>(), false);
    ui().settle();
    loop().runFor(0.5);  // the list's bar comes in
    ASSERT_TRUE(ui().tap("编辑 ")) << ui().lastError();
    ASSERT_TRUE(ui().tap("1.1 合法行政")) << ui().lastError();
    ASSERT_TRUE(ui().tap("删除")) << ui().lastError();
    ASSERT_TRUE(ui().answerAlert("确定"));
    ASSERT_EQ(rowStatus("1002_sco01"), -1);
    ASSERT_TRUE(ui().back());
    ui().settle();

    // The course page again, and the lesson's row.
    ASSERT_TRUE(ui().tap("1.1 合法行政")) << ui().lastError();
    ASSERT_TRUE(waitFor([&] { return UnpackQueue::shared().destinationsAt(lesson).size() == 2; }))
        << "the page's package never came " << overlayText();
  }
  ASSERT_TRUE(waitFor([&] { return dynamic_cast<ThreeScreenLesson*>(visible()) != nullptr; }))
      << overlayText() << "\n"
      << text();
  EXPECT_NE(overlayText(), DataManager::kPackageRefusedText);
  EXPECT_FALSE(hub().packageRefusal("1002/sco01"));
  EXPECT_TRUE(base::files::isFile(lesson + "/data/data.xml"));
  EXPECT_EQ(contentRequests("1002/sco01/data.zip"), 2u);
}

TEST_F(ChapterListTest, TappingPausesADownloadAndStartsItAgainWithItsProgress) {
  open("1001", 2);
  // Slow enough that a loaded machine still sees the row in progress before
  // the file is whole; the pause below ends the slow part.
  slowFiles(4000);
  ASSERT_TRUE(tapButton("1001_sco01"));
  EXPECT_EQ(rowStatus("1001_sco01"), 3);
  loop().runFor(0.2);
  ASSERT_TRUE(waitFor([&] { return shows("download @download_1001_sco01 [下载中 "); })) << text();
  ASSERT_TRUE(tapButton("1001_sco01"));
  EXPECT_EQ(rowStatus("1001_sco01"), 6);
  EXPECT_TRUE(shows("\"暂停中\""));
  DownloadCourseDao::Row paused;
  DownloadCourseDao::sharedInstance().row("1001_sco01", paused);
  EXPECT_GT(paused.progress, 0.0f);
  EXPECT_EQ(hub().getAllOperationCount(), 0);

  // Again: it continues from what is on disk.
  server().clearControls();
  server().clearRequests();
  ASSERT_TRUE(tapButton("1001_sco01"));
  loop().runFor(0.2);
  ASSERT_TRUE(waitForRow("1001_sco01", 4));
  ASSERT_EQ(contentRequests("1001/sco01/"), 1u);
  const std::string range = server().requests().back().headers["range"];
  EXPECT_EQ(range.rfind("bytes=", 0), 0u) << "resumed with a range";
}

TEST_F(ChapterListTest, AFinishedLessonIsDeletedOnlyAfterTheQuestion) {
  open("1003");
  hub().isChoose = true;  // as an elected course
  page_->chapterViewController->joinCourse();
  ASSERT_TRUE(tapButton("1003_sco01"));
  loop().runFor(0.2);
  ASSERT_TRUE(waitForRow("1003_sco01", 4));
  waitForNetwork();
  ASSERT_TRUE(tapButton("1003_sco01"));
  ASSERT_TRUE(alert());
  EXPECT_EQ(alert()->message.value_or(""), "是否确定删除？");
  ASSERT_TRUE(ui().answerAlert("取消"));
  EXPECT_EQ(rowStatus("1003_sco01"), 4);
  ASSERT_TRUE(tapButton("1003_sco01"));
  ASSERT_TRUE(ui().answerAlert("确定"));
  EXPECT_EQ(rowStatus("1003_sco01"), -1);
  EXPECT_FALSE(base::files::exists(userFile("course/1003/sco01/1.pdf")));
  EXPECT_TRUE(base::files::isDirectory(userFile("course/1003/sco01"))) << "the folder stays";
  EXPECT_TRUE(shows("download @download_1003_sco01 [未下载]"));
}

TEST_F(ChapterListTest, TheChosenQualityIsStoredBeforeTheDownloadStarts) {
  defaults().setInteger("DownDefinition", 2);
  open("1001", 2);
  ASSERT_TRUE(tapButton("1001_sco01")) << ui().lastError() << text();
  auto stored = rows({"select filename from scorm where course_sco_id = ?", {"1001_sco01"}});
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(base::textOf(stored[0]["filename"]), "1_H.mp4");
  loop().runFor(0.2);
  ASSERT_TRUE(waitForRow("1001_sco01", 4));
  EXPECT_EQ(contentRequests("1001/sco01/1_H.mp4"), 1u);
}

TEST_F(ChapterListTest, DownloadAllOnCellularAsksOnceAndQueuesEveryLessonLeftAFailedOneTooThenTheButtonGoes) {
  open("1003");
  hub().isChoose = true;
  page_->chapterViewController->joinCourse();
  // One lesson failed earlier in this run: download all takes it up again,
  // as a tap would.
  sample::Control missing;
  missing.status = 404;
  server().setControl("/course/1003/sco02/", missing);
  ASSERT_TRUE(tapButton("1003_sco02"));
  loop().runFor(0.2);
  ASSERT_TRUE(waitFor([&] { return hub().downloadFailure("1003_sco02") != nullptr; }));
  ASSERT_EQ(rowStatus("1003_sco02"), 6);
  server().clearControls();
  net::Reachability::shared().setOverride(net::NetworkStatus::Cellular);
  loop().runFor(0.01);
  ASSERT_TRUE(ui().tap("全部下载"));
  ASSERT_TRUE(alert());
  EXPECT_EQ(alert()->tag, ChapterViewController::kStartAllConsentAlert);
  ASSERT_TRUE(ui().answerAlert("下载"));
  EXPECT_TRUE(defaults().boolForKey("isEnable3G"));
  EXPECT_EQ(rowStatus("1003_sco01"), 2);
  EXPECT_EQ(rowStatus("1003_sco02"), 2);
  loop().runFor(0.5);
  loop().drain();
  // The lessons download one after another: wait for each to be whole.
  for (const char* key : {"1003_sco01", "1003_sco02", "1003_sco03"}) ASSERT_TRUE(waitForRow(key, 4)) << key;
  EXPECT_TRUE(shows("button @downloadButton") == false) << "every lesson is downloaded: no bar button\n" << text();
}

TEST_F(ChapterListTest, DownloadAllWritesNoRowForALessonWhoseNamesCannotBePaths) {
  open("1003");
  hub().isChoose = true;
  page_->chapterViewController->joinCourse();
  // Two lessons name folders that cannot be paths on the device (as a
  // manifest from the server may): neither gets a row, one message says so.
  for (const auto& chapter : page_->chapterViewController->dataArray)
    for (const auto& lesson : chapter->cellList)
      if (lesson->identifierref != "sco01") lesson->resource = "../index.html";
  ASSERT_TRUE(ui().tap("全部下载")) << ui().lastError();
  EXPECT_EQ(overlayText(), LessonDownloads::kLessonRefusedText);
  EXPECT_EQ(rowStatus("1003_sco02"), -1);
  EXPECT_EQ(rowStatus("1003_sco03"), -1);
  EXPECT_EQ(rowStatus("1003_sco01"), 2);
  loop().runFor(0.5);
  loop().drain();
  ASSERT_TRUE(waitForRow("1003_sco01", 4)) << "the other lesson goes on";
  EXPECT_EQ(rowStatus("1003_sco02"), -1);
  EXPECT_EQ(rowStatus("1003_sco03"), -1);
}

TEST_F(ChapterListTest, DownloadAllWhoseRowsCannotBeWrittenSaysSoOnceAndQueuesNothing) {
  open("1003");
  hub().isChoose = true;
  page_->chapterViewController->joinCourse();
  {
    // The database's folder refuses the transaction's journal.
    testsupport::ReadOnlyFolder frozen(userFile("db"));
    if (!frozen.mounted()) GTEST_SKIP() << frozen.why();
    ASSERT_TRUE(ui().tap("全部下载")) << ui().lastError();
    EXPECT_EQ(overlayText(), "文件写入失败");
    loop().runFor(0.5);
    loop().drain();
    for (const char* key : {"1003_sco01", "1003_sco02", "1003_sco03"}) {
      EXPECT_EQ(rowStatus(key), -1) << key;
      EXPECT_FALSE(hub().isDownloading(key)) << key;
    }
    for (const auto& request : server().requests())
      EXPECT_EQ(request.path.find("/course/1003/sco"), std::string::npos) << "fetched: " << request.path;
  }
  ShowManager::sharedManager().dismiss();
  // The database's own word on its refused write follows, once.
  EXPECT_EQ(overlayText(), DataManager::kStudyNotWrittenText);
  ShowManager::sharedManager().dismiss();
  ASSERT_TRUE(ui().tap("全部下载")) << ui().lastError();
  EXPECT_EQ(rowStatus("1003_sco01"), 2);
}

TEST_F(ChapterListTest, PauseAllAlsoStopsAnotherCoursesDownloadAndLeavesItPaused) {
  open("1002");
  // A lesson of another course downloads.
  downloadtest::addCourse(downloadtest::kVideo);
  DownloadCourseDao::sharedInstance().insertFresh("1001_sco01", 3, 0);
  CommonDao::sharedInstance().selectScormAndDownloadCourse();
  slowFiles(3000);
  hub().startDownloadJob(hub().downloadWithKey("1001_sco01"));
  ASSERT_EQ(hub().getCurrentOperationCount(), 1);
  ASSERT_TRUE(tapButton("1002_sco01"));
  EXPECT_EQ(rowStatus("1002_sco01"), 2);
  EXPECT_TRUE(shows("\"全部暂停\"") || shows("\"全部下载\""));
  auto* bar = page_->chapterViewController->downloadButton.get();
  bar->tag = ChapterViewController::kPauseAll;
  page_->chapterViewController->downloadAllCourse(*bar);
  EXPECT_EQ(hub().getAllOperationCount(), 0);
  EXPECT_EQ(rowStatus("1001_sco01"), 6) << "no lesson shows downloading without a request";
  EXPECT_EQ(rowStatus("1002_sco01"), 6);
  loop().runFor(0.5);
  loop().drain();
  EXPECT_EQ(hub().getAllOperationCount(), 0) << "nothing paused restarts";
}

TEST_F(ChapterListTest, AfterStopOnTheCellularQuestionEveryRowTellsOneStateInBothLists) {
  open("1002");
  slowFiles(3000);
  ASSERT_TRUE(tapButton("1002_sco01"));
  ASSERT_TRUE(tapButton("1002_sco02"));
  loop().runFor(0.2);
  ASSERT_EQ(hub().getAllOperationCount(), 1);
  // The phone falls back to cellular data and the user answers "停止".
  net::Reachability::shared().setOverride(net::NetworkStatus::Cellular);
  loop().runFor(0.01);
  ASSERT_TRUE(alert());
  ASSERT_TRUE(ui().answerAlert("停止"));
  loop().drain();
  ASSERT_EQ(hub().getAllOperationCount(), 0);
  // Both lessons wait for a network they may use: the status line and the
  // button say so alike, and nothing reads as downloading.
  auto oneState = [&](const std::string& screen) {
    for (const char* key : {"1002_sco01", "1002_sco02"}) {
      const std::string line = downloadtest::lineWith(screen, std::string("@download_") + key);
      EXPECT_NE(line.find("\"等待中\""), std::string::npos) << line;
      EXPECT_NE(line.find("[等待]"), std::string::npos) << line;
    }
    EXPECT_EQ(screen.find("\"下载中\""), std::string::npos) << screen;
  };
  oneState(text());

  // The download list tells the same, also after a further refresh.
  tabStack()->pushViewController(std::make_shared<DownloadViewController>(), false);
  ui().settle();
  base::NotificationCenter::defaultCenter().post(DataManager::kInitDownloadStatus);
  loop().drain();
  oneState(text());

  // Back on Wi-Fi the interrupted lesson (its package) goes on.
  net::Reachability::shared().setOverride(net::NetworkStatus::WiFi);
  loop().runFor(0.01);
  EXPECT_EQ(hub().getAllOperationCount(), 1);
  loop().drain();
  EXPECT_NE(downloadtest::lineWith(text(), "@download_1002_sco01").find("\"下载中\""), std::string::npos) << text();
}

// The fourth lesson of course 1002 has a hostile package (a name that
// climbs out of its folder). Fetched first by the page's own fetch (a tap
// on the lesson's row) or by its download button, it is fetched once:
// every later tap, on the row or the button, says why instead.
class RefusedPackageTest : public ChapterListTest {
 protected:
  static constexpr const char* kRow = "2.2 行政处罚案例";
  bool tap(bool row) { return row ? ui().tap(kRow) : tapButton("1002_sco04"); }
  void fetchedOnceFirstBy(bool row) {
    open("1002");
    ASSERT_TRUE(tap(row)) << ui().lastError();
    loop().runFor(LessonDownloads::kHandOverDelay);  // the button's download starts
    ASSERT_TRUE(waitFor([&] { return overlayText() == DataManager::kPackageRefusedText; })) << overlayText();
    for (int again = 0; again < 2; ++again) {
      for (const bool onRow : {true, false}) {
        loop().runFor(ShowManager::kTextDuration + 0.5);
        ASSERT_EQ(overlayText(), "");
        ASSERT_TRUE(tap(onRow)) << ui().lastError();
        loop().runFor(0.3);
        waitForNetwork();
        EXPECT_EQ(overlayText(), DataManager::kPackageRefusedText) << (onRow ? "row" : "button");
      }
    }
    EXPECT_EQ(contentRequests("1002/sco04/data.zip"), 1u);
    EXPECT_EQ(base::files::listDirectory(userFile("course/1002/sco04/data")), std::vector<std::string>{});
  }
};

TEST_F(RefusedPackageTest, FetchedFirstByARowTap) { fetchedOnceFirstBy(true); }
TEST_F(RefusedPackageTest, FetchedFirstByTheDownloadButton) { fetchedOnceFirstBy(false); }

TEST_F(ChapterListTest, ACourseNotElectedHasNoBarNoButtonsAndTapsAskToJoin) {
  open("1005");  // not an enrolment of this user
  EXPECT_FALSE(hub().isChoose);
  EXPECT_FALSE(shows("@downloadButton"));
  EXPECT_FALSE(shows("download @download_"));
  ASSERT_TRUE(ui().tap("专题一"));
  EXPECT_EQ(overlayText(), "请先参加该课程");
}

TEST(ChapterViewsTest, RowAndHeaderFollowTheirTexts) {
  testsupport::TestApp app(testsupport::TestApp::Options{.withServer = false});
  ChapterCell cell;
  cell.layoutSubviews();
  EXPECT_EQ(cell.datatimeHeightLayout->constant, 0);
  EXPECT_EQ(cell.titleLabelBottomLayout->constant, -5);
  EXPECT_EQ(cell.cpvTopLayout->constant, 6);
  cell.datetimeLabel->setText("11分钟");
  cell.statusLabel->setText("等待中");
  cell.layoutSubviews();
  EXPECT_EQ(cell.datatimeHeightLayout->constant, 14);
  EXPECT_EQ(cell.titleLabelBottomLayout->constant, 5);
  EXPECT_EQ(cell.cpvTopLayout->constant, 0);
  EXPECT_EQ(cell.viewWithTag(ChapterCell::kNumberTag), cell.numLabel.get());
  EXPECT_EQ(cell.viewWithTag(ChapterCell::kTitleTag), cell.titleLabel.get());
  EXPECT_EQ(cell.viewWithTag(LessonRowCell::kButtonTag), cell.CPV.get());

  ChapterView header;
  header.layoutSubviews();
  EXPECT_EQ(header.titleLabelLeftLayout->constant, 0);
  header.numLabel->setText("十");
  header.layoutSubviews();
  EXPECT_EQ(header.titleLabelLeftLayout->constant, 13);
}

}  // namespace
