#include "platform/ui/Terminal.h"

#include <atomic>
#include <cmath>
#include <istream>
#include <memory>
#include <ostream>
#include <mutex>
#include <thread>

#include "platform/base/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Automation.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/Timer.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace ui {

Terminal::Terminal(std::ostream& out) : out_(out) {}
Terminal::~Terminal() = default;

std::string Terminal::helpText() {
  return "Commands:\n"
         "  tap TARGET            tap a text on screen, \"#TAG\" or \"@NAME\" (also a button of an alert)\n"
         "  type TEXT             type into the input that has the focus (a final \\n presses return)\n"
         "  type TARGET TEXT      focus the input (\"#TAG\" or \"@NAME\") and type\n"
         "  back                  the back button of the navigation bar\n"
         "  alert INDEX|TITLE     answer the alert or action sheet on screen\n"
         "  tab INDEX|TITLE       switch to a tab\n"
         "  scroll up|down|left|right|top|bottom [TARGET]\n"
         "                        scroll the list (or the scroll view TARGET) by a screenful\n"
         "  pull [down|up] [TARGET]\n"
         "                        pull down to refresh, pull up to load more\n"
         "  pick [cancel]         take or choose a picture in the picker on screen (or cancel it)\n"
         "  network wifi|cellular|none\n"
         "                        set the network state\n"
         "  background            send the application to the background\n"
         "  foreground            bring it back\n"
         "  wait SECONDS          let time pass (printing what changes)\n"
         "  screen                print the screen\n"
         "  help                  this text\n"
         "  quit                  leave\n";
}

std::vector<std::string> Terminal::split(const std::string& line) {
  std::vector<std::string> words;
  std::string cur;
  bool inWord = false, quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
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
    } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      if (inWord) words.push_back(cur);
      cur.clear();
      inWord = false;
    } else {
      cur += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(cur);
  return words;
}

void Terminal::settle() { Automation().settle(); }

void Terminal::showScreen(bool always) {
  std::string screen = Automation().describe();
  if (!always && printedOnce_ && screen == lastScreen_) return;
  lastScreen_ = screen;
  printedOnce_ = true;
  out_ << "--- screen ---\n" << (screen.empty() ? std::string("(nothing on screen)\n") : screen) << std::flush;
}

bool Terminal::execute(const std::string& line) {
  auto words = split(line);
  if (words.empty() || words[0][0] == '#') return true;
  if (echo) out_ << "> " << line << "\n";
  if (words[0] == "quit" || words[0] == "exit") return false;
  std::string error;
  bool ok = run(words, error);
  if (!ok) {
    ++failures_;
    out_ << "! " << error << "\n";
  }
  if (words[0] != "screen" && words[0] != "help") showScreen(false);
  out_ << std::flush;
  return true;
}

