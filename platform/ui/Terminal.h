#pragma once
// The terminal presentation: a person (or a script) drives the application
// with text commands and reads the screen description, printed after each
// change. The client's main() runs it; tests run it on their own screens.
//
//   ui::Terminal terminal(std::cout);
//   terminal.runScript(file);        // or runInteractive(std::cin)
//
// Commands live in one table (commands()): each row has its name, how it is
// written, its help lines and the code that runs it. The standard rows are
// in TerminalCommands.cpp; a new command is one more row there, or
// addCommand() for a command only one program knows:
//
//   terminal.addCommand({"hello", "hello [NAME]", "greet someone",
//                        [](ui::Terminal& t, const ui::Terminal::Words& w, std::string& error) {
//                          t.print("hello " + ui::Terminal::joined(w, 1) + "\n");
//                          return true;
//                        }});

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace ui {

class Automation;

class Terminal {
 public:
  using Words = std::vector<std::string>;

  // One command. `run` answers false, with an error text, when nothing took
  // place; words[0] is the command's name.
  struct Command {
    std::string name;
    std::string usage;    // how it is written: "tap TARGET"
    std::string summary;  // what it does; "\n" starts another help line
    std::function<bool(Terminal& terminal, const Words& words, std::string& error)> run;
    // Print the screen after the command when it changed.
    bool showsScreen = true;
  };

  explicit Terminal(std::ostream& out);
  ~Terminal();

  // The commands every terminal knows (TerminalCommands.cpp).
  static std::vector<Command> standardCommands();
  // Adds a command; one with the same name is replaced.
  void addCommand(Command command);
  const std::vector<Command>& commands() const { return commands_; }
  const Command* command(const std::string& name) const;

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
  // The rules of targets and the table of commands.
  std::string helpText() const;
  // The help of the standard commands (for --help before any terminal runs).
  static std::string standardHelpText();

  // --- for the commands
  // Writes text to the output.
  void print(const std::string& text);
  // Lets the run loop run until nothing moves on screen.
  void settle();
  // Lets `seconds` of clock time pass, printing what changes.
  void waitFor(double seconds);
  // The words from `from` on, joined by spaces.
  static std::string joined(const Words& words, size_t from);

  // Splits a command line into words; "double quotes" keep spaces, \" and \\ escape.
  static std::vector<std::string> split(const std::string& line);

 private:
  static std::string helpFor(const std::vector<Command>& commands);
  std::ostream& out_;
  std::vector<Command> commands_;
  std::string lastScreen_;
  bool printedOnce_ = false;
  int failures_ = 0;
};

}  // namespace ui
