#pragma once
// The crash report: where the client was when it died. Built from the
// device, the system and client versions, the open course, the screen shown
// and the error with its call stack, and posted synchronously (the process
// ends right after) as the form fields "exception" (the report) and
// "device" ("1") to "%@/device/exception!push.do".
//
// UtilManager::startCrashExceptionCatch installs the catcher; the functions
// here are what it runs, open for tests.
//
// The catcher can never hold the process: from the moment a failure is
// caught a watchdog thread ends the process within kWatchdogSeconds, as the
// failure would have (its signal), whatever the report is doing. A fatal
// signal's handler itself only stores the signal and the raw call stack,
// wakes a reporter thread (made at installation) and waits for it; the
// report is built and posted there. The post gives up after kPostTimeout
// seconds without an answer byte, so a report to a server that answers goes
// out before the process ends.

#include <string>
#include <vector>

namespace crashreport {

// An uncaught exception or a fatal signal.
struct Failure {
  std::string name;                    // the exception's type, or the signal ("SIGSEGV")
  std::string reason;                  // what() of the exception, or the signal's description
  std::vector<std::string> callStack;  // one symbol line per frame
};

// The report text:
// "\n设备标签:%@\n系统版本:iOS%@\n应用版本:%@\n课程名称:%@\n当前页面:%@\n错误详情:%@\n%@\n%@"
// filled with the machine identifier, the system version, the client's
// version (setting "bundle_version"), the open course's name, the screen
// shown last ("<ClassName: 0x...>"), the failure's name, its reason and its
// call stack joined by line feeds. Absent values print "(null)".
std::string buildReport(const Failure& failure);

// Builds the report and posts it synchronously; the answer is ignored.
void send(const Failure& failure);

inline constexpr double kPostTimeout = 10.0;
inline constexpr double kWatchdogSeconds = 12.0;
// Tests: other limits for the post's time-out and the watchdog (seconds).
void setLimits(double postTimeout, double watchdogSeconds);

// The call stack of the calling thread, one symbol line per frame.
std::vector<std::string> currentCallStack();

}  // namespace crashreport
