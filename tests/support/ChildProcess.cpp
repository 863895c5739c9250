/*
 * Runs a test's child program through posix_spawnp, with a pipe for standard input and two files
 * in a temporary directory for its output and error, and tracks it by pid until it is reaped. The
 * constructor builds argv and envp, spawns the child and keeps only the pipe's write end, which
 * write and closeInput feed. waitFor polls waitpid without blocking and records status_ and
 * ended_, which exitCode, killedBy and describe read. kill and the destructor reap a child that is
 * still running. out and err reread their files on each call, so they show what the child has
 * written so far.
 */
#include "tests/support/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/base/Files.h"

extern char** environ;

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;

// The part before the first '='. An entry with no '=' yields the whole string, because find
// returns npos and substr then takes everything.
std::string nameOf(const std::string& variable) { return variable.substr(0, variable.find('=')); }

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& args, const std::vector<std::string>& environment)
    : outPath_(dir_.path() + "/out"), errPath_(dir_.path() + "/err") {
  // With no program or no temporary directory the object stays unstarted: pid_ stays -1, so
  // waitFor returns false and wait returns -1.
  if (args.empty() || dir_.path().empty()) return;
  // Everything the child needs is made here, before it exists.
  std::vector<std::string> arguments(args), variables;
  for (char** e = environ; *e; ++e) {
    const std::string name = nameOf(*e);
    bool replaced = false;
    // An inherited variable is dropped when any given entry has the same name, so the given value
    // wins. For example, "PATH=/x" removes this process's PATH, and the entry appended below takes
    // its place.
    for (const auto& v : environment) replaced = replaced || nameOf(v) == name;
    if (!replaced) variables.emplace_back(*e);
  }
  variables.insert(variables.end(), environment.begin(), environment.end());
  std::vector<char*> argv, envp;
  // argv and envp point into arguments and variables, so those vectors must stay unchanged until
  // posix_spawnp returns.
  for (auto& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& v : variables) envp.push_back(v.data());
  envp.push_back(nullptr);

  // Close-on-exec: children other threads start meanwhile never hold the
  // input open.
  int in[2];
  if (::pipe2(in, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // In the child before exec, standard input becomes the pipe's read end. Output and error files
  // are created or truncated with owner-only permissions.
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  const int rc = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  if (rc != 0) {
    ::close(in[1]);
    return;
  }
  pid_ = pid;
  in_ = in[1];
  // A child that stops reading must not end the test with SIGPIPE.
  ::signal(SIGPIPE, SIG_IGN);
}

ChildProcess::~ChildProcess() {
  kill();
  closeInput();
}

void ChildProcess::write(const std::string& text) {
  size_t done = 0;
  // Partial writes are continued and EINTR is retried. Any other failure, or input already closed,
  // silently drops the rest of the text.
  while (in_ >= 0 && done < text.size()) {
    const ssize_t n = ::write(in_, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
}

void ChildProcess::closeInput() {
  if (in_ >= 0) ::close(in_);
  in_ = -1;
}

void ChildProcess::signal(int number) {
  if (started() && !ended_) ::kill(pid_, number);
}

void ChildProcess::kill() {
  if (!started() || ended_) return;
  ::kill(pid_, SIGKILL);
  // A blocking reap, retried on EINTR, so ended_ is set only after status_ is filled.
  while (::waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
  }
  ended_ = true;
}

bool ChildProcess::waitForOutput(const std::string& text, double seconds) {
  const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
  // The output is checked before the exit test, so text written just before the child exits still
  // counts.
  while (out().find(text) == std::string::npos) {
    // Once it has ended, what it wrote is all there is.
    if (waitFor(0)) return out().find(text) != std::string::npos;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

bool ChildProcess::waitFor(double seconds) {
  if (!started()) return false;
  // With seconds set to 0, as waitForOutput passes, waitpid runs once and the deadline has already
  // passed.
  const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
  while (!ended_) {
    const pid_t done = ::waitpid(pid_, &status_, WNOHANG);
    // A waitpid error other than EINTR also ends the loop, so it does not spin until the deadline.
    if (done == pid_ || (done < 0 && errno != EINTR)) {
      ended_ = true;
      break;
    }
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

int ChildProcess::wait(double seconds) {
  // A child still running at the time-out is killed and reaped here, so ended_ is true afterwards.
  if (!waitFor(seconds)) {
    kill();
    return -1;
  }
  return exitCode();
}

int ChildProcess::exitCode() const { return ended_ && WIFEXITED(status_) ? WEXITSTATUS(status_) : -1; }

bool ChildProcess::killedBy(int number) const { return ended_ && WIFSIGNALED(status_) && WTERMSIG(status_) == number; }

std::string ChildProcess::describe() const {
  if (!started()) return "not started";
  if (!ended_) return "still running";
  if (WIFEXITED(status_)) return "exited with " + std::to_string(WEXITSTATUS(status_));
  if (WIFSIGNALED(status_)) {
    const int number = WTERMSIG(status_);
    return "killed by signal " + std::to_string(number) + " (" + ::strsignal(number) + ")";
  }
  return "ended with status " + std::to_string(status_);
}

const std::string& ChildProcess::out() const {
  // Rereads the whole file into the mutable cache. A file that cannot be read gives an empty
  // string.
  out_ = base::files::readFile(outPath_).value_or("");
  return out_;
}

const std::string& ChildProcess::err() const {
  err_ = base::files::readFile(errPath_).value_or("");
  return err_;
}

ChildProcess::Result ChildProcess::run(const std::vector<std::string>& args, const std::string& input,
                                       const std::vector<std::string>& environment) {
  ChildProcess p(args, environment);
  p.write(input);
  p.closeInput();
  Result r;
  // Waits the default 60 seconds. All input is written before waiting begins.
  r.status = p.wait();
  r.out = p.out();
  r.err = p.err();
  return r;
}

// Traces `true` and discards the trace. A non-zero status, which includes a failed spawn, means
// tracing is unavailable.
bool ChildProcess::canTrace() { return run({"strace", "-o", "/dev/null", "true"}).status == 0; }

ChildProcess::Result ChildProcess::runTraced(const std::vector<std::string>& straceOptions, const std::string& filter,
                                             std::vector<std::string> environment) {
  std::vector<std::string> args{"strace"};
  args.insert(args.end(), straceOptions.begin(), straceOptions.end());
  args.push_back(base::files::executablePath());
  args.push_back("--gtest_filter=" + filter);
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  // Keeps any existing options and appends the leak setting after a colon. For example,
  // "halt_on_error=1" becomes "halt_on_error=1:detect_leaks=0", and this entry replaces the
  // inherited ASAN_OPTIONS in the child.
  environment.push_back(std::string("ASAN_OPTIONS=") + (sanitizer ? std::string(sanitizer) + ":" : "") +
                        "detect_leaks=0");
  return run(args, "", environment);
}

}  // namespace testsupport
