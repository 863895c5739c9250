// Becoming active and network changes: the notifications, the delayed
// re-verification of the sign-in, the study-record upload and when it is
// held back, the resume of one interrupted download, and the cellular-data
// question, all on the virtual clock against the sample server.

#include <gtest/gtest.h>

#include "core/model/Download.h"
#include "core/model/ImsmanifestXML.h"
#include "core/store/CommonDao.h"
#include "core/store/DownloadCourseDao.h"
#include "core/store/StudyDao.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/TabBarController.h"
#include "shell/AppDelegate.h"
#include "shell/BaseViewController.h"
#include "shell/LoginViewController.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/study/download/DownloadTestSupport.h"

namespace {

// A screen that sends its own study record, as the course page does.
class RecordingScreen : public BaseViewController {
 public:
  // Returning true marks this screen as sending its own study record. While it is on top, becoming
  // active must skip the upload.
  bool sendsStudyRecordItself() const override { return true; }
};

// The fixture records, in posting order, which of the five watched notifications arrive, so tests
// can check both presence and order.
class BecomingActiveTest : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    // The observers capture this. Their tokens are kept in tokens_ and cleared in TearDown before
    // the base teardown runs.
    for (const char* name : {"checkVer", "loadUserCourse", "isEnable3G", "initDwonloadStatus", "startDownload"})
      tokens_.push_back(base::NotificationCenter::defaultCenter().observe(
          name, [this, name](const base::Notification&) { posted.push_back(name); }));
  }
  void TearDown() override {
    tokens_.clear();
    ShellTest::TearDown();
  }
  // Signed in, with the demo courses' rows and one lesson studied.
  void signInWithLessons() {
    // Requests and notifications from the sign-in itself are cleared at the end, so each test
    // counts only what becoming active or a network change produces.
    signIn();
    downloadtest::addCourse(downloadtest::kVideo);
    downloadtest::addCourse(downloadtest::kThreeScreen);
    // This puts one studied lesson on record, which gives the foreground upload something to send.
    StudyDao::sharedInstance().updateScormStudyWithTimes(0, "1001_sco01", "5001");
    server().clearRequests();
    posted.clear();
  }
  void returnToForeground() {
    ui().background();
    ui().foreground();
  }
  int32_t rowStatus(const std::string& key) {
    // The status is preset to -1, so a key that row() does not fill reads as -1 rather than as a
    // stale value.
    DownloadCourseDao::Row row;
    row.status = -1;
    DownloadCourseDao::sharedInstance().row(key, row);
    return row.status;
  }
  size_t uploads() { return server().requestsFor("study_sync").size(); }
  // Paths of the lesson files asked for, oldest first.
  std::vector<std::string> fileRequests() {
    std::vector<std::string> paths;
    for (const auto& r : server().requests())
      if (r.path.rfind("/tm/course/", 0) == 0) paths.push_back(r.path);
    return paths;
  }
  ui::AlertView* alert() { return ui::Application::shared().frontAlert(); }
  // The override takes effect through a network-change notice delivered on the loop. Callers
  // follow it with settleNetwork.
  void cellular() { net::Reachability::shared().setOverride(net::NetworkStatus::Cellular); }
  // Network changes arrive on the loop.
  void settleNetwork() { loop().runFor(0.01); }

  std::vector<std::string> posted;

 private:
  std::vector<base::NotificationCenter::Token> tokens_;
};

// Order on becoming active: the version check notice, then the course reload notice, then one
// upload. The sign-in check runs two seconds later.
TEST_F(BecomingActiveTest, NotificationsFirstThenTheUploadAndTwoSecondsLaterTheSignInCheck) {
  signInWithLessons();
  returnToForeground();
  ASSERT_GE(posted.size(), 2u);
  EXPECT_EQ(posted[0], "checkVer");
  EXPECT_EQ(posted[1], "loadUserCourse");
  ASSERT_TRUE(waitFor([&] { return uploads() == 1; }));
  // Running 1.9 s and then 0.1 s brackets the 2-second delay: no user_status request before it,
  // and exactly one once it has passed.
  loop().runFor(1.9);
  EXPECT_TRUE(server().requestsFor("user_status").empty());
  loop().runFor(0.1);
  ASSERT_TRUE(waitFor([&] { return server().requestsFor("user_status").size() == 1; }));
  waitForNetwork();
  // The server's default user_status answer keeps the account enabled, so the launcher stays on
  // the root stack.
  EXPECT_TRUE(rootStackTop<MainViewController>()) << "still signed in";
}

