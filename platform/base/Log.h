#pragma once
// Logging: formatted lines to standard error, each with the time and its
// level ("2026-03-01 09:15:02.114 WARN  request failed: ..."). Lines below
// the threshold (setThreshold; info unless the client is told otherwise) are
// not written. Tests install a capture sink to assert on what was logged;
// captures receive every line, whatever its level, without time or level.
// A line is always one line of printable text: control characters inside
// it (a NUL, an escape sequence, a line break, a bidirectional override)
// are written escaped ("\x00", "\n", "\u202e": base::strings::printable).
//
// Never pass a secret (password, cipher key, digest word) to these functions.

#include <functional>
#include <string>
#include <vector>

namespace base::log {

enum class Level { Error = 0, Warning = 1, Info = 2, Debug = 3 };

// Lines of this level and more severe ones are written (default Info).
void setThreshold(Level level);
Level threshold();
// "error", "warning" (or "warn"), "info", "debug"; false for anything else.
bool parseLevel(const std::string& text, Level& level);

// Writes one line at info level (a trailing newline is added when missing).
void line(const std::string& text);
void line(Level level, const std::string& text);

// printf-style convenience: base::log::format("get urlstr = %s", url.c_str()).
void format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void error(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void warning(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void debug(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Receives every line in place of (or besides) standard error.
using Sink = std::function<void(const std::string&)>;

// Where written lines go in place of standard error (an empty sink: back to
// standard error). The sink gets the whole line, time and level included,
// on whatever thread logged it. The terminal client uses it to print log
// lines above its prompt.
void setWriter(Sink writer);

// Captures every line written while it lives; lines still go to standard
// error unless `quiet` is set. Nested captures all receive the lines.
class Capture {
 public:
  explicit Capture(bool quiet = true);
  ~Capture();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;

  std::vector<std::string> lines() const;
  bool contains(const std::string& fragment) const;
  void clear();

  struct State;  // shared with the log writer

 private:
  State* state_;
};

}  // namespace base::log
