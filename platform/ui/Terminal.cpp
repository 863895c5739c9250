#include "platform/ui/Terminal.h"

#include <atomic>
#include <deque>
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

Terminal::Terminal(std::ostream& out) : out_(out), commands_(standardCommands()) {}
Terminal::~Terminal() = default;

void Terminal::addCommand(Command command) {
  for (auto& c : commands_) {
    if (c.name == command.name) {
      c = std::move(command);
      return;
    }
  }
  commands_.push_back(std::move(command));
}

const Terminal::Command* Terminal::command(const std::string& name) const {
  for (const auto& c : commands_) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

std::string Terminal::helpFor(const std::vector<Command>& commands) {
  constexpr size_t kColumn = 22;
  std::string out = "Commands:\n";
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

void Terminal::print(const std::string& text) { out_ << text << std::flush; }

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
  const Command* c = command(words[0]);
  std::string error;
  bool ok = false;
  if (!c) {
    error = "unknown command \"" + words[0] + "\" (help lists them)";
  } else {
    ok = c->run(*this, words, error);
  }
  if (!ok) {
    ++failures_;
    out_ << "! " << error << "\n";
  }
  if (!c || c->showsScreen) showScreen(false);
  out_ << std::flush;
  return true;
}

void Terminal::waitFor(double seconds) {
  auto& loop = base::RunLoop::main();
  double left = seconds;
  while (left > 1e-9) {
    double step = std::min(0.1, left);
    loop.runFor(step);
    left -= step;
    showScreen(false);
  }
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
  // The reader hands lines over as they come; the loop runs them one at a
  // time, in order: a line that came while another runs (a "wait" runs the
  // loop) waits for it, so piped input behaves as a script does.
  struct Link {
    std::mutex mutex;
    bool open = true;
    std::deque<std::string> lines;
    bool ended = false;   // the input ended
    bool running = false; // a line is being run (loop thread only)
  };
  auto link = std::make_shared<Link>();
  auto pump = [this, link, &loop] {
    if (link->running) return;
    link->running = true;
    for (;;) {
      std::string line;
      bool last = false;
      {
        std::lock_guard<std::mutex> lock(link->mutex);
        if (link->lines.empty()) {
          last = link->ended;
          if (!last) break;
        } else {
          line = std::move(link->lines.front());
          link->lines.pop_front();
        }
      }
      if (last || !execute(line)) {
        loop.quit();
        break;
      }
    }
    link->running = false;
  };
  // Changes that come by themselves (answers, timers) are printed as they happen.
  auto watcher = Timer::scheduled(loop, 0.2, true, [this](Timer&) { showScreen(false); });
  std::thread reader([&in, &loop, link, pump] {
    std::string line;
    bool more = true;
    while (more) {
      more = static_cast<bool>(std::getline(in, line));
      std::lock_guard<std::mutex> lock(link->mutex);
      if (!link->open) return;
      if (more) {
        link->lines.push_back(line);
      } else {
        link->ended = true;
      }
      loop.post(pump);
    }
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
