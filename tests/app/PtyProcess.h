#pragma once
// A program run at a terminal of its own (a pseudo-terminal), as a person
// runs it in a terminal window: keys typed (arrow keys, Tab, Ctrl-D as the
// bytes a terminal sends), everything the terminal shows read back raw
// (escape sequences kept), how it ended.
//
//   PtyProcess p({binary, "--home", home});
//   ASSERT_TRUE(p.waitForOutput("orvane> "));
//   p.type("scr\t\r");
//   p.type("\x04");                  // Ctrl-D
//   int status = p.wait();           // -1 when it had to be killed
//
// Waiting is on the real clock (the program runs on it), bounded by a
// generous time-out.

#include <sys/types.h>

#include <string>
#include <vector>

namespace apptest {

class PtyProcess {
 public:
  // `args[0]` is the program's path; TERM is set to xterm.
  explicit PtyProcess(const std::vector<std::string>& args);
  ~PtyProcess();
  PtyProcess(const PtyProcess&) = delete;
  PtyProcess& operator=(const PtyProcess&) = delete;

  bool started() const { return pid_ > 0; }
  void type(const std::string& keys);
  // Reads until what the terminal showed holds `text` (true), the program
  // ends without showing it, or the time-out passes.
  bool waitForOutput(const std::string& text, double seconds = 30);
  // Its exit status, or -1 when it did not end within `seconds` (it is then
  // killed) or a signal ended it.
  int wait(double seconds = 60);
  const std::string& out() const { return out_; }

 private:
  // Reads what is there within `seconds`: 1 when it read something, 0 when
  // nothing came, -1 once the terminal closed.
  int readSome(double seconds);
  pid_t pid_ = -1;
  int master_ = -1;
  std::string out_;
};

}  // namespace apptest
