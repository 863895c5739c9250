#include "platform/ui/Terminal.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <istream>
#include <memory>
#include <ostream>
#include <set>
#include <thread>
#include <utility>

#include "platform/base/Origin.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Strings.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/AddressBook.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Automation.h"
#include "platform/ui/LineEditor.h"
#include "platform/ui/StatusOverlayView.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/Timer.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace ui {

namespace {
bool isQuit(const std::vector<std::string>& words) {
  return !words.empty() && (words[0] == "quit" || words[0] == "exit");
}

// The word that runs a command without waiting for the screen's answers.
constexpr const char* kNow = "now";

bool isWait(const std::vector<std::string>& words) { return !words.empty() && words[0] == "wait"; }
}  // namespace

Terminal::Terminal(std::ostream& out) : out_(out), commands_(standardCommands()) {
  // What the application showed, and the phone did, before this terminal
  // came is not its to print.
  const auto& app = Application::shared();
  if (!app.shownTexts().empty()) shownReported_ = app.shownTexts().back().number;
  addressesReported_ = app.openedURLs().size();
  accessQuestionsReported_ = AddressBook::shared().accessQuestions();
}
Terminal::~Terminal() = default;

void Terminal::addCommand(Command command) { addCommand(commands_, std::move(command)); }

void Terminal::addCommand(std::vector<Command>& commands, Command command) {
  for (auto& c : commands) {
    if (c.name == command.name) {
      c = std::move(command);
      return;
    }
  }
  auto end = std::find_if(commands.begin(), commands.end(), [](const Command& c) { return c.name == "help"; });
  commands.insert(end, std::move(command));
}

const Terminal::Command* Terminal::command(const std::string& name) const {
  for (const auto& c : commands_) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

std::string Terminal::helpFor(const std::vector<Command>& commands) {
  constexpr size_t kColumn = 22;
  std::string out =
      "Commands run one after another, in the order given; each first lets the\n"
      "screen settle (transitions, animations, the splash, a status overlay, the\n"
      "answers the screen and the commands asked for, the pictures on show), and\n"
      "so does each after its action; the screen is printed where that ends.\n"
      "A line now COMMAND waits only for transitions and animations,\n"
      "before its command and after it: it acts while answers are still out, as\n"
      "a finger can (a tap on what a spinner covers is refused as covered). It\n"
      "changes its own line's wait only: every other line waits as always,\n"
      "whatever line follows it and whenever that line comes.\n"
      "What a screen shows for a moment (a status overlay, an alert, a pop-up)\n"
      "is printed as it shows: (shown: overlay text \"提交成功！\").\n"
      "\n"
      "Targets: a text on screen, \"#TAG\" or \"@NAME\" (as the screen shows them).\n"
      "  A text that is shown whole wins; failing that, a text that contains it.\n"
      "  When it matches more than one thing, the first in reading order is used\n"
      "  and a warning names the candidates. Put a text with spaces in \"quotes\".\n"
      "  A list's row or item is also the number the screen gives it (row 0.2,\n"
      "  item 0.4), where no text reads so.\n"
      "A # at the start of a line or after a blank begins a comment, to the end of\n"
      "the line (#3 is the tag target; a text holding \" #\" goes in quotes).\n"
      "A command that fails has done nothing: a tap on something covered (by a\n"
      "pop-up, an overlay), or a draw that starts on it, is not delivered, and\n"
      "the message names what covers it; a tap on a disabled button says so.\n"
      "Tabs, alert buttons and links count from 0.\n"
      "A script or a pipe stops at its first failed command (orvane --keep-going\n"
      "runs on) and Ctrl-C ends it whole. At the prompt every typed line runs, and\n"
      "one press of Ctrl-C ends one thing: the running command (a wait), while the\n"
      "lines typed behind it still run; pressed while an entered line waits to\n"
      "start, it keeps that line from running.\n"
      "\n"
      "Commands:\n";
  for (const auto& c : commands) {
    std::string usage = "  " + c.usage;
    size_t start = 0;
    bool first = true;
    do {
      size_t nl = c.summary.find('\n', start);
      std::string line = c.summary.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
      if (first && usage.size() + 2 <= kColumn) {
        out += usage + std::string(kColumn - usage.size(), ' ') + line + "\n";
      } else {
        if (first) out += usage + "\n";
        out += std::string(kColumn, ' ') + line + "\n";
      }
      first = false;
      start = nl == std::string::npos ? std::string::npos : nl + 1;
    } while (start != std::string::npos);
  }
  return out;
}

std::string Terminal::helpText() const { return helpFor(commands_); }
std::string Terminal::standardHelpText() { return helpFor(standardCommands()); }

std::string Terminal::joined(const Words& words, size_t from) {
  std::string s;
  for (size_t i = from; i < words.size(); ++i) s += (i > from ? " " : "") + words[i];
  return s;
}


namespace {
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A tag target: "#" and a number ("#3", "#-2"), up to the next blank.
bool isTagAt(const std::string& line, size_t at) {
  size_t i = at + 1;
  if (i < line.size() && line[i] == '-') ++i;
  const size_t digits = i;
  while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i;
  return i > digits && (i == line.size() || isBlank(line[i]));
}

// The words of a command line up to its comment, and where each ends in it
// (one past its last character).
std::vector<std::string> splitWords(const std::string& line, std::vector<size_t>* ends) {
  std::vector<std::string> words;
  std::string cur;
  bool inWord = false, quoted = false;
  auto endWord = [&](size_t at) {
    words.push_back(cur);
    if (ends) ends->push_back(at);
  };
  const size_t end = std::min(Terminal::commentStart(line), line.size());
  for (size_t i = 0; i < end; ++i) {
    char c = line[i];
    if (quoted) {
      if (c == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\')) {
        cur += line[++i];
      } else if (c == '"') {
        quoted = false;
      } else {
        cur += c;
      }
      continue;
    }
    if (c == '"') {
      quoted = inWord = true;
    } else if (isBlank(c)) {
      if (inWord) endWord(i);
      cur.clear();
      inWord = false;
    } else {
      cur += c;
      inWord = true;
    }
  }
  if (inWord) endWord(end);
  return words;
}
}  // namespace

size_t Terminal::commentStart(const std::string& line) {
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\')) {
        ++i;
      } else if (c == '"') {
        quoted = false;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == '#' && (i == 0 || isBlank(line[i - 1])) && !isTagAt(line, i)) {
      return i;
    }
  }
  return std::string::npos;
}

