// The crash report: its text, and the catcher, which posts it before the
// process ends as it would have. The catcher is installed only inside death
// test children, never in the test process itself.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <stdexcept>
#include <thread>

#include "core/model/Course.h"
#include "core/util/CrashReport.h"
#include "core/util/UtilManager.h"
#include "platform/base/UserDefaults.h"
#include "platform/ui/Device.h"
#include "platform/ui/ViewController.h"
#include "tests/core/HubTestSupport.h"

namespace {

using hubtest::HubTest;

class CrashReportTest : public HubTest {
 protected:
  void SetUp() override {
    HubTest::SetUp();
    GTEST_FLAG_SET(death_test_style, "fast");  // the child reports to this process's server
  }
};

class CoursePage : public ui::ViewController {};

TEST_F(CrashReportTest, TheReportNamesDeviceVersionsCourseScreenAndStack) {
  crashreport::Failure failure{"std::runtime_error", "boom", {"0 frame a", "1 frame b"}};
  const std::string none = crashreport::buildReport(failure);
  EXPECT_EQ(none, "\n设备标签:" + ui::Device::current().machine() + "\n系统版本:iOS" +
                      ui::Device::current().systemVersion + "\n应用版本:" +
                      app().ctx().settings().get("bundle_version") +
                      "\n课程名称:(null)\n当前页面:(null)\n错误详情:std::runtime_error\nboom\n0 frame a\n1 frame b");

  auto course = std::make_shared<Course>();
  course->courseName = "依法行政概论";
  hub().currentCourse = course;
  auto screen = std::make_shared<CoursePage>();
  UtilManager::sharedManager().setCurrentViewController(screen);
  const std::string open = crashreport::buildReport(failure);
  EXPECT_NE(open.find("\n课程名称:依法行政概论\n"), std::string::npos);
  EXPECT_NE(open.find("\n当前页面:<" ), std::string::npos);
  EXPECT_NE(open.find("CoursePage: 0x"), std::string::npos) << open;
  EXPECT_FALSE(crashreport::currentCallStack().empty());
}

TEST_F(CrashReportTest, EachLaunchTurnsCellularUseOff) {
  auto& defaults = app().ctx().userDefaults();
  defaults.setBool("isEnable3G", true);
  defaults.synchronize();
  EXPECT_EXIT(
      {
        UtilManager::sharedManager().startCrashExceptionCatch();
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  base::UserDefaults reread(defaults.filePath());
  EXPECT_EQ(reread.getBool("isEnable3G"), false) << "written to disk at once";
}

TEST_F(CrashReportTest, AnUncaughtExceptionIsReportedBeforeTheProcessEnds) {
  EXPECT_EXIT(
      {
        UtilManager::sharedManager().startCrashExceptionCatch();
        std::thread([] { throw std::runtime_error("课程数据损坏"); }).join();
      },
      ::testing::KilledBySignal(SIGABRT), "");
  auto reports = server().requestsFor("exception!push");
  ASSERT_EQ(reports.size(), 1u) << "one report, although abort() raised SIGABRT after it";
  EXPECT_EQ(reports[0].method, "POST");
  EXPECT_EQ(reports[0].param("device"), "1");
  const std::string text = reports[0].param("exception");
  EXPECT_EQ(text.rfind("\n设备标签:", 0), 0u);
  EXPECT_NE(text.find("\n课程名称:(null)\n"), std::string::npos);
  auto details = text.find("\n错误详情:std::runtime_error\n课程数据损坏\n");
  ASSERT_NE(details, std::string::npos) << text;
  EXPECT_GT(text.size(), details + 40) << "the call stack follows the reason";
}

TEST_F(CrashReportTest, AFatalSignalIsReportedAndStillEndsTheProcess) {
  EXPECT_EXIT(
      {
        UtilManager::sharedManager().startCrashExceptionCatch();
        std::raise(SIGSEGV);
      },
      ::testing::KilledBySignal(SIGSEGV), "");
  auto reports = server().requestsFor("exception!push");
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].param("exception").find("\n错误详情:SIGSEGV\nSegmentation fault\n"), std::string::npos)
      << reports[0].param("exception");
}

// However the post goes, the catcher ends the process within seconds, the
// way the failure would have.
TEST_F(CrashReportTest, AReportThatCannotFinishNeverHoldsTheProcess) {
  struct Case {
    const char* name;
    sample::Control control;
    double postTimeout, watchdog;
    std::function<void()> crash;
    int signal;
  };
  auto segfault = [] { std::raise(SIGSEGV); };
  auto uncaught = [] { std::thread([] { throw std::runtime_error("课程数据损坏"); }).join(); };
  // A trickling answer keeps the post alive (bytes keep moving): only the
  // watchdog ends the wait. A silent server: the post's own time-out does.
  const std::vector<Case> cases = {
      {"trickling answer, fatal signal", {.bytesPerSecond = 1}, 10, 1, segfault, SIGSEGV},
      {"trickling answer, uncaught exception", {.bytesPerSecond = 1}, 10, 1, uncaught, SIGABRT},
      {"silent server, fatal signal", {.delaySeconds = 60}, 1, 60, segfault, SIGSEGV},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server().clearRequests();
    server().setControl("exception!push", c.control);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EXIT(
        {
          crashreport::setLimits(c.postTimeout, c.watchdog);
          UtilManager::sharedManager().startCrashExceptionCatch();
          c.crash();
        },
        ::testing::KilledBySignal(c.signal), "");
    // The answer itself would take half a minute or more.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    EXPECT_EQ(server().requestsFor("exception!push").size(), 1u) << "the report went out all the same";
  }
}

}  // namespace