TEST_F(BecomingActiveTest, NoUploadWhileAScreenThatSendsItsOwnRecordIsOnTop) {
  signInWithLessons();
  // The notice pop-over is dismissed first so that the tap reaches the course tile.
  rootStackTop<MainViewController>()->popover->dismiss();
  ASSERT_TRUE(ui().tap("移动学习"));
  ui().settle();
  auto tabs = hub().tabBarController.lock();
  ASSERT_TRUE(tabs);
  auto* nav = dynamic_cast<ui::NavigationController*>(tabs->selectedViewController());
  ASSERT_TRUE(nav);
  // The push is not animated, so the screen is on top after one settle, before the app goes to the
  // background.
  nav->pushViewController(std::make_shared<RecordingScreen>(), false);
  ui().settle();
  returnToForeground();
  waitForNetwork();
  EXPECT_EQ(uploads(), 0u);

  // Once the self-recording screen is popped, the next return to the foreground uploads as usual.
  nav->popViewController(false);
  ui().settle();
  returnToForeground();
  ASSERT_TRUE(waitFor([&] { return uploads() == 1; }));
}

TEST_F(BecomingActiveTest, OfflineBecomingActivePostsAndChecksTheSignInButUploadsNothing) {
  signInWithLessons();
  offline();
  settleNetwork();
  returnToForeground();
  // The index is guarded, so fewer than two notifications fail the expectation instead of reading
  // out of range.
  EXPECT_EQ(posted.size() >= 2 ? posted[1] : "", "loadUserCourse");
  loop().runFor(2.0);
  waitForNetwork();
  EXPECT_EQ(uploads(), 0u);
  // Offline, the sign-in check cannot reach the server, and the launcher stays on top.
  EXPECT_TRUE(rootStackTop<MainViewController>()) << "the remembered record decides offline";
}

TEST_F(BecomingActiveTest, AFailedCheckReturnsToTheLoginScreenAndStopsEveryDownload) {
  signInWithLessons();
  downloadtest::addCourse(downloadtest::kDocument);
  // The server answers "0" for every user_status request, which the check reads as a disabled
  // account.
  server().handle("user_status", [](const sample::RecordedRequest&) { return sample::textResponse("0"); });
  DownloadCourseDao::sharedInstance().insertFresh("1001_sco01", 3, 0);
  CommonDao::sharedInstance().selectScormAndDownloadCourse();
  sample::Control slow;
  // At 2000 bytes per second the lesson download is still running when the check fails two seconds
  // later.
  slow.bytesPerSecond = 2000;
  server().setControl("/course/", slow);
  hub().downloadResource(hub().downloadWithKey("1001_sco01"));
  ASSERT_EQ(hub().getCurrentOperationCount(), 1);
  returnToForeground();
  loop().runFor(2.0);
  ASSERT_TRUE(waitFor([&] { return rootAs<LoginViewController>() != nullptr; }));
  // Being sent back to the login screen also clears the signed-in flag, and it ends every queued
  // and running download.
  EXPECT_FALSE(defaults().boolForKey("NotLogin"));
  EXPECT_EQ(hub().getAllOperationCount(), 0);
  EXPECT_TRUE(hub().downloadCourseList.empty());
}

TEST_F(BecomingActiveTest, CellularWithADownloadRunningStopsItAndAsksOnce) {
  signInWithLessons();
  // sco01 is put in state 3 and sco02 in state 2. The resume on Wi-Fi must pick the state-3
  // lesson.
  DownloadCourseDao::sharedInstance().insertFresh("1001_sco01", 3, 0);
  DownloadCourseDao::sharedInstance().insertFresh("1001_sco02", 2, 0);
  CommonDao::sharedInstance().selectScormAndDownloadCourse();
  sample::Control slow;
  slow.bytesPerSecond = 2000;
  server().setControl("/course/", slow);
  hub().downloadResource(hub().downloadWithKey("1001_sco01"));

  cellular();
  settleNetwork();
  // The switch to cellular posts isEnable3G, stops the running download and empties the download
  // list, then raises the network alert.
  EXPECT_NE(std::find(posted.begin(), posted.end(), "isEnable3G"), posted.end());
  EXPECT_EQ(hub().getAllOperationCount(), 0);
  EXPECT_TRUE(hub().downloadCourseList.empty());
  ASSERT_TRUE(alert());
  EXPECT_EQ(alert()->title.value_or(""), "网络提醒");
  // A second switch while the question is up asks nothing more.
  offline();
  settleNetwork();
  cellular();
  settleNetwork();
  EXPECT_EQ(ui::Application::shared().alerts().size(), 1u);

  posted.clear();
  // Answering to stop clears the isEnable3G setting and posts initDwonloadStatus. Nothing
  // restarts.
  ASSERT_TRUE(ui().answerAlert("停止"));
  EXPECT_FALSE(defaults().boolForKey("isEnable3G"));
  EXPECT_NE(std::find(posted.begin(), posted.end(), "initDwonloadStatus"), posted.end());
  EXPECT_EQ(hub().getAllOperationCount(), 0);

  // Back on Wi-Fi the interrupted lesson goes on; on cellular again the
  // answer "下载" resumes it at once.
  wifi();
  settleNetwork();
  ASSERT_EQ(hub().getCurrentOperationCount(), 1);
  cellular();
  settleNetwork();
  ASSERT_TRUE(alert());
  server().clearRequests();
  // Answering to download sets isEnable3G and resumes the lesson at once, without waiting for
  // Wi-Fi.
  ASSERT_TRUE(ui().answerAlert("下载"));
  EXPECT_TRUE(defaults().boolForKey("isEnable3G"));
  EXPECT_EQ(hub().getCurrentOperationCount(), 1);
  ASSERT_TRUE(waitFor([&] { return !fileRequests().empty(); }));
  // (The request cut by the switch may reach the server late as well.)
  for (const auto& path : fileRequests()) EXPECT_EQ(path, "/tm/course/1001/sco01/1.mp4") << "the lesson in state 3";
}

