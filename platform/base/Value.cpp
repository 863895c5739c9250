#include "platform/base/Value.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include <nlohmann/json.hpp>

#include "platform/base/Log.h"

namespace base {

namespace {

constexpr const char* kGuardFormat = "-------%s Crash Method Class %s-------";

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Skips leading whitespace; answers the position of the first other byte.
size_t skipSpaces(const std::string& s) {
  size_t i = 0;
  while (i < s.size() && isSpace(s[i])) ++i;
  return i;
}

}  // namespace

NumberStart numberStart(const std::string& text) {
  NumberStart start{skipSpaces(text), false};
  if (start.digits < text.size() && (text[start.digits] == '+' || text[start.digits] == '-'))
    start.negative = text[start.digits++] == '-';
  return start;
}

namespace {

int64_t leadingInteger(const std::string& s) {
  auto [i, negative] = numberStart(s);
  // Accumulate toward the sign so INT64_MIN is reachable; saturate on overflow.
  int64_t value = 0;
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  for (; i < s.size() && isDigit(s[i]); ++i) {
    int d = s[i] - '0';
    if (!negative) {
      if (value > (kMax - d) / 10) return kMax;
      value = value * 10 + d;
    } else {
      if (value < (kMin + d) / 10) return kMin;
      value = value * 10 - d;
    }
  }
  return value;
}

double leadingDouble(const std::string& s) {
  auto [i, negative] = numberStart(s);
  // Only a decimal number counts: no "inf", "nan" or hexadecimal forms.
  bool startsNumber = i < s.size() && (isDigit(s[i]) || (s[i] == '.' && i + 1 < s.size() && isDigit(s[i + 1])));
  if (!startsNumber) return 0.0;
  double value = 0.0;
  const char* first = s.data() + i;
  const char* last = s.data() + s.size();
  auto result = std::from_chars(first, last, value, std::chars_format::general);
  if (result.ec == std::errc::result_out_of_range) {
    std::string part(first, result.ptr);
    value = std::strtod(part.c_str(), nullptr);  // gives HUGE_VAL or 0 as the platform did
  } else if (result.ec != std::errc()) {
    return 0.0;
  }
  return negative ? -value : value;
}

int64_t truncateToInt(double d) {
  if (std::isnan(d)) return 0;
  if (d >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (d <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(d);
}

// The shortest text that reads back as the same double, written the way the
// platform writes numbers: plain digits for integral values up to 17 digits,
// no trailing zeros, an exponent only for very large or very small values.
std::string formatDouble(double d) {
  if (std::isnan(d)) return "nan";
  if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
  if (d == 0.0) return "0";
  char sci[64];
  auto res = std::to_chars(sci, sci + sizeof sci, d, std::chars_format::scientific);
  std::string shortest(sci, res.ptr);
  size_t e = shortest.find('e');
  int exponent = std::atoi(shortest.c_str() + e + 1);
  int digits = 0;
  for (size_t i = 0; i < e; ++i)
    if (isDigit(shortest[i])) ++digits;
  int precision = digits;
  if (exponent + 1 <= 17 && exponent + 1 > precision) precision = exponent + 1;
  char out[64];
  std::snprintf(out, sizeof out, "%.*g", precision, d);
  return out;
}

}  // namespace

json objectWithKey(const json& dict, const std::string& key) {
  if (dict.is_object()) {
    auto it = dict.find(key);
    if (it != dict.end()) return *it;
  }
  return json("");
}

json nonull(const json& value) {
  json copy = value;
  removeNulls(copy);
  return copy;
}

void removeNulls(json& value) {
  if (value.is_null()) {
    value = "";
  } else if (value.is_structured()) {
    for (auto& element : value) removeNulls(element);
  }
}

int64_t intValue(const json& value) {
  switch (value.type()) {
    case json::value_t::number_integer:
      return value.get<int64_t>();
    case json::value_t::number_unsigned: {
      uint64_t u = value.get<uint64_t>();
      return u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ? std::numeric_limits<int64_t>::max()
                                                                             : static_cast<int64_t>(u);
    }
    case json::value_t::number_float:
      return truncateToInt(value.get<double>());
    case json::value_t::boolean:
      return value.get<bool>() ? 1 : 0;
    case json::value_t::string:
      return leadingInteger(value.get_ref<const std::string&>());
    default:
      return 0;
  }
}

int32_t clampToInt32(int64_t value) {
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

int32_t int32Value(const json& value) { return clampToInt32(intValue(value)); }

double floatValue(const json& value) {
  switch (value.type()) {
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float:
      return value.get<double>();
    case json::value_t::boolean:
      return value.get<bool>() ? 1.0 : 0.0;
    case json::value_t::string:
      return leadingDouble(value.get_ref<const std::string&>());
    default:
      return 0.0;
  }
}

bool boolValue(const json& value) {
  switch (value.type()) {
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
      return value.get<int64_t>() != 0;
    case json::value_t::number_float:
      return value.get<double>() != 0.0;
    case json::value_t::boolean:
      return value.get<bool>();
    case json::value_t::string: {
      const std::string& s = value.get_ref<const std::string&>();
      size_t i = skipSpaces(s);
      auto startsWithWord = [&](const char* word) {
        size_t j = i;
        for (const char* w = word; *w; ++w, ++j) {
          if (j >= s.size()) return false;
          char c = s[j];
          if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
          if (c != *w) return false;
        }
        return true;
      };
      if (startsWithWord("true") || startsWithWord("yes")) return true;
      if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
      while (i < s.size() && s[i] == '0') ++i;
      return i < s.size() && s[i] >= '1' && s[i] <= '9';
    }
    default:
      return false;
  }
}

std::string textOf(const json& value) {
  switch (value.type()) {
    case json::value_t::string:
      return value.get<std::string>();
    case json::value_t::number_integer:
      return std::to_string(value.get<int64_t>());
    case json::value_t::number_unsigned:
      return std::to_string(value.get<uint64_t>());
    case json::value_t::number_float:
      return formatDouble(value.get<double>());
    case json::value_t::boolean:
      return value.get<bool>() ? "1" : "0";
    case json::value_t::null:
      return "<null>";
    case json::value_t::object:
    case json::value_t::array:
      return toJson(value);
    default:
      return "";
  }
}

std::string textOfKey(const json& dict, const std::string& key) {
  if (dict.is_object()) {
    auto it = dict.find(key);
    if (it != dict.end()) return textOf(*it);
  }
  return "(null)";
}

bool isNull(const json& value) { return value.is_null(); }

bool ifnull(const std::string& text) { return text.empty(); }

void logGuard(const char* collectionClass, const char* guardName) {
  log::format(kGuardFormat, collectionClass, guardName);
}

const json* safeAt(const json& array, size_t index) {
  if (array.is_array() && index < array.size()) return &array[index];
  logGuard("NSArray", kGuardReadImmutable);
  return nullptr;
}

void safeSet(json& dict, const std::string& key, const json* value) {
  if (value == nullptr) {
    logGuard("NSMutableDictionary", kGuardStore);
    return;
  }
  if (dict.is_null()) dict = json::object();
  if (!dict.is_object()) {
    log::format("safeSet: cannot store \"%s\" into a %s", key.c_str(), dict.type_name());
    return;
  }
  dict[key] = *value;
}

bool jsonNestingWithin(const std::string& text, size_t maxDepth) {
  size_t depth = 0;
  bool inString = false;
  const char* p = text.data();
  const char* end = p + text.size();
  for (; p < end; ++p) {
    char c = *p;
    if (inString) {
      if (c == '\\') {
        ++p;  // the escaped character, whatever it is
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > maxDepth) return false;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return true;
}

namespace {

bool parseTopLevel(const std::string& text, json& out, bool objectOnly, const json::parser_callback_t& callback = {}) {
  if (!jsonNestingWithin(text)) {
    log::format("JSON: cannot parse %zu bytes: nested deeper than %zu levels", text.size(), kMaxJsonDepth);
    return false;
  }
  json parsed;
  try {
    parsed = json::parse(text, callback);
  } catch (const json::parse_error& e) {
    // The library's message ends with the bytes last read; they may belong
    // to an answer that should not be logged, so they are cut off.
    std::string what = e.what();
    size_t cut = what.find("; last read");
    if (cut != std::string::npos) what.resize(cut);
    log::format("JSON: cannot parse %zu bytes: %s", text.size(), what.c_str());
    return false;
  } catch (const std::exception& e) {
    log::format("JSON: cannot parse %zu bytes: %s", text.size(), e.what());
    return false;
  }
  bool accepted = objectOnly ? parsed.is_object() : (parsed.is_object() || parsed.is_array());
  if (!accepted) {
    log::format("JSON: top level is %s, expected %s", parsed.type_name(),
                objectOnly ? "an object" : "an object or an array");
    return false;
  }
  out = std::move(parsed);
  return true;
}

}  // namespace

bool parseJson(const std::string& text, json& out) { return parseTopLevel(text, out, false); }

bool parseJsonObject(const std::string& text, json& out) { return parseTopLevel(text, out, true); }

bool parseJsonTakingMembers(const std::string& text, const std::string& key, const std::function<void(json&&)>& take,
                            const std::function<void()>& restart, json& out) {
  using Event = json::parse_event_t;
  std::string current;  // the top-level key whose value is being read
  bool inList = false;  // inside the array under `key`
  // Depth 1 is the top level's keys and values, depth 2 the members of its
  // arrays (a member that is an object or array ends at depth 2 too).
  auto callback = [&](int depth, Event event, json& parsed) {
    if (depth == 1) {
      if (event == Event::key) {
        current = parsed.get<std::string>();
        inList = false;
        if (current == key && restart) restart();
      } else if (event == Event::array_start) {
        inList = current == key;
      } else if (event == Event::array_end) {
        inList = false;
      }
      return true;
    }
    if (depth == 2 && inList && (event == Event::object_end || event == Event::array_end || event == Event::value)) {
      take(std::move(parsed));
      return false;  // left out of the array
    }
    return true;
  };
  return parseTopLevel(text, out, false, callback);
}

std::string toJson(const json& value) {
  try {
    return value.dump();
  } catch (const json::type_error&) {
    log::line("JSON: invalid UTF-8 in a text, written as U+FFFD");
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
  }
}

}  // namespace base
