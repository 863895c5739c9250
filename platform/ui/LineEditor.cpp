#include "platform/ui/LineEditor.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <readline/history.h>
#include <readline/readline.h>

#include <algorithm>
#include <condition_variable>
#include <iterator>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"

namespace ui {

namespace {

// Readline calls plain functions: they reach the running editor here.
LineEditor* gEditor = nullptr;
std::vector<std::string> gMatches;
size_t gNextMatch = 0;
// Readline is handing over the line just entered: it draws the prompt
// again itself once the handler returns.
bool gInHandler = false;
// Return was pressed: the line is drawn once more as it stays on screen.
bool gEntering = false;

void lineHandler(char* raw) {
  std::optional<std::string> line;
  if (raw) {
    line = raw;
    std::free(raw);
  }
  gInHandler = true;
  if (gEditor && gEditor->onLine) gEditor->onLine(std::move(line));
  gInHandler = false;
}

char* nextMatch(const char*, int state) {
  if (state == 0) gNextMatch = 0;
  if (gNextMatch >= gMatches.size()) return nullptr;
  return strdup(gMatches[gNextMatch++].c_str());
}

// A text with a space or a quote goes in quotes, as the command line splits words.
std::string quoted(const std::string& text) {
  if (text.find_first_of(" \t\"\\") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

char** attemptCompletion(const char* text, int start, int) {
  rl_attempted_completion_over = 1;  // never file names
  gMatches.clear();
  if (!gEditor || !gEditor->complete) return nullptr;
  const std::string word(text);
  const bool inQuotes = rl_completion_quote_character == '"';
  for (const auto& candidate : gEditor->complete(std::string(rl_line_buffer, static_cast<size_t>(start)), word)) {
    if (candidate.compare(0, word.size(), word) != 0) continue;
    gMatches.push_back(inQuotes ? candidate : quoted(candidate));
  }
  if (gMatches.empty()) return nullptr;
  return rl_completion_matches(text, nextMatch);
}

// Draws the line with its secret parts as "*", one per byte, so that the
// columns readline counts are the ones shown. A paste the editor holds
// whole has several lines: each is asked on its own, and each keeps its
// line break.
void maskedRedisplay() {
  const size_t end = rl_end > 0 ? static_cast<size_t>(rl_end) : 0;
  if (!gEditor || !gEditor->secretFrom || !rl_line_buffer || end == 0) {
    rl_redisplay();
    return;
  }
  std::string typed(rl_line_buffer, end);
  bool masked = false;
  // An answer to a secret question, and a paste's line after one that asks
  // for a secret, are secret whole.
  bool wholeSecret = gEditor->askingSecret();
  for (size_t start = 0; start < end;) {
    const size_t nl = typed.find('\n', start);
    const size_t stop = nl == std::string::npos ? end : nl;
    const std::string line = typed.substr(start, stop - start);
    const bool hidden = gEntering && gEditor->hidesLine && gEditor->hidesLine(line);
    const size_t from = wholeSecret || hidden ? 0 : gEditor->secretFrom(line);
    if (from != std::string::npos && start + from < stop) {
      std::memset(rl_line_buffer + start + from, '*', stop - start - from);
      masked = true;
    }
    wholeSecret = !wholeSecret && gEditor->asksForSecret && gEditor->asksForSecret(line);
    start = stop + 1;
  }
  rl_redisplay();
  if (masked) std::memcpy(rl_line_buffer, typed.data(), end);
  std::fill(typed.begin(), typed.end(), '\0');
}

// Return: a line typed ahead leaves the screen as it is entered (it is
// shown where it runs, once); any other is entered as usual, drawn once
// more as it stays (a line that shows nothing of itself as stars).
int acceptLine(int count, int key) {
  if (!gEditor || !gEditor->typingAhead || !gEditor->typingAhead()) {
    gEntering = true;
    maskedRedisplay();
    gEntering = false;
    return rl_newline(count, key);
  }
  std::string line(rl_line_buffer, rl_end > 0 ? static_cast<size_t>(rl_end) : 0);
  rl_clear_visible_line();
  rl_free_undo_list();
  rl_replace_line("", 0);
  rl_point = rl_end = 0;
  rl_forced_update_display();
  if (gEditor->onLine) gEditor->onLine(std::move(line));
  return 0;
}

}  // namespace

// Waits for keys on a thread of its own and hands each batch to readline on
// the loop, one at a time.
struct LineEditor::Reader {
  std::mutex mutex;
  std::condition_variable handled;
  bool pending = false;
  bool stopped = false;
  int wake[2] = {-1, -1};
  std::thread thread;
};

namespace {
// The terminal as EchoHeld found it, while it holds the echo.
struct termios gFound {};
volatile sig_atomic_t gHeldFd = -1;
constexpr int kEndingSignals[] = {SIGTERM, SIGHUP, SIGQUIT};
struct sigaction gPreviousActions[std::size(kEndingSignals)];

void putBackAndEnd(int signal) {
  if (gHeldFd >= 0) ::tcsetattr(gHeldFd, TCSANOW, &gFound);
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}
}  // namespace

EchoHeld::EchoHeld(int fd) {
  struct termios modes {};
  if (gHeldFd >= 0 || !::isatty(fd) || ::tcgetattr(fd, &modes) != 0) return;
  gFound = modes;
  gHeldFd = fd;
  struct sigaction action {};
  action.sa_handler = putBackAndEnd;
  sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < std::size(kEndingSignals); ++i) ::sigaction(kEndingSignals[i], &action, &gPreviousActions[i]);
  // Lines stay lines (the editor takes them whole); only the echo goes.
  modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
  ::tcsetattr(fd, TCSANOW, &modes);
}

EchoHeld::~EchoHeld() { release(); }

void EchoHeld::release() {
  if (gHeldFd < 0) return;
  ::tcsetattr(gHeldFd, TCSANOW, &gFound);
  gHeldFd = -1;
  for (size_t i = 0; i < std::size(kEndingSignals); ++i) ::sigaction(kEndingSignals[i], &gPreviousActions[i], nullptr);
}

LineEditor::LineEditor(std::string prompt, std::string historyFile)
    : prompt_(std::move(prompt)), historyFile_(std::move(historyFile)) {}

LineEditor::~LineEditor() { stop(); }

void LineEditor::start(base::RunLoop& loop) {
  if (running_ || gEditor) return;
  gEditor = this;
  running_ = true;
  rl_readline_name = "orvane";
  // The client handles Ctrl-C itself; readline installs no signal handlers.
  rl_catch_signals = 0;
  rl_catch_sigwinch = 0;
  rl_attempted_completion_function = attemptCompletion;
  rl_redisplay_function = maskedRedisplay;
  static char breaks[] = " \t";
  static char quotes[] = "\"";
  rl_basic_word_break_characters = breaks;
  rl_completer_word_break_characters = breaks;
  rl_completer_quote_characters = quotes;
  using_history();
  stifle_history(kHistoryLength);
  const std::string note = readHistory();
  // Pasted lines are lines: each newline enters one (bracketed paste would
  // make them one line with newlines inside).
  rl_variable_bind("enable-bracketed-paste", "off");
  rl_bind_key('\r', acceptLine);
  rl_bind_key('\n', acceptLine);
  // Readline takes the terminal as it finds it (echoing or not) for the
  // one to put back, and draws the line only where it echoes.
  EchoHeld::release();
  rl_callback_handler_install(prompt_.c_str(), lineHandler);
  if (!note.empty()) print(note);

  auto reader = std::make_shared<Reader>();
  reader_ = reader;
  if (pipe(reader->wake) != 0) reader->wake[0] = reader->wake[1] = -1;
  reader->thread = std::thread([reader, &loop] {
    for (;;) {
      pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {reader->wake[0], POLLIN, 0}};
      int n = poll(fds, reader->wake[0] >= 0 ? 2 : 1, -1);
      if (n < 0) continue;  // a signal
      if (fds[1].revents) return;
      if (!fds[0].revents) continue;
      {
        std::lock_guard<std::mutex> lock(reader->mutex);
        if (reader->stopped) return;
        reader->pending = true;
      }
      loop.post([reader] {
        bool live;
        {
          std::lock_guard<std::mutex> lock(reader->mutex);
          live = !reader->stopped;
        }
        if (live && gEditor) rl_callback_read_char();
        std::lock_guard<std::mutex> lock(reader->mutex);
        reader->pending = false;
        reader->handled.notify_all();
      });
      std::unique_lock<std::mutex> lock(reader->mutex);
      reader->handled.wait(lock, [&] { return !reader->pending || reader->stopped; });
      if (reader->stopped) return;
    }
  });
}

void LineEditor::stop() {
  if (!running_) return;
  running_ = false;
  if (auto reader = reader_) {
    {
      std::lock_guard<std::mutex> lock(reader->mutex);
      reader->stopped = true;
      reader->handled.notify_all();
    }
    if (reader->wake[1] >= 0) {
      char c = 0;
      [[maybe_unused]] ssize_t w = write(reader->wake[1], &c, 1);
    }
    if (reader->thread.joinable()) reader->thread.join();
    for (int fd : reader->wake) {
      if (fd >= 0) close(fd);
    }
    reader_.reset();
  }
  rl_clear_visible_line();  // the prompt of a line that never came
  rl_callback_handler_remove();
  rl_redisplay_function = rl_redisplay;
  saveHistory();
  if (gEditor == this) gEditor = nullptr;
  std::fflush(stdout);
}

std::string LineEditor::readHistory() {
  historyKept_ = !historyFile_.empty();
  if (!historyKept_) return "";
  std::string notAFile;
  const auto text = base::files::readRegularFile(historyFile_, &notAFile);
  if (!notAFile.empty()) {
    // Not ours to read or to write: whatever it leads to stays as it is.
    historyKept_ = false;
    return "(the history is not kept: " + historyFile_ + " is " + notAFile +
           ", not a regular file; remove it, and the next run makes it afresh)";
  }
  if (!text) return "";
  size_t start = 0;
  while (start < text->size()) {
    size_t end = text->find('\n', start);
    if (end == std::string::npos) end = text->size();
    const std::string line = text->substr(start, end - start);
    start = end + 1;
    // A line that carries a secret (one an older run kept) is not recalled,
    // and goes from the file when it is saved.
    if (line.empty() || (secretFrom && secretFrom(line) != std::string::npos)) continue;
    add_history(line.c_str());
  }
  using_history();
  return "";
}

void LineEditor::saveHistory() {
  if (!historyKept_) return;
  // Something other than a regular file put there meanwhile is left alone.
  if (!base::files::notAFileAt(historyFile_).empty()) return;
  std::string text;
  if (HIST_ENTRY** entries = history_list()) {
    for (size_t i = 0; entries[i]; ++i) text += std::string(entries[i]->line) + "\n";
  }
  // A new file in the name's place: the commands a person typed are theirs
  // only, and a file cut short by a full disk never takes the old one's place.
  base::files::writeFileAtomically(historyFile_, text, 0600);
}

void LineEditor::print(const std::string& text) {
  if (text.empty()) return;
  if (!running_) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    return;
  }
  // Clear the prompt and the line being typed from the screen (not from
  // readline), write, then draw them again below.
  rl_clear_visible_line();
  std::fwrite(text.data(), 1, text.size(), stdout);
  if (text.back() != '\n') std::fputc('\n', stdout);
  std::fflush(stdout);
  rl_forced_update_display();
}

