#pragma once
// Logging: formatted lines to standard error, as the platform log did. There
// are no levels. Tests install a capture sink to assert on what was logged.
//
// Never pass a secret (password, cipher key, digest word) to these functions.

#include <functional>
#include <string>
#include <vector>

namespace base::log {

// Writes one line (a trailing newline is added when missing).
void line(const std::string& text);

// printf-style convenience: base::log::format("get urlstr = %s", url.c_str()).
void format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Receives every line in place of (or besides) standard error.
using Sink = std::function<void(const std::string&)>;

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
