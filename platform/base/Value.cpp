/*
 * Converts JSON values to integers, doubles, booleans and text by lenient rules, reads strings by
 * their leading number, and gives checked access to arrays and dictionaries that logs a guard line
 * instead of failing. It also parses JSON text and writes JSON back. parseJson, parseJsonObject
 * and parseJsonTakingMembers first refuse text nested too deep, and cut the tail off the library's
 * error messages before logging them. parseJsonTakingMembers drives the library's event reader
 * with MemberTaker, so each member of one top-level array reaches the caller as soon as it is
 * whole. toJson falls back to U+FFFD replacement when a text is not UTF-8.
 */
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

// logGuard fills the two %s with the collection's class name first and then the guard name.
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

// Answers the index just past the leading whitespace and at most one sign, and whether that sign
// was '-'. No digit is required, so "  -12" gives {3, true} and " -x" gives {2, true}.
NumberStart numberStart(const std::string& text) {
  NumberStart start{skipSpaces(text), false};
  if (start.digits < text.size() && (text[start.digits] == '+' || text[start.digits] == '-'))
    start.negative = text[start.digits++] == '-';
  return start;
}

namespace {

// "12abc" is 12, and text with no leading digit is 0. The checks test whether value*10±d would
// leave the range before computing it. For "9223372036854775808", value is 922337203685477580 at
// the last digit and (kMax-8)/10 is 922337203685477579, so the answer is kMax.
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
      // Division truncates toward zero, so for "-9223372036854775808" (kMin+8)/10 equals value at
      // the last digit and the test fails. value*10-8 then lands exactly on kMin.
      if (value < (kMin + d) / 10) return kMin;
      value = value * 10 - d;
    }
  }
  return value;
}

// The sign has already been consumed, so from_chars reads only the magnitude, and the sign is
// applied at the end. ".5" counts because a digit follows the dot. "." alone, "inf" and "0x1" all
// give 0.0, and "-0" gives -0.0.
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
    // result.ptr marks the end of the matched number, so only that part reaches strtod. For
    // example "1e999kg" gives strtod("1e999"), which is infinite, and a leading '-' turns it into
    // -inf.
    std::string part(first, result.ptr);
    value = std::strtod(part.c_str(), nullptr);  // gives HUGE_VAL or 0 as the platform did
  } else if (result.ec != std::errc()) {
    return 0.0;
  }
  return negative ? -value : value;
}

// Truncates toward zero (2.9 is 2, -2.9 is -2). NaN is 0, and values at or beyond ±2^63 saturate,
// because the literal bounds both round to ±2^63 as doubles.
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
  // Both 0.0 and -0.0 compare equal to zero, so both print "0".
  if (d == 0.0) return "0";
  char sci[64];
  // Scientific to_chars yields the fewest significant digits that read back exactly. Its digit
  // count becomes the %g precision, raised to exponent+1 for integral values of up to 17 digits.
  // For 1234000 ("1.234e+06") the precision becomes 7 and "%.7g" prints "1234000". For 1e20 the
  // exponent exceeds 17, so the precision stays 1 and it prints "1e+20". For 0.1 ("1e-01") the
  // precision is 1 and it prints "0.1".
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

// A missing key, or a dict that is not an object, gives an empty string rather than null. A null
// stored under the key comes back as null.
json objectWithKey(const json& dict, const std::string& key) {
  if (dict.is_object()) {
    auto it = dict.find(key);
    if (it != dict.end()) return *it;
  }
  return json("");
}

// Works on a copy, so the argument keeps its nulls.
json nonull(const json& value) {
  json copy = value;
  removeNulls(copy);
  return copy;
}

// Nulls at any depth, inside objects and arrays alike, become "", and so does a null at the top.
void removeNulls(json& value) {
  if (value.is_null()) {
    value = "";
  } else if (value.is_structured()) {
    for (auto& element : value) removeNulls(element);
  }
}

// Unsigned values above INT64_MAX clamp to it, and strings go through leadingInteger. Null,
// arrays, objects and binary give 0.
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

// For example, 3000000000 becomes 2147483647 and -3000000000 becomes -2147483648.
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

// A string is true when, after whitespace, it begins with "true" or "yes" in any case ("Yesterday"
// is true, "t" alone is not). It is also true when, after a sign and leading zeros, a digit 1-9
// follows: "007" and "-3" are true, "0.5" is false.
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

// Null gives "<null>", containers give compact JSON through toJson, and doubles go through
// formatDouble, so 3.0 gives "3". Binary and discarded values give "".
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

// "(null)" means the key is absent or dict is not an object, unlike "<null>" for a stored null.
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

// The pointer refers into the array and stays usable only while the array is not changed. A
// non-array or an index out of range logs the guard line and answers nullptr.
const json* safeAt(const json& array, size_t index) {
  if (array.is_array() && index < array.size()) return &array[index];
  logGuard("NSArray", kGuardReadImmutable);
  return nullptr;
}

// A null value pointer logs the guard and stores nothing. A null dict first becomes an empty
// object, any other non-object is logged and left untouched, and an existing key is overwritten.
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

// Counts brackets outside strings without checking any other syntax; that is left to the parser.
// For "[[1]]" with maxDepth 1, the second '[' returns false. A closing bracket at depth 0 is
// ignored rather than driving the count negative.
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

