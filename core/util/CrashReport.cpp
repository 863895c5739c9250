#include "core/util/CrashReport.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <typeinfo>

#include "core/model/Course.h"
#include "core/net/DataManager.h"
#include "core/net/HttpManager.h"
#include "core/net/PostModel.h"
#include "core/util/UtilManager.h"
#include "platform/base/AppContext.h"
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

void reportOnce(const Failure& failure) {
  if (reported.exchange(true)) return;
  if (!base::AppContext::currentIfAny()) return;
  send(failure);
}

[[noreturn]] void onTerminate() {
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
  if (previousTerminate) previousTerminate();
  std::abort();
}

void onSignal(int signal) {
  // Best effort: the report needs the heap and the network, which a fatal
  // signal may have left unusable; the signal is raised again afterwards
  // either way (the handler was installed to run once).
  Failure failure;
  failure.name = sigabbrev_np(signal) ? std::string("SIG") + sigabbrev_np(signal) : std::to_string(signal);
  failure.reason = strsignal(signal);
  failure.callStack = currentCallStack();
  reportOnce(failure);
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

void send(const Failure& failure) {
  PostModel model;
  model.urlStr = base::AppContext::current().settings().baseUrl() + "/device/exception!push.do";
  model.params["exception"] = buildReport(failure);
  model.params["device"] = "1";
  HttpManager::sharedManager().doPostJsonSync(model);
}

}  // namespace crashreport

void UtilManager::startCrashExceptionCatch() {
  auto& defaults = context_.userDefaults();
  defaults.setBool("isEnable3G", false);
  defaults.synchronize();

  static std::once_flag installed;
  std::call_once(installed, [] {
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