TEST_F(BecomingActiveTest, CellularWithOnlyAPackageRunningAlsoStopsAndAsks) {
  signInWithLessons();
  DownloadCourseDao::sharedInstance().insertFresh("1002_sco01", 1, 0);
  CommonDao::sharedInstance().selectScormAndDownloadCourse();
  sample::Control slow;
  // At 200 bytes per second the package is still in flight when the network switches.
  slow.bytesPerSecond = 200;
  server().setControl("/course/", slow);
  hub().downloadDataPackage(hub().downloadWithKey("1002_sco01"));
  // A package download does not count as a current operation. The cellular stop is checked through
  // the all-operation count instead.
  ASSERT_EQ(hub().getCurrentOperationCount(), 0);
  cellular();
  settleNetwork();
  EXPECT_EQ(hub().getAllOperationCount(), 0);
  EXPECT_TRUE(alert());
}

TEST_F(BecomingActiveTest, BackOnWiFiTheLessonInStateThreeRestartsFirstAndOnlyOne) {
  signInWithLessons();
  // Three lessons in states 2, 3 and 1. Only the state-3 lesson, sco03, may restart.
  DownloadCourseDao::sharedInstance().insertFresh("1001_sco02", 2, 0);
  DownloadCourseDao::sharedInstance().insertFresh("1001_sco03", 3, 0);
  DownloadCourseDao::sharedInstance().insertFresh("1001_sco04", 1, 0);
  sample::Control slow;
  slow.bytesPerSecond = 2000;
  server().setControl("/course/", slow);
  offline();
  settleNetwork();
  wifi();
  settleNetwork();
  EXPECT_EQ(hub().getAllOperationCount(), 1);
  ASSERT_TRUE(waitFor([&] { return !fileRequests().empty(); }));
  // Exactly one file was asked for, the state-3 lesson's. No second lesson started beside it.
  EXPECT_EQ(fileRequests(), std::vector<std::string>{"/tm/course/1001/sco03/1.mp4"});
  EXPECT_NE(std::find(posted.begin(), posted.end(), "initDwonloadStatus"), posted.end());

  // While a request runs, another return only refreshes.
  posted.clear();
  // A second return to Wi-Fi while sco03 still downloads posts initDwonloadStatus but not
  // startDownload, and it adds no operation.
  offline();
  settleNetwork();
  wifi();
  settleNetwork();
  EXPECT_EQ(hub().getAllOperationCount(), 1);
  EXPECT_NE(std::find(posted.begin(), posted.end(), "initDwonloadStatus"), posted.end());
  EXPECT_EQ(std::find(posted.begin(), posted.end(), "startDownload"), posted.end());
}

TEST_F(BecomingActiveTest, AfterLogoutNothingRestartsBehindTheLoginScreen) {
  signInWithLessons();
  DownloadCourseDao::sharedInstance().insertFresh("1001_sco03", 3, 0);
  returnToForeground();  // the check is due in 2 s
  // The signed-in flag is cleared during the 2-second wait. The pending check then sends nothing,
  // and a later return to Wi-Fi restarts nothing.
  defaults().setBool("NotLogin", false);  // the user logs out meanwhile
  loop().runFor(2.0);
  waitForNetwork();
  EXPECT_TRUE(server().requestsFor("user_status").empty());
  offline();
  settleNetwork();
  wifi();
  settleNetwork();
  EXPECT_EQ(hub().getAllOperationCount(), 0);
  // The state-3 row keeps its status, ready to resume after the next sign-in.
  EXPECT_EQ(rowStatus("1001_sco03"), 3);
}

}  // namespace
