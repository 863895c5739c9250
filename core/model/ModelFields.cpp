#include "core/model/ModelFields.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>
#include <utility>

#include "platform/base/Log.h"
#include "platform/base/Value.h"

using nlohmann::json;

namespace modelfields {

// The value under the key without copying it; nullptr when absent (which
// reads as the empty text, whose numeric value is 0).
static const json* lookup(const json& dict, const char* key) {
  if (!dict.is_object()) return nullptr;
  auto it = dict.find(key);
  return it == dict.end() ? nullptr : &*it;
}

std::string textField(const json& dict, const char* key) {
  const json* v = lookup(dict, key);
  if (!v) return "";
  if (v->is_string()) return v->get_ref<const std::string&>();
  if (v->is_number() || v->is_boolean()) return base::textOf(*v);
  return "";
}

int64_t idField(const json& dict, const char* key) {
  const json* v = lookup(dict, key);
  return v ? base::intValue(*v) : 0;
}

int32_t intField(const json& dict, const char* key) {
  const int64_t value = idField(dict, key);
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) {
    base::log::line(base::log::Level::Warning,
                    std::string("refused \"") + key + "\": " + std::to_string(value) + " is out of range");
    return 0;
  }
  return static_cast<int32_t>(value);
}

float floatField(const json& dict, const char* key) {
  const json* v = lookup(dict, key);
  return v ? static_cast<float>(base::floatValue(*v)) : 0.0f;
}

ModelValue valueField(const json& dict, const char* key) {
  return ModelValue::fromJson(base::objectWithKey(dict, key));
}

namespace {

// A whole number written out in full as text: blanks, an optional sign,
// digits, and at most a point followed by zeros ("1004.0"). Anything else
// after the digits ("12abc", "12.5", "1e3", "12 ") is not a number id,
// though the leading number of such a text would read as one.
// The digits of such a text, and whether a minus sign came before them;
// nullopt for any other text.
std::optional<std::pair<std::string_view, bool>> wholeNumberDigits(const std::string& text) {
  const auto [digits, negative] = base::numberStart(text);
  size_t i = digits;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  if (i == digits) return std::nullopt;
  const std::string_view number(text.data() + digits, i - digits);
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && text[i] == '0') ++i;
  }
  if (i != text.size()) return std::nullopt;
  return std::make_pair(number, negative);
}

std::optional<int64_t> wholeNumberText(const std::string& text) {
  const auto whole = wholeNumberDigits(text);
  if (!whole || whole->second) return std::nullopt;
  const std::string_view number = whole->first;
  const size_t first = number.find_first_not_of('0');
  if (first == std::string_view::npos) return std::nullopt;  // zero
  int64_t value = 0;
  const auto [end, error] = std::from_chars(number.data() + first, number.data() + number.size(), value);
  if (error != std::errc() || end != number.data() + number.size()) return std::nullopt;  // beyond 64 bits
  return value;
}

}  // namespace

std::optional<int64_t> numberID(const json& value) {
  if (value.is_number_unsigned()) {
    const uint64_t n = value.get<uint64_t>();
    if (n > 0 && n <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return static_cast<int64_t>(n);
    return std::nullopt;
  }
  if (value.is_number_integer()) {
    const int64_t n = value.get<int64_t>();
    return n > 0 ? std::optional<int64_t>(n) : std::nullopt;
  }
  if (value.is_number_float()) {
    // A whole number sent as 12.0 reads back as the same id; 2^53 is where
    // doubles stop holding every whole number.
    const double d = value.get<double>();
    if (d >= 1 && d <= 9007199254740992.0 && std::floor(d) == d) return static_cast<int64_t>(d);
    return std::nullopt;
  }
  if (value.is_string()) return wholeNumberText(value.get_ref<const std::string&>());
  return std::nullopt;
}

std::optional<int64_t> numberIDField(const json& dict, const char* key) {
  const json* v = lookup(dict, key);
  return v ? numberID(*v) : std::nullopt;
}

std::string numberIDText(const json& value) {
  const auto id = numberID(value);
  return id ? std::to_string(*id) : std::string();
}

std::string numberIDText(const json& dict, const char* key) {
  const auto id = numberIDField(dict, key);
  return id ? std::to_string(*id) : std::string();
}

bool isNumberID(const std::string& text) { return wholeNumberText(text).has_value(); }

bool hasNumberID(const json& dict, const char* key) { return numberIDField(dict, key).has_value(); }

bool isTextID(const std::string& text) { return !text.empty(); }

bool readsAsZero(const std::string& text) {
  const auto whole = wholeNumberDigits(text);
  return whole && whole->first.find_first_not_of('0') == std::string_view::npos;
}

std::string textIDField(const json& dict, const char* key) {
  const json* v = lookup(dict, key);
  // A boolean's text ("1", "0") would name another object.
  return v && !v->is_boolean() ? textField(dict, key) : std::string();
}

bool hasTextID(const json& dict, const char* key) { return isTextID(textIDField(dict, key)); }

}  // namespace modelfields