std::vector<std::string> Terminal::split(const std::string& line) { return splitWords(line, nullptr); }

std::string Terminal::textAfter(const std::string& line, size_t words) {
  std::vector<size_t> ends;
  splitWords(line, &ends);
  if (words > ends.size()) return "";
  size_t from = words == 0 ? 0 : ends[words - 1];
  // The text ends where a comment begins, and so do the blanks before it.
  size_t end = commentStart(line);
  if (end != std::string::npos && end > 0) end = line.find_last_not_of(" \t", end - 1) + 1;
  from = line.find_first_not_of(" \t", from);
  if (from == std::string::npos || (end != std::string::npos && from >= end)) return "";
  std::string text = line.substr(from, end == std::string::npos ? std::string::npos : end - from);
  if (!text.empty() && text.back() == '\r') text.pop_back();
  return text;
}

namespace {
bool isTargetWord(const std::string& word) { return !word.empty() && (word[0] == '@' || word[0] == '#'); }
}  // namespace

bool Terminal::mayBeSecretTarget(const std::string& target) const {
  if (secretTargets.count(target)) return true;
  View* view = Automation().resolve(target);
  if (auto* input = dynamic_cast<TextInput*>(view)) return input->isSecureInput();
  return !view && !plainTargets.count(target);
}

bool Terminal::carriesSecret(const Command* c, const Words& args) const {
  if (c) return c->isSecret && c->isSecret(*this, args);
  // A command word that is none may be a misspelt `type`.
  if (args.size() >= 3 && isTargetWord(args[1])) return mayBeSecretTarget(args[1]);
  if (args.size() < 2) return false;
  TextInput* input = Automation().focusedInput();
  return input && input->isSecureInput();
}

size_t Terminal::secretFrom(const std::string& line) const {
  if (const size_t nl = line.find('\n'); nl != std::string::npos) return secretFrom(line.substr(0, nl));
  std::vector<size_t> ends;
  Words words = splitWords(line, &ends);
  if (words.empty()) return std::string::npos;
  if (words[0] == kNow) {
    // The command after it, as if it came alone.
    const size_t rest = line.find_first_not_of(" \t", ends[0]);
    if (rest == std::string::npos) return std::string::npos;
    const size_t secret = secretFrom(line.substr(rest));
    return secret == std::string::npos ? secret : rest + secret;
  }
  const Command* c = command(words[0]);
  if (c && !c->isSecret) return std::string::npos;
  const bool endsInSpace = !line.empty() && (line.back() == ' ' || line.back() == '\t');
  const bool target = words.size() >= 2 && isTargetWord(words[1]);
  // A target still being typed is no secret yet.
  if (target && words.size() == 2 && !endsInSpace) return std::string::npos;
  const size_t after = ends[target ? 1 : 0];
  // Asked as if the text had begun.
  Words asked(words.begin(), words.begin() + (target ? 2 : 1));
  asked.push_back("x");
  if (!carriesSecret(c, asked)) return std::string::npos;
  const size_t text = line.find_first_not_of(" \t", after);
  return text == std::string::npos ? line.size() : text;
}

