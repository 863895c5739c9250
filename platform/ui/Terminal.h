#pragma once
// The terminal presentation: a person (or a script) drives the application
// with text commands and reads the screen description, printed after each
// change. The client's main() runs it; tests run it on their own screens.
//
//   ui::Terminal terminal(std::cout);
//   terminal.runScript(file);        // a script, or
//   terminal.runInteractive(std::cin);  // a pipe, or
//   terminal.runEditor(editor);      // a person at a terminal (LineEditor)
//
// Commands run strictly one after another, in every way of running: before
// each, and after its action, the terminal lets the application settle
// (transitions, animations, the splash, a status overlay; at most
// kSettleLimit seconds; and the answers to what the screens on show asked
// for as they appeared and to what the commands set going, with the short
// steps those set going, at most the request time-out; and the pictures on
// show, at most pictureLimit once nothing else holds), and `wait` holds
// back the lines after it; a script or a pipe that runs to its end settles
// once more before it quits. A line "now COMMAND" waits only for
// transitions and animations, before its command and after it: a finger
// that does not wait for the answers. It changes its own line's wait only,
// whatever line follows it and whenever that line comes.
// What the application shows for a moment (a status overlay, an alert, a
// pop-up: Application::shownTexts) is printed the moment it shows, while a
// command settles or waits too: "(shown: overlay text "提交成功！")". A script or a pipe stops at its first
// failed command unless `keepGoing` is set; Ctrl-C (interrupt()) ends it
// whole. At a terminal every typed line runs, whatever failed before; one
// Ctrl-C ends one thing (the running command, else an entered line not yet
// started), and `quit` leaves after the lines typed before it (a wait it
// comes right behind, it ends). The screen is printed where a settle ends,
// never part-way through it, so the lines do not depend on when the
// answers land.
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

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/base/Origin.h"
#include "platform/ui/Automation.h"

