#pragma once
// A program run as a person runs it from a shell: arguments, standard input
// from a pipe (written as the test goes, or all at once), standard output
// and standard error read apart, signals, the exit status.
//
//   ChildProcess p({binary, "--home", home});
//   p.write("wait 30\n");
//   ASSERT_TRUE(p.waitForOutput("> wait 30"));
//   p.signal(SIGINT);
//   p.closeInput();
//   int status = p.wait();       // -1 when it had to be killed
//
// Waiting is on the real clock (the program runs on it), bounded by a
// generous time-out, never a fixed sleep.

#include <sys/types.h>

#include <string>
#include <vector>

namespace apptest {

class ChildProcess {
 public:
  // Starts the program (args[0] is its path); `env` entries "NAME=value" are
  // added to this process's environment.
  explicit ChildProcess(const std::vector<std::string>& args, const std::vector<std::string>& env = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  void write(const std::string& text);
  void closeInput();
  void signal(int number);
  // Reads until standard output holds `text` (true) or the time-out passes.
  bool waitForOutput(const std::string& text, double seconds = 30);
  // Reads until the program ends; its exit status, or -1 when it did not end
  // within `seconds` (it is then killed) or died of a signal.
  int wait(double seconds = 60);

  const std::string& out() const { return out_; }
  const std::string& err() const { return err_; }

  // Runs the program with `input` on standard input and waits for it.
  struct Result {
    int status = -1;
    std::string out, err;
  };
  static Result run(const std::vector<std::string>& args, const std::string& input = "",
                    const std::vector<std::string>& env = {});

 private:
  // Reads what is there within `seconds`; false once both outputs closed.
  bool readSome(double seconds);
  pid_t pid_ = -1;
  int in_ = -1, outFd_ = -1, errFd_ = -1;
  std::string out_, err_;
  int status_ = -1;
  bool ended_ = false;
};

// The built client and sample server: ORVANE_BINARY when set, else beside
// this test program's folder (<build>/orvane and
// <build>/tools/sample-server/orvane-sample-server).
std::string clientBinary();
std::string serverBinary();

}  // namespace apptest