namespace {
// The text with each of its lines printable (base::strings::printable): the
// line breaks are the terminal's own, and a control character that reached
// a line (a text from the server or another member, a log line) is written
// escaped, never sent to the terminal to act on.
std::string printableLines(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t start = 0; start < text.size();) {
    const size_t nl = text.find('\n', start);
    const size_t end = nl == std::string::npos ? text.size() : nl;
    out += base::strings::printable(text.substr(start, end - start));
    if (nl == std::string::npos) break;
    out += '\n';
    start = nl + 1;
  }
  return out;
}
}  // namespace

void Terminal::print(const std::string& raw) {
  if (raw.empty()) return;
  const std::string text = printableLines(raw);
  printed_ += text.size();
  if (editor_ && editor_->isRunning()) {
    editor_->print(text);
  } else {
    out_ << text << std::flush;
  }
}

void Terminal::settle() {
  // The loop runs its work as it would between commands: a timer firing now
  // is no step of the command.
  base::OriginScope idle(nullptr);
  Automation().settle();
  awaitQuiet();
  // At a terminal Ctrl-C ended the command's settling, and only that.
  if (editor_) interruptRequested_.store(false);
}

Terminal::Hold Terminal::holding(bool quick) const {
  Automation ui;
  Hold hold;
  hold.moving = ui.busy();
  if (hold.moving || quick) return hold;
  hold.moving = ui.starting() || ui.overlay() || ui.loadingPage();
  hold.looked = true;
  hold.screens = screensWork();
  hold.own = ownWork();
  // A picture on show is read as itself, not as its placeholder: it is
  // waited for, whenever the screen's code set it going (as it appeared,
  // or as its list filled in), for a while of its own.
  hold.pictures = ui.loadingPictures();
  return hold;
}

Automation::Awaited Terminal::screensWork() { return Automation().awaitedWork(); }

Automation::Awaited Terminal::ownWork() const {
  return Automation::workOf([this](base::Origin o) { return awaitedCommands_.count(o) > 0; });
}

Automation::Awaited Terminal::answers(const Hold& hold, bool gaveUp) {
  // After a wait ran out on the screen, its own work is not waited for; what
  // the commands set going always is.
  Automation::Awaited out = hold.own;
  if (!gaveUp) out |= hold.screens;
  return out;
}

namespace {
// Whether the screen on show is one of those given up on while it had
// something under way (`pending`): it is not waited for again until it
// shows with nothing under way, and then leaves the list, as do screens
// that went.
bool stillGivenUp(std::vector<std::weak_ptr<ViewController>>& givenUp, ViewController* screen, bool pending) {
  bool gaveUp = false;
  std::erase_if(givenUp, [&](const std::weak_ptr<ViewController>& w) {
    auto s = w.lock();
    if (s && s.get() == screen) gaveUp = pending;
    return !s || (s.get() == screen && !pending);
  });
  return gaveUp;
}

// "image <http://host/a.jpg>", "image @logo <...>": a picture still on its way.
std::string pictureName(const ImageView& image) {
  std::string s = "image";
  if (!image.name.empty()) s += " @" + image.name;
  if (image.imageURL()) s += " <" + *image.imageURL() + ">";
  return s;
}
}  // namespace

