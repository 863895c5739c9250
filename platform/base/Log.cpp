#include "platform/base/Log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "platform/base/Strings.h"

namespace base::log {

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
std::vector<Capture::State*>& captures() {
  static std::vector<Capture::State*> v;
  return v;
}
}  // namespace

void line(const std::string& text) {
  std::string out = text;
  if (out.empty() || out.back() != '\n') out.push_back('\n');
  bool quiet = false;
  {
    std::lock_guard<std::mutex> lock(registryMutex());
    for (auto* c : captures()) {
      std::lock_guard<std::mutex> l(c->mutex);
      c->lines.push_back(out.substr(0, out.size() - 1));
      quiet = quiet || c->quiet;
    }
  }
  if (!quiet) {
    std::fwrite(out.data(), 1, out.size(), stderr);
    std::fflush(stderr);
  }
}

void format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::string text = strings::vformat(fmt, args);
  va_end(args);
  line(text);
}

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