namespace ui {

class LineEditor;
class ViewController;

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
    // True when the line carries a secret (text typed into a password
    // field): the echo masks it and the history does not keep it.
    std::function<bool(const Terminal& terminal, const Words& words)> isSecret = nullptr;
    // Words Tab offers after the name ("up", "down", ...), besides the
    // @names and texts on screen.
    std::vector<std::string> keywords = {};
    // True when the line names what to type into but not the text ("type
    // @password"): at a terminal the text is asked for on a line of its
    // own (givenText()), shown as stars when the target may be a password
    // field; elsewhere the line fails, and the line after it, when it may
    // be that password, is neither shown nor kept.
    std::function<bool(const Words& words)> wantsText = nullptr;
  };

  // The longest the terminal waits for the application to settle before a
  // command (clock seconds); then the command runs on what is shown.
  static constexpr double kSettleLimit = 15.0;
  // The longest the terminal waits for the pictures on show once nothing
  // else holds the screen (clock seconds; pictureLimit, unless told
  // otherwise); then a line names those still on their way, the screen
  // reads them as their placeholders, and the commands after it do not
  // wait for them again on that screen.
  static constexpr double kPictureLimit = 10.0;
  double pictureLimit = kPictureLimit;

  explicit Terminal(std::ostream& out);
  ~Terminal();

  // The commands every terminal knows (TerminalCommands.cpp).
  static std::vector<Command> standardCommands();
  // Adds a command; one with the same name is replaced. A new one is
  // listed before `help` and `quit`, which end the list.
  void addCommand(Command command);
  static void addCommand(std::vector<Command>& commands, Command command);
  const std::vector<Command>& commands() const { return commands_; }
  const Command* command(const std::string& name) const;

  // Echo each command before its output ("> tap 登录"). Off at a terminal,
  // where the person sees what they typed.
  bool echo = true;
  // A script or a pipe goes on after a failed command. Off: it stops there,
  // so that no later line acts on a screen it was not written for.
  bool keepGoing = false;
  // The targets that name a password field of the application's screens
  // ("@password"): a line that types into one carries a secret whatever
  // the screen it meets, one without that field included (a line written
  // for a screen that is not on show): masked wherever the terminal shows
  // it, and not kept in the history.
  std::set<std::string> secretTargets;
  // The targets that name an ordinary text input of the application's
  // screens ("@userName", a chat message's): a line typing into one that is
  // not on show carries no secret. Any other target that finds no input on
  // show (a misspelt "@pasword", "#1") may be a password field's, and its
  // line is masked and not kept as one is.
  std::set<std::string> plainTargets;

  // The failed line that stopped a script or a pipe: its number, the line as
  // it was echoed (a secret masked) and why it failed.
  struct Stop {
    size_t number = 0;
    std::string line;
    std::string reason;
  };
  const std::optional<Stop>& stoppedAt() const { return stoppedAt_; }
  // With keepGoing, every line that failed, in order; a script or a pipe
  // names them in one line as it ends.
  const std::vector<Stop>& failedLines() const { return failedLines_; }

  // Runs one command line at once. False when the line asks to quit.
  bool execute(const std::string& line);
  // Prints the screen description when it changed since it was last printed
  // (or always).
  void showScreen(bool always = false);
  // A change that only moves figures (a playing lesson's position and
  // clock, a download's progress) is printed while time passes at most
  // every kFiguresEvery seconds, else a playing video would scroll the
  // screen away ten times a second; the screen after each command, and at
  // the end of a wait, is always the current one.
  static constexpr double kFiguresEvery = 10.0;
  // Runs the lines in order until quit or the end; answers how many
  // commands failed.
  int runScript(std::istream& in);
  // Reads lines on a thread of its own and runs them, in order, on the main
  // run loop, printing changes that come by themselves, until quit or the end
  // of the input; answers how many commands failed.
  int runInteractive(std::istream& in);
  // The same for a person at a terminal, through the line editor: a prompt,
  // history, Tab completion of commands and of the @names and texts on screen.
  int runEditor(LineEditor& editor);

  int failures() const { return failures_; }
  // Thread-safe, and safe in a signal handler (Ctrl-C). In a script or a
  // pipe it ends the whole run (the running command first). At a terminal
  // it ends the running command only (a wait, or the settling before a
  // line, which then does not run); with none running it drops the line
  // being typed.
  void interrupt();
  // The session ended on Ctrl-C.
  bool interrupted() const { return interrupted_; }

  // The rules of targets and the table of commands.
  std::string helpText() const;
  // The help of the standard commands (for --help before any terminal runs).
  static std::string standardHelpText();
  // The rules of targets and the table of these commands.
  static std::string helpFor(const std::vector<Command>& commands);
  // What Tab offers for `word`, given the line before it: command names
  // first, then the @names and texts on screen.
  std::vector<std::string> completions(const std::string& before, const std::string& word) const;

  // --- for the commands
  // Writes text to the output (above the prompt at a terminal), each of its
  // lines as printable text: a control character inside a line is written
  // escaped (base::strings::printable), whatever text brought it.
  void print(const std::string& text);
  // "warning: ..." when there is a warning.
  void warn(const std::string& warning);
  // print() from any thread: the text is printed on the main loop (log
  // lines at a terminal go above the prompt this way).
  void printLater(const std::string& text);
  // Lets the run loop run until the screen has settled: nothing moves on
  // it (at most kSettleLimit seconds), what the screens on show asked for
  // as they appeared has been answered (at most the request time-out), and
  // their pictures have come (at most pictureLimit more).
  void settle();
  // Lets `seconds` of clock time pass, printing what changes; ends early on
  // interrupt().
  void waitFor(double seconds);
  // The words from `from` on, joined by spaces.
  static std::string joined(const Words& words, size_t from);

  // Splits a command line into words; "double quotes" keep spaces, \" and \\ escape.
  // A comment ends the words (commentStart).
  static std::vector<std::string> split(const std::string& line);
  // Where the comment of a command line begins (npos: it has none): a "#"
  // outside quotes at the line's start or after a blank, unless it begins
  // a tag target ("#" and a number: tap #3). "tap 移动学习  # the home page"
  // taps 移动学习; a text holding " #" is named in quotes.
  static size_t commentStart(const std::string& line);
  // The text of `line` after its first `words` words and the blanks after
  // them, as it stands (quotes and backslashes kept; a final carriage
  // return, the line ending of another system, dropped), up to its comment
  // and the blanks before that.
  static std::string textAfter(const std::string& line, size_t words);
  // The line being run (for a command that takes its text as it stands).
  const std::string& line() const { return line_; }
  // The text asked for on a line of its own for the line being run (a
  // command's wantsText), when it was.
  const std::optional<std::string>& givenText() const { return givenText_; }
  // Where the secret part of a line being typed begins (the text typed into
  // a password field), npos when it carries none. Of a line with several
  // lines in it (a paste), the first line only: each is asked on its own.
  size_t secretFrom(const std::string& line) const;
  // Whether text typed into `target` ("@NAME", "#TAG") may go into a
  // password field: one named as such (secretTargets), one on show, or a
  // target that finds no input on show and names no ordinary one
  // (plainTargets).
  bool mayBeSecretTarget(const std::string& target) const;

 private:
  // At the prompt: the next line waiting its turn is a quit, typed right
  // behind the running command.
  bool quitIsNext();
  // At the prompt: a line entered now is typed ahead (another runs, or waits
  // its turn).
  bool typingAhead();
  struct Pending {
    std::string line;
    size_t number = 0;           // of the input's lines, from 1
    uint64_t printedBefore = 0;  // output printed when the line came
    bool shownAsTyped = true;    // it stays on screen where it was typed
    bool secretAsTyped = false;  // it showed as stars as it was typed
    std::optional<std::string> text;  // the text it asked for, as answered
  };
  // At a terminal: the line that asked for its text (wantsText), held until
  // the text comes on the next line entered.
  struct Ask {
    std::string line;
    bool secret = false;      // the text may go into a password field
    bool typedAhead = false;  // the line left the screen as it was entered
  };
  // Whether the line (without "now") names what to type into but no text.
  bool wantsText(const std::string& line) const;
  // Whether the line is one word that is no command, or a comment of one
  // word ("#Pw..."): it may be a password typed where a command goes.
  bool isStrayWord(const std::string& line) const;
  // At a terminal: starts asking for the text of `line`.
  void startAsking(const std::string& line, bool typedAhead);
  // The ask ends without its text (Ctrl-C): the line does not run.
  void dropAsk();
  // Whether the line (its words, without "now") may carry a secret on the
  // screen on show: its command `c` says so; a line whose command is
  // unknown may be a misspelt `type`, and does where its target may be a
  // password field's or, without one, where a password field has the focus.
  bool carriesSecret(const Command* c, const Words& args) const;
  // `secretAsTyped`: the line carried a secret on the screen it was typed
  // on; it is masked, and not kept, whatever the screen it meets. `text`:
  // the text it asked for on a line of its own.
  bool run(const std::string& line, bool echoLine, bool secretAsTyped,
           const std::optional<std::string>& text = std::nullopt);
  // What holds the screen before the next command.
  struct Hold {
    // The application moves by itself (a transition, an animation, the
    // splash, a status overlay, a page loading).
    bool moving = false;
    // Answers still out: to what the screens on show asked for as they
    // appeared, and to what the commands set going. Looked at only when no
    // transition or animation runs and the line is not a `now` line.
    bool looked = false;
    Automation::Awaited screens;
    Automation::Awaited own;
    // Pictures on show still on their way (looked at with the answers).
    bool pictures = false;
  };
  // `quick`: transitions and animations only (a `now` line).
  Hold holding(bool quick) const;
  // The work under way of the commands still waited for.
  Automation::Awaited ownWork() const;
  // What the screens on show wait for: the answers they asked for as they
  // appeared.
  static Automation::Awaited screensWork();
  // The answers waited for: the commands' work, and the screens' unless the
  // terminal gave up on the screen.
  static Automation::Awaited answers(const Hold& hold, bool gaveUp);
  // settle() without the command's own first step; ends early on interrupt().
  void awaitQuiet();
  // A script or a pipe that ran to its end (or quit) lets the application
  // settle once more, so that what its last command set going shows.
  void settleBeforeLeaving();
  // Session: lines from any thread, run on the main loop in order.
  void submit(std::string line, bool shownAsTyped = true, bool secretAsTyped = false,
              std::optional<std::string> text = std::nullopt);
  void endOfInput();
  void pump();
  void tick();
  void showChange();
  // Prints what the application showed since the last report
  // (Application::shownTexts), one line each.
  void reportShown();
  void reportEvents();
  // Prints what the phone itself did since the last report: an address
  // handed to another application (a call, a text message), a question
  // for access to the address book. A person sees these outside the app.
  void reportPhoneEvents();
  int runSession();
  // Script and pipe: whether the run ends after line `number` (Ctrl-C, or
  // a failure without keepGoing); says so when it does.
  bool endsAfter(size_t number);
  bool endsOnInterrupt();
  // Script and pipe with keepGoing: one line naming the lines that failed.
  void reportFailedLines();

  std::ostream& out_;
  std::vector<Command> commands_;
  std::string lastScreen_;
  bool printedOnce_ = false;
  // The screens whose answers a wait ran out on: later commands do not wait
  // for them again until such a screen shows with nothing under way.
  std::vector<std::weak_ptr<ViewController>> gaveUpOn_;
  // The screens whose pictures a wait ran out on, the same way.
  std::vector<std::weak_ptr<ViewController>> gaveUpPicturesOn_;
  // One origin per command run, kept while the terminal lives so that no
  // later command takes the address of an earlier one; the commands whose
  // work is waited for (all but those a wait ran out on).
  std::vector<std::unique_ptr<char>> commandOrigins_;
  std::unordered_set<base::Origin> awaitedCommands_;
  double lastShownAt_ = 0;  // run loop time of the last printed screen
  // Session: the loop's work count when a tick last looked at the screen,
  // and whether that look may come out otherwise with nothing run since (a
  // change put off, a transition under way).
  uint64_t lookedAtWork_ = 0;
  bool lookAgain_ = true;
  int failures_ = 0;
  std::atomic<uint64_t> printed_{0};  // bytes printed so far
  bool lastLineSecret_ = false;
  bool lastLineFailed_ = false;
  std::string line_;         // the line being run
  std::optional<std::string> givenText_;  // the text it asked for
  // The next line run may be the password a failed line wanted as its
  // text: it is neither shown nor kept.
  bool hideNext_ = false;
  std::optional<Ask> ask_;
  std::atomic<bool> asking_{false};   // ask_ is set (read by interrupt())
  std::atomic<bool> dropAsk_{false};  // Ctrl-C pressed while asking
  std::string lastShown_;    // the last line as echoed (a secret masked)
  std::string lastError_;
  std::optional<Stop> stoppedAt_;
  std::vector<Stop> failedLines_;
  size_t addressesReported_ = 0;
  uint64_t shownReported_ = 0;
  bool now_ = false;  // the line runs as "now COMMAND"
  uint64_t accessQuestionsReported_ = 0;
  LineEditor* editor_ = nullptr;

  std::mutex queueMutex_;
  std::deque<Pending> queue_;
  size_t submitted_ = 0;  // lines submitted so far
  bool inputEnded_ = false;
  bool running_ = false;
  bool quitting_ = false;
  bool waiting_ = false;
  bool interrupted_ = false;
  std::atomic<bool> interruptRequested_{false};
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // for work posted to the loop
};

}  // namespace ui