void Terminal::awaitQuiet() {
  base::OriginScope idle(nullptr);
  constexpr double kStep = 0.05;
  auto& loop = base::RunLoop::main();
  loop.drain();
  Automation ui;
  // The time spent while the application moved by itself, while answers
  // were out (a spinner over a command's own request among them), and while
  // only pictures were on their way: each has its limit.
  double moved = 0, answering = 0, picturing = 0;
  while (!interruptRequested_.load()) {
    reportEvents();
    const Hold hold = holding(now_);
    // A screen whose answers (or pictures) the terminal gave up waiting for
    // is not waited for again (a server that keeps its answer coming would
    // otherwise hold every command as long once more) until it shows with
    // nothing under way.
    bool gaveUp = false, gaveUpPictures = false;
    if (hold.looked) {
      ViewController* screen = ui.visibleScreen();
      gaveUp = stillGivenUp(gaveUpOn_, screen, bool(hold.screens));
      gaveUpPictures = stillGivenUp(gaveUpPicturesOn_, screen, hold.pictures);
    }
    const Automation::Awaited out = answers(hold, gaveUp);
    const bool pictures = hold.pictures && !gaveUpPictures;
    if (!hold.moving && !out && !pictures) {
      showChange();
      return;
    }
    // An answer may take as long as a request may stay silent; so may a
    // spinner while an answer awaited is out (the command's own, or one the
    // screen on show asked for as it appeared: a sign-in or a list whose
    // answer does not come fails by itself, and says so). Pictures, once
    // nothing else holds the screen, have a shorter while of their own.
    const bool forPictures = !hold.moving && !out;
    const bool forAnswers = !forPictures && (!hold.moving || bool(out));
    const double limit = forPictures  ? pictureLimit
                         : forAnswers ? std::max(kSettleLimit, net::HttpClient::shared().defaultTimeout())
                                      : kSettleLimit;
    double& spent = forPictures ? picturing : forAnswers ? answering : moved;
    if (spent >= limit) {
      ViewController* screen = ui.visibleScreen();
      if (forPictures) {
        std::string names;
        for (ImageView* image : ui.picturesOnTheirWay()) names += (names.empty() ? "" : ", ") + pictureName(*image);
        print("(pictures still on their way after " + std::to_string(static_cast<int>(limit)) +
              " s: going on without them: " + names + ")\n");
        if (screen) gaveUpPicturesOn_.push_back(screen->sharedController());
        return;
      }
      print(std::string(hold.moving ? "(the screen is still busy after " : "(no answer to the screen's requests after ") +
            std::to_string(static_cast<int>(limit)) + " s: going on)\n");
      if (screen && hold.screens) gaveUpOn_.push_back(screen->sharedController());
      // The commands whose work is still under way are not waited for again;
      // the commands after them are.
      std::erase_if(awaitedCommands_, [](base::Origin o) {
        return bool(Automation::workOf([o](base::Origin w) { return w == o; }));
      });
      return;
    }
    double step = kStep;
    if (!hold.moving && !out.onMainLoop && loop.clock().isVirtual()) {
      // Only other threads can move things on: wait for them without moving
      // a virtual clock (whose seconds would pass in no time at all).
      const auto start = std::chrono::steady_clock::now();
      loop.runUntil(
          [this, gaveUp, gaveUpPictures] {
            Hold now;
            now.own = ownWork();
            if (!gaveUp) now.screens = screensWork();
            const Automation::Awaited a = answers(now, false);
            const bool stillPictures = !gaveUpPictures && Automation().loadingPictures();
            return (!a.elsewhere && !stillPictures) || a.onMainLoop;
          },
          kStep);
      step = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    } else {
      loop.runFor(kStep);
    }
    // What shows for a moment was printed as it showed (reportEvents); the
    // screen is printed only where the settle ends, so that no line depends
    // on how long an answer took.
    spent += step;
  }
}

void Terminal::settleBeforeLeaving() {
  // Not after Ctrl-C, nor after a failed line stopped the run: the person
  // is told why it ended, and nothing is waited for.
  if (interrupted_ || interruptRequested_.load()) return;
  awaitQuiet();
  if (interruptRequested_.exchange(false)) interrupted_ = true;
  showChange();
}

namespace {
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The screen with every figure as one "#": a run of digits, with its
// decimal part (a clock's 99.9 and 100.0 read alike).
std::string withoutFigures(const std::string& screen) {
  std::string out;
  out.reserve(screen.size());
  for (size_t i = 0; i < screen.size(); ++i) {
    const char c = screen[i];
    if (!isDigit(c)) {
      const bool decimalPoint = c == '.' && !out.empty() && out.back() == '#' && i + 1 < screen.size() &&
                                isDigit(screen[i + 1]);
      if (!decimalPoint) out += c;
    } else if (out.empty() || out.back() != '#') {
      out += '#';
    }
  }
  return out;
}

// The screen without the lines of a passing overlay (a text, a spinner):
// each was printed as it showed, and its coming and going alone is no
// change of the screen.
std::string withoutPassingTexts(const std::string& screen) {
  std::string out;
  out.reserve(screen.size());
  size_t start = 0;
  while (start < screen.size()) {
    size_t end = screen.find('\n', start);
    end = end == std::string::npos ? screen.size() : end + 1;
    const std::string line = screen.substr(start, end - start);
    if (!StatusOverlayView::isPassingLine(line)) out += line;
    start = end;
  }
  return out;
}
}  // namespace

void Terminal::reportPhoneEvents() {
  auto& app = Application::shared();
  const auto& opened = app.openedURLs();
  if (opened.size() < addressesReported_) addressesReported_ = 0;  // another run of the application
  for (; addressesReported_ < opened.size(); ++addressesReported_) {
    const std::string& url = opened[addressesReported_];
    print(app.canOpenURL(url) ? "(the phone opens " + url + ")\n" : "(no application of the phone opens " + url + ")\n");
  }
  auto& book = AddressBook::shared();
  if (book.accessQuestions() < accessQuestionsReported_) accessQuestionsReported_ = 0;
  for (; accessQuestionsReported_ < book.accessQuestions(); ++accessQuestionsReported_) {
    const bool allowed = book.authorizationStatus() == AddressBookAuthorization::Authorized;
    print(std::string("(the phone asked for access to the address book: ") + (allowed ? "allowed" : "denied") +
          "; contacts allow|deny sets the answer)\n");
  }
}

void Terminal::reportShown() {
  const auto& notes = Application::shared().shownTexts();
  if (!notes.empty() && notes.back().number < shownReported_) shownReported_ = 0;  // another run of the application
  for (const auto& note : notes) {
    if (note.number <= shownReported_) continue;
    shownReported_ = note.number;
    std::string line = note.line;
    if (auto view = note.view.lock(); view && view->window()) {
      view->window()->layoutIfNeeded();
      line = Automation::summary(view.get());
    }
    print("(shown: " + line + ")\n");
  }
}