// Scalars at the top level are always refused, and with objectOnly arrays are refused too. On any
// failure out keeps what it held.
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

namespace {

// Builds the text's value as the library's own reader would, but for the
// members of the array under the top-level key, each built on its own and
// handed on as soon as it is whole. Driven by the library's event reader:
// no event is asked about, and nothing is built twice.
class MemberTaker {
 public:
  MemberTaker(json& root, const std::string& key, const std::function<void(json&&)>& take,
              const std::function<void()>& restart)
      : root_(root), key_(key), take_(take), restart_(restart) {}

  bool null() { return value(nullptr); }
  bool boolean(bool v) { return value(v); }
  bool number_integer(json::number_integer_t v) { return value(v); }
  bool number_unsigned(json::number_unsigned_t v) { return value(v); }
  bool number_float(json::number_float_t v, const json::string_t&) { return value(v); }
  bool string(json::string_t& v) { return value(std::move(v)); }
  bool binary(json::binary_t& v) { return value(json::binary(std::move(v))); }
  bool start_object(std::size_t) { return open(json::object()); }
  bool start_array(std::size_t) { return open(json::array()); }
  // Only keys of the top-level object (stack size 1) decide whether the array under them is the
  // list. restart_ runs each time that key is read, so a repeated key calls it again. next_ points
  // to the object's new slot, where the coming value is placed.
  bool key(json::string_t& k) {
    json& object = *stack_.back();
    if (stack_.size() == 1) {
      listHere_ = k == key_;
      if (listHere_ && restart_) restart_();
    }
    next_ = &object[std::move(k)];
    return true;
  }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  // Returning false stops the event reader, which makes sax_parse answer false. The message is
  // kept for the caller's log.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
    error_ = e.what();
    return false;
  }
  const std::string& error() const { return error_; }

 private:
  // The place of the value that comes now.
  json* place(json&& v) {
    if (stack_.empty()) {
      root_ = std::move(v);
      return &root_;
    }
    // The list's elements go to member_ instead of the array, so the array stays empty in the
    // result. {"items":[{"a":1},2],"n":3} hands on {"a":1} and then 2, and leaves
    // {"items":[],"n":3}.
    if (stack_.size() == 2 && list_ == stack_.back()) {
      member_ = std::move(v);
      return &member_;
    }
    json& parent = *stack_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(v));
      return &parent.back();
    }
    *next_ = std::move(v);
    return next_;
  }
  template <typename V>
  bool value(V&& v) {
    json* at = place(json(std::forward<V>(v)));
    if (at == &member_) take_(std::move(member_));
    return true;
  }
  bool open(json&& container) {
    // Only an array that opens directly under the matching top-level key becomes the list. The
    // same key holding an object or a scalar is stored like any other value.
    const bool list = stack_.size() == 1 && listHere_ && container.is_array() && stack_.back()->is_object();
    json* at = place(std::move(container));
    if (list) list_ = at;
    // The parent's next element is added only after this child closes and is popped, so the
    // pointers held on the stack are not disturbed by later push_backs.
    stack_.push_back(at);
    return true;
  }
  bool close() {
    json* done = stack_.back();
    stack_.pop_back();
    if (done == list_) list_ = nullptr;
    if (done == &member_) take_(std::move(member_));
    return true;
  }

  json& root_;
  const std::string& key_;
  const std::function<void(json&&)>& take_;
  const std::function<void()>& restart_;
  std::vector<json*> stack_;  // the containers open, outermost first
  json* next_ = nullptr;      // where the value of the key just read goes
  json* list_ = nullptr;      // the array under the key, while it is open
  bool listHere_ = false;     // the top-level key just read is the list's
  json member_;               // the member being built
  std::string error_;
};

}  // namespace

// take may already have received members when a later parse error makes the answer false. out is
// set only on success.
bool parseJsonTakingMembers(const std::string& text, const std::string& key, const std::function<void(json&&)>& take,
                            const std::function<void()>& restart, json& out) {
  if (!jsonNestingWithin(text)) {
    log::format("JSON: cannot parse %zu bytes: nested deeper than %zu levels", text.size(), kMaxJsonDepth);
    return false;
  }
  json parsed;
  MemberTaker taker(parsed, key, take, restart);
  bool read = false;
  try {
    read = json::sax_parse(text, &taker);
  } catch (const std::exception& e) {
    log::format("JSON: cannot parse %zu bytes: %s", text.size(), e.what());
    return false;
  }
  if (!read) {
    // The library's message ends with the bytes last read; they may belong
    // to an answer that should not be logged, so they are cut off.
    std::string what = taker.error();
    size_t cut = what.find("; last read");
    if (cut != std::string::npos) what.resize(cut);
    log::format("JSON: cannot parse %zu bytes: %s", text.size(), what.c_str());
    return false;
  }
  if (!parsed.is_object() && !parsed.is_array()) {
    log::format("JSON: top level is %s, expected an object or an array", parsed.type_name());
    return false;
  }
  out = std::move(parsed);
  return true;
}

// Compact output. A text that is not UTF-8 makes dump throw type_error, and the retry writes its
// bad bytes as U+FFFD.
std::string toJson(const json& value) {
  try {
    return value.dump();
  } catch (const json::type_error&) {
    log::line("JSON: invalid UTF-8 in a text, written as U+FFFD");
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
  }
}

}  // namespace base
