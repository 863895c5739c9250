#include "platform/base/UserDefaults.h"

#include <cerrno>

#include <charconv>
#include <cctype>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "platform/base/AppContext.h"
#include "platform/base/Files.h"
#include "platform/base/Log.h"

namespace base {

using nlohmann::json;

struct UserDefaults::Store {
  json values = json::object();
};

namespace {

size_t skipSpace(const std::string& s) {
  size_t i = 0;
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  return i;
}

// Leading whitespace, an optional sign, then the longest run of decimal
// digits: "12abc" is 12, "abc" is 0, values past the range clamp to it.
int64_t integerFromText(const std::string& s) {
  size_t i = skipSpace(s);
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  size_t start = i;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
  if (i == start) return 0;
  std::string digits = (negative ? "-" : "") + s.substr(start, i - start);
  int64_t value = 0;
  auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec == std::errc::result_out_of_range)
    return negative ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
  return value;
}

// The longest leading decimal number: "1.5kg" is 1.5, "-2e3x" is -2000;
// no hexadecimal, infinities or NaN.
double doubleFromText(const std::string& s) {
  size_t i = skipSpace(s);
  std::string text;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    if (s[i] == '-') text.push_back('-');
    ++i;
  }
  size_t mantissa = 0;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) text.push_back(s[i++]), ++mantissa;
  if (i < s.size() && s[i] == '.') {
    text.push_back(s[i++]);
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) text.push_back(s[i++]), ++mantissa;
  }
  if (mantissa == 0) return 0.0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    size_t j = i + 1;
    std::string exponent = "e";
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) exponent.push_back(s[j++]);
    size_t digitsAt = j;
    while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) exponent.push_back(s[j++]);
    if (j > digitsAt) text += exponent;
  }
  double value = 0.0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec == std::errc::result_out_of_range) {
    // Too large becomes infinite, too small becomes zero, keeping the sign.
    bool negative = !text.empty() && text[0] == '-';
    double probe = std::strtod(text.c_str(), nullptr);
    return std::isinf(probe) ? probe : (negative ? -0.0 : 0.0);
  }
  return value;
}

// A text is true when, after spaces and an optional sign with leading zeros,
// it starts with Y, y, T, t or a digit 1-9.
bool boolFromText(const std::string& s) {
  size_t i = skipSpace(s);
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  while (i < s.size() && s[i] == '0') ++i;
  if (i >= s.size()) return false;
  char c = s[i];
  return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

int64_t integerFromDouble(double d) {
  if (std::isnan(d)) return 0;
  if (d >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (d <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(d);
}

// Shortest text that reads back as the same double: 1.5, 0.1, 3, 1e+20.
std::string textFromDouble(double d) {
  char buf[64];
  auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, d);
  return std::string(buf, ptr);
}

// JSON null has no place among the stored values (it would not read back as
// what was stored), nor have non-finite numbers (JSON writes them as null).
bool storable(const json& v) {
  switch (v.type()) {
    case json::value_t::null:
    case json::value_t::discarded:
    case json::value_t::binary:
      return false;
    case json::value_t::number_float:
      return std::isfinite(v.get<double>());
    case json::value_t::array:
      for (const auto& e : v)
        if (!storable(e)) return false;
      return true;
    case json::value_t::object:
      for (const auto& [k, e] : v.items())
        if (!storable(e)) return false;
      return true;
    default:
      return true;
  }
}

}  // namespace

UserDefaults::UserDefaults(std::string filePath) : path_(std::move(filePath)), store_(new Store) {
  if (!files::exists(path_)) return;
  auto text = files::readFile(path_);
  if (!text) {
    log::format("UserDefaults: cannot read %s; starting empty", path_.c_str());
    return;
  }
  json parsed = json::parse(*text, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) {
    log::format("UserDefaults: %s is not a JSON object; starting empty", path_.c_str());
    return;
  }
  store_->values = std::move(parsed);
}

UserDefaults::~UserDefaults() {
  bool pending;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    pending = dirty_;
  }
  if (pending) synchronize();
  delete store_;
}

UserDefaults& UserDefaults::standard() { return AppContext::current().userDefaults(); }

bool UserDefaults::has(const std::string& key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return store_->values.contains(key);
}

void UserDefaults::remove(const std::string& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (store_->values.erase(key) > 0) dirty_ = true;
}

// Arrays, dictionaries (and anything else that is not a number or text)
// hold no bool, number or text: those getters give nullopt for them.

std::optional<bool> UserDefaults::getBool(const std::string& key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = store_->values.find(key);
  if (it == store_->values.end()) return std::nullopt;
  const json& v = *it;
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number_integer()) return v.get<int64_t>() != 0;  // unsigned values above 2^63 are non-zero too
  if (v.is_number_float()) return v.get<double>() != 0.0;
  if (v.is_string()) return boolFromText(v.get_ref<const std::string&>());
  return std::nullopt;
}