void Terminal::reportEvents() {
  reportPhoneEvents();
  reportShown();
}

void Terminal::showChange() {
  // Only a look put off for a while, or one a transition held back, may
  // come out otherwise later with nothing run in between.
  lookAgain_ = true;
  reportEvents();
  if (Automation().busy()) return;  // never a frame caught half-way through a transition
  if (printedOnce_) {
    std::string screen = Automation().describe();
    if (screen == lastScreen_) {
      lookAgain_ = false;
      return;
    }
    const std::string now = withoutPassingTexts(screen), last = withoutPassingTexts(lastScreen_);
    if (now == last) {
      lookAgain_ = false;
      return;
    }
    if (base::RunLoop::main().now() - lastShownAt_ < kFiguresEvery && withoutFigures(now) == withoutFigures(last))
      return;
  }
  showScreen(false);
  lookAgain_ = false;
}

void Terminal::showScreen(bool always) {
  std::string screen = Automation().describe();
  if (!always && printedOnce_ && screen == lastScreen_) return;
  lastScreen_ = screen;
  printedOnce_ = true;
  lastShownAt_ = base::RunLoop::main().now();
  print("--- screen ---\n" + (screen.empty() ? std::string("(nothing on screen)\n") : screen));
}

bool Terminal::execute(const std::string& line) { return run(line, echo, false); }

namespace {
// The line as it may be shown when it carries a secret: the command and its
// target stay, what was typed does not (`text`: a text was given, on the
// line or on a line of its own).
std::string masked(bool now, const Terminal::Words& args, bool text) {
  std::string shown = (now ? std::string(kNow) + " " : std::string()) + args[0];
  size_t k = 1;
  if (args.size() >= 2 && isTargetWord(args[1])) shown += " " + args[k++];
  if (k < args.size() || text) shown += " ********";
  return shown;
}

// A line shown as nothing of itself.
std::string hiddenLine(bool now) { return now ? std::string(kNow) + " ********" : "********"; }

// Whether the line holds one word and nothing else.
bool isOneWord(const std::string& line) {
  const auto first = std::find_if_not(line.begin(), line.end(), isBlank);
  const auto last = std::find_if_not(line.rbegin(), line.rend(), isBlank).base();
  return first < last && std::find_if(first, last, isBlank) == last;
}
}  // namespace

bool Terminal::isStrayWord(const std::string& line) const {
  Words words = split(line);
  if (words.empty() || words[0][0] == '#') return isOneWord(line);
  if (words[0] == kNow) words.erase(words.begin());
  return words.size() == 1 && !command(words[0]) && !isQuit(words);
}

bool Terminal::run(const std::string& line, bool echoLine, bool secretAsTyped, const std::optional<std::string>& text) {
  lastLineSecret_ = lastLineFailed_ = false;
  auto words = split(line);
  if (words.empty() || words[0][0] == '#') {
    // A comment of one word may be a password too: it is not kept.
    lastLineSecret_ = isStrayWord(line);
    return true;
  }
  // "now COMMAND": the command, once nothing moves, without waiting for
  // the screen's answers.
  const bool now = words[0] == kNow;
  const Words args(words.begin() + (now ? 1 : 0), words.end());
  if (isQuit(args)) {
    if (echoLine) print("> " + line + "\n");
    return false;
  }
  const Command* c = args.empty() ? nullptr : command(args[0]);
  // A line that is one word and no command may be a password typed where
  // a command goes (Return pressed before the text of a `type`, or a
  // password manager typing at the prompt); so may the line after a
  // `type` into a password field that failed for want of its text. Such a
  // line is shown as nothing of itself, and not kept.
  const bool hidden = std::exchange(hideNext_, false) || isStrayWord(line);
  // A line is secret when it showed as stars as it was typed, or when the
  // screen it meets may take its text into a password field; once secret,
  // it stays so. A line whose command is unknown may be a misspelt `type`.
  const bool mayBeSecret = hidden || (c ? bool(c->isSecret) : args.size() >= 2);
  lastLineSecret_ = hidden || (mayBeSecret && (secretAsTyped || carriesSecret(c, args)));
  const auto shown = [&] {
    if (hidden) return hiddenLine(now);
    if (lastLineSecret_) return masked(now, args, text.has_value());
    return text ? line + " " + *text : line;
  };
  now_ = now;
  awaitQuiet();
  if (interruptRequested_.load()) {
    now_ = false;
    // Ctrl-C while the screen settled: the line does not run. At a terminal
    // that is all it ends; a script or a pipe ends with it. A line that may
    // carry a secret never met the screen it was written for, so nothing
    // tells that its text is not one: it is masked, and not kept.
    lastLineSecret_ = mayBeSecret;
    lastShown_ = shown();
    if (editor_) {
      interruptRequested_.store(false);
      print("(Ctrl-C: \"" + lastShown_ + "\" did not run)\n");
    }
    return true;
  }
  lastLineSecret_ = lastLineSecret_ || (mayBeSecret && carriesSecret(c, args));
  lastShown_ = shown();
  if (echoLine) print("> " + lastShown_ + "\n");
  std::string error;
  bool ok = false;
  line_ = now ? textAfter(line, 1) : line;
  givenText_ = text;
  const bool wantedText = c && c->wantsText && !text && c->wantsText(args);
  if (args.empty()) {
    error = "now what? (now COMMAND, for example now screen)";
  } else if (!c) {
    error = hidden ? "not a command (help lists them); the line is not shown, as it may be a password"
                   : "unknown command \"" + args[0] + "\" (help lists them)";
  } else {
    // What the command sets going carries an origin of its own, so that the
    // settle after it (and before the next) waits for its answers.
    commandOrigins_.push_back(std::make_unique<char>());
    awaitedCommands_.insert(commandOrigins_.back().get());
    base::OriginScope origin(commandOrigins_.back().get());
    ok = c->run(*this, args, error);
    // What went wrong may quote the line.
    if (!ok && hidden) error = "the line failed; it is not shown, as it may be the text the line before it wanted";
  }
  line_.clear();
  givenText_.reset();
  now_ = false;
  if (!ok) {
    ++failures_;
    lastLineFailed_ = true;
    lastError_ = error;
    print("! " + error + "\n");
    // The text this line wanted may come on the next line.
    if (wantedText && mayBeSecretTarget(args[1])) hideNext_ = true;
  }
  reportEvents();
  if (!c || c->showsScreen) showScreen(false);
  return true;
}

