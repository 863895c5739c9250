#include "core/util/CrashReport.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <typeinfo>

#include "core/model/Course.h"
#include "core/net/DataManager.h"
#include "core/net/HttpManager.h"
#include "core/net/PostModel.h"
#include "core/util/UtilManager.h"
#include "platform/base/AppContext.h"
#include "platform/base/Log.h"
#include "platform/base/Strings.h"
#include "platform/base/UserDefaults.h"
#include "platform/ui/Device.h"
#include "platform/ui/ViewController.h"

namespace crashreport {

namespace {

std::string demangle(const char* name) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> text(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
  return status == 0 && text ? std::string(text.get()) : std::string(name);
}

// One report per process, whichever catcher sees the failure first (an
// uncaught exception ends in abort(), which raises SIGABRT as well).
std::atomic<bool> reported{false};
std::terminate_handler previousTerminate = nullptr;

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kMaxFrames = 128;

std::atomic<double> postTimeout{kPostTimeout};
std::atomic<double> watchdogSeconds{kWatchdogSeconds};

// What the signal handler leaves for the reporter thread. The handler only
// stores, posts semaphores and sleeps: everything else (the heap, locks,
// the network) happens on the reporter thread.
std::atomic<int> failedSignal{0};
void* signalFrames[kMaxFrames];
std::atomic<int> signalFrameCount{0};
std::atomic<bool> reportDone{false};

sem_t watchdogArm;
sem_t reporterWake;

void waitFor(sem_t& semaphore) {
  while (::sem_wait(&semaphore) != 0) {
  }
}

// The fatal signals are left to the threads that may fail: a signal sent to
// the whole process then never lands on the reporter or the watchdog.
void blockFatalSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kFatalSignals) sigaddset(&set, signal);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

// Sleeps from the moment a failure was caught, then ends the process as
// the failure would have (its signal, default action), whatever the report
// is doing by then.
void watchdog() {
  blockFatalSignals();
  waitFor(watchdogArm);
  std::this_thread::sleep_for(std::chrono::duration<double>(watchdogSeconds.load()));
  const int signal = failedSignal.load() != 0 ? failedSignal.load() : SIGABRT;
  ::signal(signal, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(signal);
  std::_Exit(128 + signal);
}

void armWatchdog(int signal) {
  failedSignal = signal;
  ::sem_post(&watchdogArm);
}

void reportOnce(const Failure& failure) {
  if (!base::AppContext::currentIfAny()) return;
  send(failure);
}

// Builds and posts the report of a fatal signal for the handler.
void reporter() {
  blockFatalSignals();
  waitFor(reporterWake);
  const int signal = failedSignal.load();
  Failure failure;
  failure.name = sigabbrev_np(signal) ? std::string("SIG") + sigabbrev_np(signal) : std::to_string(signal);
  failure.reason = strsignal(signal);
  const int count = signalFrameCount.load();
  if (char** symbols = ::backtrace_symbols(signalFrames, count)) {
    for (int i = 0; i < count; ++i) failure.callStack.emplace_back(symbols[i]);
    std::free(symbols);
  }
  reportOnce(failure);
  reportDone = true;
}

[[noreturn]] void onTerminate() {
  if (!reported.exchange(true)) {
    armWatchdog(SIGABRT);
    Failure failure;
    if (std::exception_ptr current = std::current_exception()) {
      try {
        std::rethrow_exception(current);
      } catch (const std::exception& e) {
        failure.name = demangle(typeid(e).name());
        failure.reason = e.what();
      } catch (...) {
        const std::type_info* type = abi::__cxa_current_exception_type();
        failure.name = type ? demangle(type->name()) : "unknown exception";
        failure.reason = "(null)";
      }
    } else {
      failure.name = "std::terminate";
      failure.reason = "terminate called without an active exception";
    }
    failure.callStack = currentCallStack();
    reportOnce(failure);
  }
  if (previousTerminate) previousTerminate();
  std::abort();
}

void onSignal(int signal) {
  // Installed to run once (SA_RESETHAND): raising the signal again ends the
  // process with its default action.
  if (reported.exchange(true)) {
    ::raise(signal);
    return;
  }
  armWatchdog(signal);
  signalFrameCount = ::backtrace(signalFrames, kMaxFrames);
  ::sem_post(&reporterWake);
  // The reporter posts the report; the watchdog ends the process should it
  // never finish.
  while (!reportDone.load()) {
    struct timespec pause {
      0, 10 * 1000 * 1000
    };
    ::nanosleep(&pause, nullptr);
  }
  ::raise(signal);
}

std::string describe(const ui::ViewController* screen) {
  if (!screen) return "(null)";
  return base::strings::format("<%s: %p>", demangle(typeid(*screen).name()).c_str(),
                               static_cast<const void*>(screen));
}

}  // namespace

std::vector<std::string> currentCallStack() {
  void* frames[128];
  int count = ::backtrace(frames, 128);
  std::vector<std::string> lines;
  char** symbols = ::backtrace_symbols(frames, count);
  if (!symbols) return lines;
  for (int i = 0; i < count; ++i) lines.emplace_back(symbols[i]);
  std::free(symbols);
  return lines;
}

std::string buildReport(const Failure& failure) {
  auto& context = base::AppContext::current();
  const std::string version = context.settings().get(base::Settings::kBundleVersion, "(null)");
  std::shared_ptr<Course> course = DataManager::sharedManager().currentCourse;
  std::shared_ptr<ui::ViewController> screen = UtilManager::sharedManager().currentViewController();
  std::string stack;
  for (size_t i = 0; i < failure.callStack.size(); ++i) {
    if (i) stack += "\n";
    stack += failure.callStack[i];
  }
  return base::strings::formatAt("\n设备标签:%@\n系统版本:iOS%@\n应用版本:%@\n课程名称:%@\n当前页面:%@\n错误详情:%@\n%@\n%@",
                                 {ui::Device::current().machine(), ui::Device::current().systemVersion, version,
                                  course ? course->courseName : std::string("(null)"), describe(screen.get()),
                                  failure.name, failure.reason, stack});
}

void setLimits(double reportTimeout, double watchdog) {
  postTimeout = reportTimeout;
  watchdogSeconds = watchdog;
}

void send(const Failure& failure) {
  PostModel model;
  model.urlStr = base::AppContext::current().settings().baseUrl() + "/device/exception!push.do";
  model.params["exception"] = buildReport(failure);
  model.params["device"] = "1";
  HttpManager::sharedManager().doPostJsonSync(model, postTimeout.load());
}

}  // namespace crashreport

