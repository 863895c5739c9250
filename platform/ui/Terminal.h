#pragma once
// The terminal presentation: a person (or a script) drives the application
// with text commands and reads the screen description, printed after each
// change. The client's main() runs it; tests run it on their own screens.
//
//   ui::Terminal terminal(std::cout);
//   terminal.setNetwork = [](const std::string& state, std::string& error) { ... };
//   terminal.runScript(file);        // or runInteractive(std::cin)
//
// Commands (see helpText()): tap, type, back, alert, tab, scroll, pull, pick,
// network, background, foreground, wait, screen, help, quit.

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace ui {

class Automation;

class Terminal {
 public:
  explicit Terminal(std::ostream& out);
  ~Terminal();

  // Sets the network state ("wifi", "cellular", "none"); false with an
  // error text when it cannot. Unset: the command answers that it cannot.
  std::function<bool(const std::string& state, std::string& error)> setNetwork;
  // Echo each command before its output ("> tap 登录").
  bool echo = true;

  // Runs one command line. False when the line asks to quit.
  bool execute(const std::string& line);
  // Prints the screen description when it changed since it was last printed
  // (or always).
  void showScreen(bool always = false);
  // Runs the lines in order until quit or the end; answers how many
  // commands failed.
  int runScript(std::istream& in);
  // Reads lines on a thread of its own and runs them on the main run loop,
  // printing changes as they happen, until quit or the end of the input.
  void runInteractive(std::istream& in);

  int failures() const { return failures_; }
  static std::string helpText();
  // Splits a command line into words; "double quotes" keep spaces, \" and \\ escape.
  static std::vector<std::string> split(const std::string& line);

 private:
  bool run(const std::vector<std::string>& words, std::string& error);
  void settle();
  std::ostream& out_;
  std::string lastScreen_;
  bool printedOnce_ = false;
  int failures_ = 0;
};

}  // namespace ui