bool Terminal::endsOnInterrupt() {
  if (!interruptRequested_.exchange(false)) return false;
  interrupted_ = true;
  print("(Ctrl-C: the lines after this one do not run)\n");
  return true;
}

bool Terminal::endsAfter(size_t number) {
  if (lastLineFailed_ && keepGoing) failedLines_.push_back(Stop{number, lastShown_, lastError_});
  if (endsOnInterrupt()) return true;
  if (!lastLineFailed_ || keepGoing) return false;
  stoppedAt_ = Stop{number, lastShown_, lastError_};
  print("(stopped at line " + std::to_string(number) +
        ", the first that failed; --keep-going runs the lines after a failure)\n");
  return true;
}

void Terminal::reportFailedLines() {
  if (failedLines_.empty()) return;
  const size_t n = failedLines_.size();
  std::string text = "(" + std::to_string(n) + (n == 1 ? " line" : " lines") + " failed:";
  for (size_t i = 0; i < n; ++i)
    text += (i ? ", line " : " line ") + std::to_string(failedLines_[i].number) + " (" + failedLines_[i].line + ")";
  print(text + ")\n");
}

void Terminal::printLater(const std::string& text) {
  std::weak_ptr<int> alive = alive_;
  base::RunLoop::main().post([this, alive, text] {
    if (alive.lock()) print(text);
  });
}

void Terminal::warn(const std::string& warning) {
  if (!warning.empty()) print("warning: " + warning + "\n");
}

void Terminal::waitFor(double seconds) {
  base::OriginScope idle(nullptr);
  auto& loop = base::RunLoop::main();
  const double start = loop.now();
  // A quit typed right behind a wait that had yet to start ends it at once:
  // the person is leaving, and no line of theirs waits for it.
  bool ended = quitIsNext();
  // Steps of 0.1 s counted from the start, so that they add up exactly.
  for (int k = 1; !ended && loop.now() < start + seconds - 1e-9; ++k) {
    loop.runFor(start + std::min(seconds, 0.1 * k) - loop.now());
    showChange();
    // At a terminal Ctrl-C ends the wait alone; in a script or a pipe it
    // stays asked for, and the run ends after the wait.
    ended = editor_ ? interruptRequested_.exchange(false) : interruptRequested_.load();
  }
  if (ended) {
    char took[32];
    std::snprintf(took, sizeof took, "%.1f", loop.now() - start);
    print(std::string("(wait ended after ") + took + " s)\n");
  }
}

void Terminal::interrupt() {
  // At a terminal asking for a line's text, Ctrl-C is the ask's: the
  // person is looking at it.
  if (asking_.load()) {
    dropAsk_.store(true);
    return;
  }
  interruptRequested_.store(true);
}

bool Terminal::wantsText(const std::string& line) const {
  Words words = split(line);
  if (!words.empty() && words[0] == kNow) words.erase(words.begin());
  const Command* c = words.empty() ? nullptr : command(words[0]);
  return c && c->wantsText && c->wantsText(words);
}