void UtilManager::startCrashExceptionCatch() {
  auto& defaults = context_.userDefaults();
  defaults.setBool("isEnable3G", false);
  defaults.synchronize();

  static std::once_flag installed;
  std::call_once(installed, [] {
    // The helpers exist before anything can fail: a crashing thread only
    // wakes them. backtrace() loads what it needs on its first call, which
    // must not happen inside a signal handler.
    void* warmUp[1];
    ::backtrace(warmUp, 1);
    ::sem_init(&crashreport::watchdogArm, 0, 0);
    ::sem_init(&crashreport::reporterWake, 0, 0);
    try {
      std::thread(crashreport::watchdog).detach();
      std::thread(crashreport::reporter).detach();
    } catch (const std::system_error& e) {
      base::log::format("crash catcher not installed: %s", e.what());
      return;
    }
    crashreport::previousTerminate = std::set_terminate(crashreport::onTerminate);
    // The report may be sent while the stack itself overflowed.
    static char alternate[64 * 1024];
    stack_t stack{};
    stack.ss_sp = alternate;
    stack.ss_size = sizeof alternate;
    ::sigaltstack(&stack, nullptr);
    struct sigaction action {};
    action.sa_handler = crashreport::onSignal;
    action.sa_flags = SA_RESETHAND | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signal : crashreport::kFatalSignals) ::sigaction(signal, &action, nullptr);
  });
}