std::optional<int64_t> UserDefaults::getInteger(const std::string& key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = store_->values.find(key);
  if (it == store_->values.end()) return std::nullopt;
  const json& v = *it;
  if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
  if (v.is_number_unsigned()) {
    uint64_t u = v.get<uint64_t>();
    return u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ? std::numeric_limits<int64_t>::max()
                                                                           : static_cast<int64_t>(u);
  }
  if (v.is_number_integer()) return v.get<int64_t>();
  if (v.is_number_float()) return integerFromDouble(v.get<double>());
  if (v.is_string()) return integerFromText(v.get_ref<const std::string&>());
  return std::nullopt;
}

std::optional<double> UserDefaults::getDouble(const std::string& key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = store_->values.find(key);
  if (it == store_->values.end()) return std::nullopt;
  const json& v = *it;
  if (v.is_boolean()) return v.get<bool>() ? 1.0 : 0.0;
  if (v.is_number()) return v.get<double>();
  if (v.is_string()) return doubleFromText(v.get_ref<const std::string&>());
  return std::nullopt;
}

std::optional<std::string> UserDefaults::getString(const std::string& key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = store_->values.find(key);
  if (it == store_->values.end()) return std::nullopt;
  const json& v = *it;
  if (v.is_string()) return v.get<std::string>();
  if (v.is_boolean()) return std::string(v.get<bool>() ? "1" : "0");
  if (v.is_number_unsigned()) return std::to_string(v.get<uint64_t>());
  if (v.is_number_integer()) return std::to_string(v.get<int64_t>());
  if (v.is_number_float()) return textFromDouble(v.get<double>());
  return std::nullopt;
}

bool UserDefaults::getValue(const std::string& key, json& out) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = store_->values.find(key);
  if (it == store_->values.end()) return false;
  out = *it;
  return true;
}

void UserDefaults::setBool(const std::string& key, bool value) { setValue(key, json(value)); }
void UserDefaults::setInteger(const std::string& key, int64_t value) { setValue(key, json(value)); }
void UserDefaults::setDouble(const std::string& key, double value) { setValue(key, json(value)); }
void UserDefaults::setString(const std::string& key, const std::string& value) { setValue(key, json(value)); }

void UserDefaults::setValue(const std::string& key, const json& value) {
  // Setting null removes the key, as setting nothing did on the platform.
  if (value.is_null()) {
    remove(key);
    return;
  }
  if (!storable(value)) {
    log::format("UserDefaults: value for \"%s\" holds null or a non-finite number; not stored", key.c_str());
    return;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  store_->values[key] = value;
  dirty_ = true;
}

std::vector<std::string> UserDefaults::keys() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> out;
  for (auto it = store_->values.begin(); it != store_->values.end(); ++it) out.push_back(it.key());
  return out;
}

bool UserDefaults::synchronize() {
  // The write happens under the lock, so two synchronize() calls can never
  // land an older snapshot over a newer one.
  std::lock_guard<std::mutex> lock(mutex_);
  return writeLocked();
}

bool UserDefaults::setAndSynchronize(const json& changes) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!changes.is_object()) return false;
  for (const auto& [key, value] : changes.items()) {
    if (!value.is_null() && !storable(value)) {
      log::format("UserDefaults: value for \"%s\" holds null or a non-finite number; nothing stored", key.c_str());
      errno = EINVAL;
      return false;
    }
  }
  // What the keys held before (null: absent), to go back to.
  json before = json::object();
  for (const auto& [key, value] : changes.items()) {
    auto it = store_->values.find(key);
    before[key] = it == store_->values.end() ? json() : *it;
    if (value.is_null())
      store_->values.erase(key);
    else
      store_->values[key] = value;
  }
  if (writeLocked()) return true;
  const int why = errno;
  for (const auto& [key, value] : before.items()) {
    if (value.is_null())
      store_->values.erase(key);
    else
      store_->values[key] = value;
  }
  errno = why;
  return false;
}

bool UserDefaults::writeLocked() {
  std::string folder = files::parentPath(path_);
  if (!folder.empty() && !files::isDirectory(folder) && !files::createDirectories(folder)) {
    const int why = errno;
    log::format("UserDefaults: cannot create %s", folder.c_str());
    errno = why;
    return false;
  }
  std::string text;
  try {
    text = store_->values.dump(2);
  } catch (const json::exception&) {
    // A text that is not UTF-8 cannot be written as JSON; keep everything
    // else rather than fail the whole write.
    log::line("UserDefaults: a stored text is not UTF-8; its bad bytes are written as U+FFFD");
    text = store_->values.dump(2, ' ', false, json::error_handler_t::replace);
  }
  if (!files::writeFileAtomically(path_, text + "\n", 0600)) {
    const int why = errno;
    log::format("UserDefaults: cannot write %s", path_.c_str());
    errno = why;
    // Still to be written: a change stays pending (written by a later
    // synchronize, or at the end).
    dirty_ = true;
    return false;
  }
  dirty_ = false;
  return true;
}

}  // namespace base