void Terminal::startAsking(const std::string& line, bool typedAhead) {
  Words words = split(line);
  if (words[0] == kNow) words.erase(words.begin());
  const std::string& target = words[1];
  const bool secret = mayBeSecretTarget(target);
  ask_ = Ask{line, secret, typedAhead};
  asking_.store(true);
  if (editor_) editor_->ask("text for " + target + ": ", secret);
  // Said once the editor has drawn its prompt (this may run while it takes
  // the line entered), unless the text came meanwhile (a paste).
  const std::string note = "(the text to type into " + target + ", on a line of its own" +
                           (secret ? std::string(": it shows as stars and is kept nowhere") : std::string()) +
                           "; Ctrl-C drops the line)\n";
  std::weak_ptr<int> alive = alive_;
  base::RunLoop::main().post([this, alive, note] {
    if (alive.lock() && ask_) print(note);
  });
}

void Terminal::dropAsk() {
  if (!ask_) return;
  const std::string line = ask_->line;
  ask_.reset();
  asking_.store(false);
  if (editor_) {
    editor_->cancelLine();
    editor_->endAsk();
  }
  print("(Ctrl-C: \"" + line + "\" did not run)\n");
}

bool Terminal::typingAhead() {
  std::lock_guard<std::mutex> lock(queueMutex_);
  return running_ || !queue_.empty();
}

bool Terminal::quitIsNext() {
  if (!editor_) return false;
  std::lock_guard<std::mutex> lock(queueMutex_);
  return !queue_.empty() && isQuit(split(queue_.front().line));
}

int Terminal::runScript(std::istream& in) {
  showScreen(true);
  std::string line;
  size_t number = 0;
  if (!endsOnInterrupt()) {
    while (std::getline(in, line)) {
      if (!execute(line) || endsAfter(++number)) break;
    }
  }
  if (!stoppedAt_) settleBeforeLeaving();
  reportFailedLines();
  return failures_;
}

// --- sessions: lines come from another thread (a pipe) or the line editor,
// and run one after another on the main loop.

void Terminal::submit(std::string line, bool shownAsTyped, bool secretAsTyped, std::optional<std::string> text) {
  {
    std::lock_guard<std::mutex> lock(queueMutex_);
    queue_.push_back({std::move(line), ++submitted_, printed_.load(), shownAsTyped, secretAsTyped, std::move(text)});
  }
  std::weak_ptr<int> alive = alive_;
  base::RunLoop::main().post([this, alive] {
    if (alive.lock()) pump();
  });
}

void Terminal::endOfInput() {
  {
    std::lock_guard<std::mutex> lock(queueMutex_);
    inputEnded_ = true;
  }
  std::weak_ptr<int> alive = alive_;
  base::RunLoop::main().post([this, alive] {
    if (alive.lock()) pump();
  });
}

void Terminal::pump() {
  // A pump already running (this one is nested in its command) takes the
  // new lines in turn.
  if (running_ || quitting_) return;
  running_ = true;
  for (;;) {
    if (!editor_ && interruptRequested_.load()) break;  // tick() ends the session
    Pending next;
    {
      std::lock_guard<std::mutex> lock(queueMutex_);
      if (queue_.empty()) break;
      next = std::move(queue_.front());
      queue_.pop_front();
    }
    // At a terminal the person saw the line as they typed it; it is shown
    // again only when other output came in between, and where it runs when
    // it was typed ahead.
    const bool echoLine = echo || !next.shownAsTyped || next.printedBefore != printed_.load();
    if (!run(next.line, echoLine, next.secretAsTyped, next.text)) {
      quitting_ = true;
      break;
    }
    if (editor_ && !lastLineSecret_) editor_->addHistory(next.line);
    if (!editor_ && endsAfter(next.number)) {
      quitting_ = true;
      break;
    }
  }
  {
    std::lock_guard<std::mutex> lock(queueMutex_);
    if (inputEnded_ && queue_.empty()) quitting_ = true;
  }
  if (quitting_ && !editor_ && !stoppedAt_) settleBeforeLeaving();
  running_ = false;
  if (quitting_) base::RunLoop::main().quit();
}

void Terminal::tick() {
  // Ctrl-C while the text of a line is asked for drops that line.
  if (dropAsk_.exchange(false)) dropAsk();
  if (running_) return;  // the command prints what it waits for
  if (editor_) {
    // A line entered but not yet started takes the Ctrl-C itself (it does
    // not run, and says so); only a line still being typed is cancelled.
    if (typingAhead()) return;
    if (interruptRequested_.exchange(false)) editor_->cancelLine();
  } else if (endsOnInterrupt()) {
    quitting_ = true;
    base::RunLoop::main().quit();
    return;
  }
  // What the screen shows changes only in work the loop runs: when it ran
  // nothing but this tick since the last look, the screen is the one looked
  // at, and an idle session costs nothing however much it shows (a long
  // password's dots among it).
  auto& loop = base::RunLoop::main();
  const bool nothingRan = loop.workRun() == lookedAtWork_ + 1;
  lookedAtWork_ = loop.workRun();
  if (nothingRan && !lookAgain_) return;
  showChange();
  lookedAtWork_ = loop.workRun();
}