void LineEditor::cancelLine() {
  if (!running_) return;
  rl_callback_sigcleanup();
  std::fputs("^C", stdout);
  rl_replace_line("", 0);
  rl_point = rl_end = 0;
  rl_crlf();
  rl_on_new_line();
  rl_redisplay();
}

void LineEditor::ask(const std::string& prompt, bool secret) {
  asking_ = true;
  askingSecret_ = secret;
  showPrompt(prompt);
}

void LineEditor::endAsk() {
  if (!asking_) return;
  asking_ = askingSecret_ = false;
  showPrompt(prompt_);
}

void LineEditor::showPrompt(const std::string& prompt) {
  if (!running_) return;
  if (gInHandler) {
    rl_set_prompt(prompt.c_str());
    return;
  }
  rl_clear_visible_line();
  rl_set_prompt(prompt.c_str());
  rl_forced_update_display();
}

void LineEditor::addHistory(const std::string& line) {
  if (line.empty()) return;
  HIST_ENTRY* last = history_length > 0 ? history_get(history_base + history_length - 1) : nullptr;
  if (last && line == last->line) return;  // the same line again is kept once
  add_history(line.c_str());
  // The line being typed now is a new one, after the one just kept (not an
  // entry of the history that editing would change).
  using_history();
}

}  // namespace ui
