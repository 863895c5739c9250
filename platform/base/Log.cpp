/*
 * Every call ends in write. It saves errno, trims trailing line breaks and escapes control
 * characters. It then gives the bare text to each live Capture before it checks the level, so
 * captures get lines of every level. If any capture is quiet, nothing further is written.
 * Otherwise a line that passes the atomic threshold is stamped and passed to the setWriter sink,
 * or to standard error when no sink is set. Each Capture owns a heap State that it registers in a
 * shared list and unregisters on destruction.
 */
#include "platform/base/Log.h"

#include <cerrno>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "platform/base/Strings.h"

namespace base::log {

// State is shared by one Capture and every writing thread, so its own mutex guards `lines` and
// `quiet`.
struct Capture::State {
  mutable std::mutex mutex;
  std::vector<std::string> lines;
  bool quiet = true;
};

namespace {
std::mutex& registryMutex() {
  static std::mutex m;
  return m;
}
// These are raw pointers, each owned by its Capture, and they are only read or changed under
// registryMutex.
std::vector<Capture::State*>& captures() {
  static std::vector<Capture::State*> v;
  return v;
}
}  // namespace

namespace {
// Kept as an int in an atomic so that setThreshold and write on different threads need no lock. A
// lower number means a more severe level.
std::atomic<int> gThreshold{static_cast<int>(Level::Info)};

std::mutex& writerMutex() {
  static std::mutex m;
  return m;
}
Sink& writerSink() {
  static Sink sink;
  return sink;
}

const char* levelName(Level level) {
  switch (level) {
    case Level::Error: return "ERROR";
    case Level::Warning: return "WARN ";
    case Level::Info: return "INFO ";
    case Level::Debug: return "DEBUG";
  }
  // This is reached only for a value outside the enum's four levels.
  return "INFO ";
}

// "2026-03-01 09:15:02.114 " in local time.
std::string timeStamp() {
  using namespace std::chrono;
  auto now = system_clock::now();
  std::time_t secs = system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&secs, &local);
  char text[32];
  size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  // The milliseconds are taken from the same instant as the seconds. For example, a count ending
  // in 114 gives ".114 ". The 19 characters of date and time plus 5 more fit in the 32 bytes.
  int millis = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
  std::snprintf(text + n, sizeof text - n, ".%03d ", millis);
  return text;
}

void write(Level level, const std::string& text) {
  // A failure is logged before its caller reads errno to say why: the line
  // leaves errno as it found it.
  struct KeepErrno {
    int saved = errno;
    ~KeepErrno() { errno = saved; }
  } keepErrno;
  // Only trailing '\n' and '\r' are cut, so "failed\r\n" becomes "failed". A break inside the text
  // is escaped instead.
  size_t end = text.size();
  while (end > 0 && (text[end - 1] == '\n' || text[end - 1] == '\r')) --end;
  // One line of printable text: a control character inside (a NUL, an
  // escape sequence, a line break) is written escaped ("\x00", "\n"), so
  // that text from outside can neither make the log a binary file, forge
  // lines of its own nor change the terminal that shows it.
  const std::string body = strings::printable(text.substr(0, end));
  // A single quiet capture silences the line for every output, including a non-quiet capture
  // nested around it.
  bool quiet = false;
  {
    std::lock_guard<std::mutex> lock(registryMutex());
    for (auto* c : captures()) {
      std::lock_guard<std::mutex> l(c->mutex);
      c->lines.push_back(body);
      quiet = quiet || c->quiet;
    }
  }
  // The check compares the enum numbers. With the default Info (2), Debug (3) is dropped and Error
  // (0) is written.
  if (quiet || static_cast<int>(level) > gThreshold.load()) return;
  std::string out = timeStamp() + levelName(level) + " " + body + "\n";
  {
    // The sink runs under writerMutex, so setWriter cannot swap it during a call and lines from
    // two threads are not interleaved inside it.
    std::lock_guard<std::mutex> lock(writerMutex());
    if (writerSink()) {
      writerSink()(out);
      return;
    }
  }
  // Standard error is flushed after each line so nothing stays buffered if the process ends.
  std::fwrite(out.data(), 1, out.size(), stderr);
  std::fflush(stderr);
}

void vwrite(Level level, const char* fmt, va_list args) { write(level, strings::vformat(fmt, args)); }
}  // namespace

void setWriter(Sink writer) {
  std::lock_guard<std::mutex> lock(writerMutex());
  writerSink() = std::move(writer);
}

void setThreshold(Level level) { gThreshold = static_cast<int>(level); }
Level threshold() { return static_cast<Level>(gThreshold.load()); }

bool parseLevel(const std::string& text, Level& level) {
  if (text == "error") level = Level::Error;
  else if (text == "warning" || text == "warn") level = Level::Warning;
  else if (text == "info") level = Level::Info;
  else if (text == "debug") level = Level::Debug;
  else return false;
  return true;
}

void line(const std::string& text) { write(Level::Info, text); }
void line(Level level, const std::string& text) { write(level, text); }

void format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  vwrite(Level::Info, fmt, args);
  va_end(args);
}

void error(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  vwrite(Level::Error, fmt, args);
  va_end(args);
}

void warning(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  vwrite(Level::Warning, fmt, args);
  va_end(args);
}

void debug(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  vwrite(Level::Debug, fmt, args);
  va_end(args);
}

// State is registered only after `quiet` is set, so write never sees a half-made state.
Capture::Capture(bool quiet) : state_(new State) {
  state_->quiet = quiet;
  std::lock_guard<std::mutex> lock(registryMutex());
  captures().push_back(state_);
}

Capture::~Capture() {
  {
    std::lock_guard<std::mutex> lock(registryMutex());
    auto& v = captures();
    for (auto it = v.begin(); it != v.end(); ++it) {
      if (*it == state_) {
        v.erase(it);
        break;
      }
    }
  }
  // The state is deleted only after it leaves the registry, so a concurrent write can no longer
  // reach it.
  delete state_;
}

std::vector<std::string> Capture::lines() const {
  std::lock_guard<std::mutex> l(state_->mutex);
  return state_->lines;
}

bool Capture::contains(const std::string& fragment) const {
  std::lock_guard<std::mutex> l(state_->mutex);
  for (const auto& s : state_->lines)
    if (s.find(fragment) != std::string::npos) return true;
  return false;
}

void Capture::clear() {
  std::lock_guard<std::mutex> l(state_->mutex);
  state_->lines.clear();
}

}  // namespace base::log