bool Terminal::run(const std::vector<std::string>& w, std::string& error) {
  Automation ui;
  const std::string& cmd = w[0];
  auto rest = [&](size_t from) {
    std::string s;
    for (size_t i = from; i < w.size(); ++i) s += (i > from ? " " : "") + w[i];
    return s;
  };
  auto done = [&](bool ok) {
    if (!ok) error = ui.lastError();
    settle();
    return ok;
  };
  if (cmd == "help") {
    out_ << helpText();
    return true;
  }
  if (cmd == "screen") {
    showScreen(true);
    return true;
  }
  if (cmd == "tap") {
    if (w.size() < 2) return (error = "tap what?", false);
    return done(ui.tap(rest(1)));
  }
  if (cmd == "type") {
    if (w.size() < 2) return (error = "type what?", false);
    std::string text;
    bool ok = true;
    if (w.size() >= 3 && (w[1][0] == '#' || w[1][0] == '@')) {
      View* target = ui.resolve(w[1]);
      if (!target) return (error = "nothing on screen matches \"" + w[1] + "\"", false);
      ok = ui.focus(target);
      text = rest(2);
    } else {
      text = rest(1);
    }
    bool pressReturn = text.size() >= 2 && text.compare(text.size() - 2, 2, "\\n") == 0;
    if (pressReturn) text.resize(text.size() - 2);
    if (ok && !text.empty()) ok = ui.type(text);
    if (ok && pressReturn) ok = ui.pressReturn();
    return done(ok);
  }
  if (cmd == "back") return done(ui.back());
  if (cmd == "alert") {
    if (w.size() < 2) return (error = "which button?", false);
    std::string arg = rest(1);
    bool numeric = !arg.empty() && arg.find_first_not_of("0123456789") == std::string::npos;
    return done(numeric ? ui.answerAlert(static_cast<int64_t>(std::stoll(arg))) : ui.answerAlert(arg));
  }
  if (cmd == "tab") {
    if (w.size() < 2) return (error = "which tab?", false);
    std::string arg = rest(1);
    bool numeric = !arg.empty() && arg.find_first_not_of("0123456789") == std::string::npos;
    return done(numeric ? ui.switchTab(static_cast<size_t>(std::stoul(arg))) : ui.switchTab(arg));
  }
  if (cmd == "scroll") {
    std::string dir = w.size() > 1 ? w[1] : "down";
    ScrollView* sv = nullptr;
    if (w.size() > 2) {
      sv = dynamic_cast<ScrollView*>(ui.resolve(rest(2)));
      if (!sv) return (error = "\"" + rest(2) + "\" is not a scrolling view on screen", false);
    } else {
      sv = ui.mainScrollView();
    }
    if (!sv) return (error = "nothing to scroll on this screen", false);
    Size page{sv->bounds().width() * 0.8, sv->bounds().height() * 0.8};
    Point o = sv->contentOffset();
    Point delta;
    if (dir == "down") delta = {0, page.height};
    else if (dir == "up") delta = {0, -page.height};
    else if (dir == "right") delta = {page.width, 0};
    else if (dir == "left") delta = {-page.width, 0};
    else if (dir == "top") delta = {0, sv->minContentOffset().y - o.y};
    else if (dir == "bottom") delta = {0, sv->maxContentOffset().y - o.y};
    else return (error = "scroll up, down, left, right, top or bottom", false);
    return done(ui.scroll(sv, delta));
  }
  if (cmd == "pull") {
    std::string dir = w.size() > 1 ? w[1] : "down";
    ScrollView* sv = nullptr;
    if (w.size() > 2) sv = dynamic_cast<ScrollView*>(ui.resolve(rest(2)));
    if (dir == "down") return done(ui.pullToRefresh(sv));
    if (dir == "up") return done(ui.loadMore(sv));
    return (error = "pull down or pull up", false);
  }
  if (cmd == "pick") {
    if (w.size() > 1 && w[1] == "cancel") return done(ui.cancelPicker());
    return done(ui.pickImage());
  }
  if (cmd == "network") {
    if (w.size() < 2) return (error = "network wifi, cellular or none", false);
    if (w[1] != "wifi" && w[1] != "cellular" && w[1] != "none") return (error = "network wifi, cellular or none", false);
    if (!setNetwork) return (error = "the network cannot be set here", false);
    bool ok = setNetwork(w[1], error);
    settle();
    return ok;
  }
  if (cmd == "background") {
    ui.background();
    settle();
    return true;
  }
  if (cmd == "foreground") {
    ui.foreground();
    settle();
    return true;
  }
  if (cmd == "wait") {
    double seconds = 0;
    try {
      seconds = w.size() > 1 ? std::stod(w[1]) : 1.0;
    } catch (...) {
      return (error = "wait how many seconds?", false);
    }
    if (!(seconds >= 0) || seconds > 3600) return (error = "wait between 0 and 3600 seconds", false);
    auto& loop = base::RunLoop::main();
    double left = seconds;
    while (left > 1e-9) {
      double step = std::min(0.1, left);
      loop.runFor(step);
      left -= step;
      showScreen(false);
    }
    return true;
  }
  error = "unknown command \"" + cmd + "\" (help lists them)";
  return false;
}

int Terminal::runScript(std::istream& in) {
  showScreen(true);
  std::string line;
  while (std::getline(in, line)) {
    if (!execute(line)) break;
  }
  return failures_;
}

void Terminal::runInteractive(std::istream& in) {
  auto& loop = base::RunLoop::main();
  showScreen(true);
  out_ << "(type help for the commands)\n" << std::flush;
  // The reader posts to the loop only while this call runs.
  struct Link {
    std::mutex mutex;
    bool open = true;
  };
  auto link = std::make_shared<Link>();
  auto post = [link, &loop](std::function<void()> fn) {
    std::lock_guard<std::mutex> lock(link->mutex);
    if (link->open) loop.post(std::move(fn));
  };
  // Changes that come by themselves (answers, timers) are printed as they happen.
  auto watcher = Timer::scheduled(loop, 0.2, true, [this](Timer&) { showScreen(false); });
  std::thread reader([this, &in, &loop, post] {
    std::string line;
    while (std::getline(in, line)) {
      post([this, line, &loop] {
        if (!execute(line)) loop.quit();
      });
    }
    post([&loop] { loop.quit(); });
  });
  loop.run();
  {
    std::lock_guard<std::mutex> lock(link->mutex);
    link->open = false;
  }
  watcher->invalidate();
  // The reader may be waiting for input that never comes; it ends with the process.
  reader.detach();
}

}  // namespace ui
