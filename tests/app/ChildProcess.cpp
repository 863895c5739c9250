#include "tests/app/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "platform/base/Files.h"

namespace apptest {

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::string buildFolder() {
  // <build>/tests/test_app
  return base::files::parentPath(base::files::parentPath(base::files::executablePath()));
}

}  // namespace

std::string clientBinary() {
  if (const char* env = std::getenv("ORVANE_BINARY"); env && *env) return env;
  return base::files::join(buildFolder(), "orvane");
}

std::string serverBinary() { return base::files::join(buildFolder(), "tools/sample-server/orvane-sample-server"); }

ChildProcess::ChildProcess(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  in_ = in[1];
  outFd_ = out[0];
  errFd_ = err[0];
  // A program that stops reading must not stop the test on SIGPIPE.
  ::signal(SIGPIPE, SIG_IGN);
}

ChildProcess::~ChildProcess() {
  if (!ended_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  for (int fd : {in_, outFd_, errFd_}) {
    if (fd >= 0) close(fd);
  }
}

void ChildProcess::write(const std::string& text) {
  size_t done = 0;
  while (in_ >= 0 && done < text.size()) {
    ssize_t n = ::write(in_, text.data() + done, text.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
}

void ChildProcess::closeInput() {
  if (in_ >= 0) close(in_);
  in_ = -1;
}

void ChildProcess::signal(int number) {
  if (pid_ > 0 && !ended_) kill(pid_, number);
}

bool ChildProcess::readSome(double seconds) {
  pollfd fds[2] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
  int open = (outFd_ >= 0) + (errFd_ >= 0);
  if (open == 0) return false;
  if (poll(fds, 2, static_cast<int>(seconds * 1000)) <= 0) return true;
  char buf[8192];
  for (int i = 0; i < 2; ++i) {
    if (fds[i].fd < 0 || !fds[i].revents) continue;
    ssize_t n = read(fds[i].fd, buf, sizeof buf);
    if (n > 0) {
      (i == 0 ? out_ : err_).append(buf, static_cast<size_t>(n));
    } else {
      close(fds[i].fd);
      (i == 0 ? outFd_ : errFd_) = -1;
    }
  }
  return true;
}

bool ChildProcess::waitForOutput(const std::string& text, double seconds) {
  auto start = Clock::now();
  while (out_.find(text) == std::string::npos) {
    if (secondsSince(start) > seconds || !readSome(0.1)) return out_.find(text) != std::string::npos;
  }
  return true;
}

int ChildProcess::wait(double seconds) {
  if (ended_) return status_;
  auto start = Clock::now();
  while (readSome(0.1)) {
    if (secondsSince(start) > seconds) break;
  }
  int status = 0;
  while (waitpid(pid_, &status, WNOHANG) == 0) {
    if (secondsSince(start) > seconds) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      ended_ = true;
      return status_ = -1;
    }
    readSome(0.05);
  }
  ended_ = true;
  return status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

ChildProcess::Result ChildProcess::run(const std::vector<std::string>& args, const std::string& input,
                                       const std::vector<std::string>& env) {
  ChildProcess p(args, env);
  p.write(input);
  p.closeInput();
  Result r;
  r.status = p.wait();
  r.out = p.out();
  r.err = p.err();
  return r;
}

}  // namespace apptest
