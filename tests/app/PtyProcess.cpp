/*
 * Runs a program under a pseudo-terminal so tests can type keys into it and collect what it
 * prints. The constructor forks the child with a 50-row, 120-column window and TERM set to xterm.
 * type writes to the master side, and readSome, waitForOutput and wait append what arrives to
 * out_. wait reaps the child and drains leftover output, and the destructor kills and reaps any
 * child still recorded.
 */
#include "tests/app/PtyProcess.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

extern char** environ;

namespace apptest {

namespace {
using Clock = std::chrono::steady_clock;
}

PtyProcess::PtyProcess(const std::vector<std::string>& args) {
  if (args.empty()) return;
  // Everything the child needs is made before it exists: between fork and
  // exec it only calls what is safe there.
  std::vector<std::string> arguments(args), variables;
  for (char** e = environ; *e; ++e) {
    // Inherited TERM entries are dropped so the one appended below is the only one.
    if (std::strncmp(*e, "TERM=", 5) != 0) variables.emplace_back(*e);
  }
  variables.emplace_back("TERM=xterm");
  std::vector<char*> argv, envp;
  for (auto& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& v : variables) envp.push_back(v.data());
  envp.push_back(nullptr);
  struct winsize size {};
  size.ws_row = 50;
  size.ws_col = 120;
  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
  // execve takes argv[0] as a path with no PATH search; if it fails, the child exits with 127,
  // which wait then reports as the exit code.
  if (pid == 0) {
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  if (pid < 0) return;
  pid_ = pid;
  master_ = master;
}

PtyProcess::~PtyProcess() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) ::close(master_);
}

void PtyProcess::type(const std::string& keys) {
  size_t done = 0;
  while (master_ >= 0 && done < keys.size()) {
    const ssize_t n = ::write(master_, keys.data() + done, keys.size() - done);
    // Interrupted writes are retried; a zero or failed write stops the loop and leaves the rest of
    // keys unsent.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
}

// Returns 1 when bytes were appended, 0 on timeout or interruption, and -1 once the terminal is
// closed or fails.
int PtyProcess::readSome(double seconds) {
  if (master_ < 0) return -1;
  struct pollfd fd {master_, POLLIN, 0};
  // Seconds become truncated milliseconds: 0.05 gives 50, and 0 polls without waiting.
  const int ready = ::poll(&fd, 1, static_cast<int>(seconds * 1000));
  if (ready < 0) return errno == EINTR ? 0 : -1;
  if (ready == 0) return 0;
  char buffer[4096];
  const ssize_t n = ::read(master_, buffer, sizeof buffer);
  if (n > 0) {
    out_.append(buffer, static_cast<size_t>(n));
    return 1;
  }
  if (n < 0 && errno == EINTR) return 0;
  // EIO: the program's side of the terminal is closed.
  return -1;
}

bool PtyProcess::waitForOutput(const std::string& text, double seconds) {
  const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
  while (out_.find(text) == std::string::npos) {
    if (Clock::now() >= deadline) return false;
    // When output has ended, one last search decides, since the final read may have brought the
    // text.
    if (readSome(0.1) < 0) return out_.find(text) != std::string::npos;
  }
  return true;
}

int PtyProcess::wait(double seconds) {
  if (pid_ <= 0) return -1;
  const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
  int status = 0;
  while (true) {
    readSome(0.05);  // a program blocked on a full terminal would never end
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) break;
    if (done < 0 && errno != EINTR) return -1;
    if (Clock::now() >= deadline) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      pid_ = -1;
      return -1;
    }
  }
  pid_ = -1;
  // After reaping, ready output is read without waiting until none is left, so text printed just
  // before exit is kept.
  while (readSome(0) > 0) {
  }
  // Death by a signal gives -1, the same value as a timeout or failure.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace apptest