int Terminal::runSession() {
  auto& loop = base::RunLoop::main();
  // Changes that come by themselves (answers, timers) are printed as they happen.
  auto watcher = Timer::scheduled(loop, 0.1, true, [this](Timer&) { tick(); });
  loop.run();
  watcher->invalidate();
  return failures_;
}

int Terminal::runInteractive(std::istream& in) {
  showScreen(true);
  print("(type help for the commands)\n");
  // The reader hands lines over only while this call runs.
  struct Link {
    std::mutex mutex;
    bool open = true;
  };
  auto link = std::make_shared<Link>();
  std::thread reader([this, &in, link] {
    std::string line;
    while (std::getline(in, line)) {
      std::lock_guard<std::mutex> lock(link->mutex);
      if (!link->open) return;
      submit(line);
    }
    std::lock_guard<std::mutex> lock(link->mutex);
    if (link->open) endOfInput();
  });
  int result = runSession();
  {
    std::lock_guard<std::mutex> lock(link->mutex);
    link->open = false;
  }
  // The reader may be waiting for input that never comes; it ends with the process.
  reader.detach();
  reportFailedLines();
  return result;
}

int Terminal::runEditor(LineEditor& editor) {
  echo = false;
  editor.onLine = [this](std::optional<std::string> line) {
    if (!line) {
      // Ctrl-D: a line still waiting for its text does not run.
      ask_.reset();
      asking_.store(false);
      endOfInput();
      return;
    }
    // A line typed ahead left the screen as it was entered: it shows where
    // it runs.
    bool typedAhead = typingAhead();
    // A paste the editor took whole holds several lines.
    size_t start = 0;
    while (start <= line->size()) {
      size_t end = line->find('\n', start);
      std::string one = line->substr(start, end == std::string::npos ? std::string::npos : end - start);
      start = end == std::string::npos ? line->size() + 1 : end + 1;
      // A quit typed right behind a running wait ends it (one behind a wait
      // still to start ends it as it starts: quitIsNext()); lines typed
      // before the quit run first, each in turn, the wait included.
      if (running_ && isQuit(split(one)) && isWait(split(line_))) {
        std::lock_guard<std::mutex> lock(queueMutex_);
        if (queue_.empty()) interrupt();
      }
      // The text a line before asked for: that line runs with it.
      if (ask_) {
        const Ask asked = *ask_;
        ask_.reset();
        asking_.store(false);
        editor_->endAsk();
        submit(asked.line, !asked.typedAhead, asked.secret, one);
        typedAhead = false;
        continue;
      }
      // A line without the text it needs asks for it.
      if (wantsText(one)) {
        startAsking(one, typedAhead);
        typedAhead = false;
        continue;
      }
      // Asked as it is entered, on the screen the person typed it on.
      const bool secret = secretFrom(one) != std::string::npos;
      submit(one, !typedAhead, secret);
      typedAhead = false;
    }
  };
  editor.complete = [this](const std::string& before, const std::string& word) { return completions(before, word); };
  editor.secretFrom = [this](const std::string& line) { return secretFrom(line); };
  editor.asksForSecret = [this](const std::string& line) {
    if (!wantsText(line)) return false;
    Words words = split(line);
    return mayBeSecretTarget(words[words[0] == kNow ? 2 : 1]);
  };
  editor.typingAhead = [this] { return typingAhead(); };
  // An answer asked for is shown as its ask says.
  editor.hidesLine = [this](const std::string& line) { return !ask_ && isStrayWord(line); };
  showScreen(true);
  print("(type help for the commands; Tab completes, the arrow keys edit and recall, Ctrl-D leaves)\n");
  editor_ = &editor;
  editor.start(base::RunLoop::main());
  int result = runSession();
  editor.stop();
  editor_ = nullptr;
  editor.onLine = nullptr;
  editor.complete = nullptr;
  editor.secretFrom = nullptr;
  editor.asksForSecret = nullptr;
  editor.typingAhead = nullptr;
  editor.hidesLine = nullptr;
  ask_.reset();
  asking_.store(false);
  return result;
}

std::vector<std::string> Terminal::completions(const std::string& before, const std::string& word) const {
  std::vector<std::string> out;
  // The text asked for is the person's own: nothing to offer.
  if (ask_) return out;
  std::set<std::string> seen;
  auto add = [&](const std::string& candidate) {
    if (candidate.compare(0, word.size(), word) == 0 && seen.insert(candidate).second) out.push_back(candidate);
  };
  auto words = split(before);
  if (!words.empty() && words[0] == kNow) words.erase(words.begin());
  if (words.empty()) {
    for (const auto& c : commands_) add(c.name);
    return out;
  }
  if (const Command* c = command(words[0])) {
    for (const auto& k : c->keywords) add(k);
  }
  for (const auto& t : Automation().targetWords()) add(t);
  return out;
}

}  // namespace ui
