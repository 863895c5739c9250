#pragma once
// A program run as a child process of a test, as a person runs it from a
// shell: the arguments given, this process's environment with the variables
// given added (or replaced), standard input from a pipe (written as the test
// goes, or all at once), standard output and error kept apart in files the
// test reads while the child runs or afterwards, signals, how it ended.
//
//   testsupport::ChildProcess p({binary, "--home", home});
//   p.write("wait 30\n");
//   ASSERT_TRUE(p.waitForOutput("> wait 30"));
//   p.signal(SIGINT);
//   p.closeInput();
//   int status = p.wait();       // -1 when it had to be killed
//
// A test that needs a process to crash or be killed runs this test program
// again (base::files::executablePath()) with only its child test chosen,
// which skips unless its variables are set:
//
//   testsupport::ChildProcess child({base::files::executablePath(), "--gtest_filter=CrashChild.*"},
//                                   {"ORVANE_CRASH_CHILD=signal"});
//   ASSERT_TRUE(child.waitFor(30)) << child.output();
//   EXPECT_TRUE(child.killedBy(SIGSEGV)) << child.describe();
//
// The child is started with posix_spawn, never with a fork that goes on
// running this process's code: a forked copy of a process with threads can
// hold a lock another thread owned at the fork (a sanitizer's allocator lock
// among them) and hang. Its output goes to files, so a child that writes a
// lot never blocks on a pipe nobody reads. Waiting is on the real clock (the
// child runs on it), bounded by a generous time-out, never a fixed sleep. A
// child still running when the object goes is killed.

#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/support/TestApp.h"

namespace testsupport {

class ChildProcess {
 public:
  // `args[0]` is the program: a path, or a name looked up in PATH.
  // `environment` holds "NAME=value" entries that replace or add to this
  // process's own.
  explicit ChildProcess(const std::vector<std::string>& args, const std::vector<std::string>& environment = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  void write(const std::string& text);
  void closeInput();
  // Sends a signal; the child is reaped by a later wait.
  void signal(int number);
  // Kills the child and reaps it.
  void kill();

  // Waits until standard output holds `text` (true), the child ends without
  // writing it, or the time-out passes.
  bool waitForOutput(const std::string& text, double seconds = 30);
  // Waits up to `seconds` for the child to end; true once it has (at once
  // when it already had).
  bool waitFor(double seconds);
  // Waits for the child to end; its exit status, or -1 when it did not end
  // within `seconds` (it is then killed) or a signal ended it.
  int wait(double seconds = 60);

  bool ended() const { return ended_; }
  // The exit status once it exited, -1 while it runs or when a signal
  // ended it.
  int exitCode() const;
  bool killedBy(int number) const;
  // How it ended, for failure messages: "exited with 0", "killed by
  // signal 11 (Segmentation fault)", "still running", "not started".
  std::string describe() const;

  // What it wrote so far: standard output, standard error, and both (for
  // failure messages).
  const std::string& out() const;
  const std::string& err() const;
  std::string output() const { return out() + err(); }

  // Runs the program with `input` on standard input and waits for it.
  struct Result {
    int status = -1;
    std::string out, err;
  };
  static Result run(const std::vector<std::string>& args, const std::string& input = "",
                    const std::vector<std::string>& environment = {});
  // Whether strace can trace a child here (a container may forbid it).
  static bool canTrace();
  // This test program run again under strace with `straceOptions`, running
  // only the tests `filter` names, with `environment` added. A sanitizer's
  // leak check cannot run in a traced process: the child leaves it out.
  static Result runTraced(const std::vector<std::string>& straceOptions, const std::string& filter,
                          std::vector<std::string> environment);

 private:
  TempDir dir_;
  std::string outPath_, errPath_;
  mutable std::string out_, err_;
  pid_t pid_ = -1;
  int in_ = -1;
  bool ended_ = false;
  int status_ = 0;
};

}  // namespace testsupport
