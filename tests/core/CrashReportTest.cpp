// The crash report: its text, and the catcher, which posts it before the
// process ends as it would have. The catcher is installed only in a child
// process (this test program run again with CrashReportChild chosen),
// never in the test process itself: the child runs on the test's home and
// reports to the test's server.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>

#include "core/model/Course.h"
#include "core/util/CrashReport.h"
#include "core/util/UtilManager.h"
#include "platform/base/Files.h"
#include "platform/base/UserDefaults.h"
#include "platform/ui/Device.h"
#include "platform/ui/ViewController.h"
#include "tests/core/HubTestSupport.h"
#include "tests/support/ChildProcess.h"

namespace {

using hubtest::HubTest;

// What the child is told: where its home and server are, how to fail
// ("exit": end normally once the catcher is in place; "exception": an
// uncaught exception on a thread; "signal": SIGSEGV), and the post's and
// the watchdog's limits in seconds.
constexpr const char* kHomeVariable = "ORVANE_CRASH_CHILD_HOME";
constexpr const char* kUrlVariable = "ORVANE_CRASH_CHILD_URL";
constexpr const char* kFailureVariable = "ORVANE_CRASH_CHILD_FAILURE";
constexpr const char* kLimitsVariable = "ORVANE_CRASH_CHILD_LIMITS";

void throwOnAThread() {
  std::thread([] { throw std::runtime_error("课程数据损坏"); }).join();
}

TEST(CrashReportChild, InstallsTheCatcherAndFailsAsTold) {
  const char* home = std::getenv(kHomeVariable);
  const char* url = std::getenv(kUrlVariable);
  const char* failure = std::getenv(kFailureVariable);
  if (!home || !url || !failure) GTEST_SKIP() << "run by CrashReportTest only";
  auto context = testsupport::bareContext(home);
  context->settings().set(base::Settings::kBaseUrl, url);
  if (const char* limits = std::getenv(kLimitsVariable)) {
    char* rest = nullptr;
    const double post = std::strtod(limits, &rest);
    crashreport::setLimits(post, std::strtod(rest, nullptr));
  }
  UtilManager::sharedManager().startCrashExceptionCatch();
  const std::string how = failure;
  if (how == "exit") std::_Exit(0);
  if (how == "exception") throwOnAThread();
  if (how == "signal") std::raise(SIGSEGV);
  ADD_FAILURE() << "still running after " << how;
}

class CrashReportTest : public HubTest {
 protected:
  // Runs the child on this test's home and server until it ends (a minute
  // at most; the catcher's own limits are far shorter).
  std::unique_ptr<testsupport::ChildProcess> runChild(const std::string& failure, const std::string& limits = "") {
    std::vector<std::string> environment = {std::string(kHomeVariable) + "=" + app().home(),
                                            std::string(kUrlVariable) + "=" + app().baseUrl(),
                                            std::string(kFailureVariable) + "=" + failure};
    if (!limits.empty()) environment.push_back(std::string(kLimitsVariable) + "=" + limits);
    auto child = std::make_unique<testsupport::ChildProcess>(
        std::vector<std::string>{base::files::executablePath(), "--gtest_filter=CrashReportChild.*"}, environment);
    EXPECT_TRUE(child->started());
    if (!child->waitFor(60)) {
      ADD_FAILURE() << "the child still runs after a minute:\n" << child->output();
      child->kill();
    }
    return child;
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
  auto child = runChild("exit");
  EXPECT_EQ(child->exitCode(), 0) << child->describe() << "\n" << child->output();
  base::UserDefaults reread(defaults.filePath());
  EXPECT_EQ(reread.getBool("isEnable3G"), false) << "written to disk at once";
}

TEST_F(CrashReportTest, AnUncaughtExceptionIsReportedBeforeTheProcessEnds) {
  auto child = runChild("exception");
  EXPECT_TRUE(child->killedBy(SIGABRT)) << child->describe() << "\n" << child->output();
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
  auto child = runChild("signal");
  EXPECT_TRUE(child->killedBy(SIGSEGV)) << child->describe() << "\n" << child->output();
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
    const char* limits;  // the post's time-out and the watchdog's, in seconds
    const char* failure;
    int signal;
  };
  // A trickling answer keeps the post alive (bytes keep moving): only the
  // watchdog ends the wait. A silent server: the post's own time-out does.
  const std::vector<Case> cases = {
      {"trickling answer, fatal signal", {.bytesPerSecond = 1}, "10 1", "signal", SIGSEGV},
      {"trickling answer, uncaught exception", {.bytesPerSecond = 1}, "10 1", "exception", SIGABRT},
      {"silent server, fatal signal", {.delaySeconds = 60}, "1 60", "signal", SIGSEGV},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server().clearRequests();
    server().setControl("exception!push", c.control);
    const auto started = std::chrono::steady_clock::now();
    auto child = runChild(c.failure, c.limits);
    EXPECT_TRUE(child->killedBy(c.signal)) << child->describe() << "\n" << child->output();
    // The answer itself would take half a minute or more.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    EXPECT_EQ(server().requestsFor("exception!push").size(), 1u) << "the report went out all the same";
  }
}

}  // namespace
