#pragma once
// Null-safe reading of dictionaries (server answers, database rows, model
// arguments) held as nlohmann::json, and the guarded collection accessors.
//
// Conversions follow the platform's value semantics:
//   intValue("  7") == 7, intValue("12abc") == 12, intValue("") == 0,
//   intValue(null) == 0, intValue(3.9) == 3;
//   textOf(1234.0) == "1234", textOf(null) == "<null>",
//   textOfKey(dict, "missing") == "(null)".
//
// A read past the end of an array, or a store of a missing value into a
// dictionary, never aborts: it yields nothing and writes the log line
//   -------<collection class> Crash Method Class <guard name>-------
//
// Nothing here throws.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace base {

using json = nlohmann::json;

// The value under `key`; the empty text "" when the key is absent or `dict`
// is not an object. A JSON null stored under the key is answered unchanged.
json objectWithKey(const json& dict, const std::string& key);

// A deep copy in which every null, at any depth inside objects and arrays,
// is replaced by the empty text.
json nonull(const json& value);
// The same replacement in place, for a value the caller owns (no copy).
void removeNulls(json& value);

// Where the number written in a text begins, as every reading of a number
// here finds it: past the leading blanks (space, tab, newline, carriage
// return, vertical tab, form feed) and an optional '+' or '-'.
struct NumberStart {
  size_t digits = 0;      // the position after the blanks and the sign
  bool negative = false;  // the sign was '-'
};
NumberStart numberStart(const std::string& text);

// Numbers as they are (a float truncates toward zero), booleans 1/0, text by
// its leading number (whitespace, optional sign, digits); anything else 0.
int64_t intValue(const json& value);
// As intValue, clamped to the 32-bit range (a huge number from outside
// gives INT32_MAX or INT32_MIN, never a wrapped value).
int32_t int32Value(const json& value);
// A wide integer clamped to the 32-bit range.
int32_t clampToInt32(int64_t value);
// As intValue, with a fractional part and exponent allowed in text.
double floatValue(const json& value);
// Non-zero numbers, true, and text starting (after whitespace) with "true",
// "yes" (any case) or a non-zero number are true.
bool boolValue(const json& value);

// "%@" formatting of a value: text as is; integers as digits; floats in the
// shortest form that reads back the same, without a trailing ".0"
// (1234.0 -> "1234", 0.5 -> "0.5"); true/false -> "1"/"0"; null -> "<null>";
// objects and arrays as compact JSON.
std::string textOf(const json& value);
// textOf the value under `key`, or "(null)" when the key is absent (or
// `dict` is not an object).
std::string textOfKey(const json& dict, const std::string& key);

// True for the JSON null.
bool isNull(const json& value);
// True only for the empty text (a single blank is not empty).
bool ifnull(const std::string& text);

// Writes the guard's log line for a collection of class `collectionClass`.
void logGuard(const char* collectionClass, const char* guardName);

inline constexpr const char* kGuardReadImmutable = "-[NSArray(ZuCommon) zu_objectAtIndex_I:]";
inline constexpr const char* kGuardReadMutable = "-[NSArray(ZuCommon) zu_objectAtIndex_M:]";
inline constexpr const char* kGuardStore = "-[NSDictionary(ZuCommon) zu_setObject:forKey:]";

// The element at `index`, or nullptr (with the log line) when `array` is not
// an array or the index is at or beyond its end.
const json* safeAt(const json& array, size_t index);

template <typename T>
const T* safeAt(const std::vector<T>& items, size_t index) {
  if (index < items.size()) return &items[index];
  logGuard("NSArray", kGuardReadImmutable);
  return nullptr;
}

template <typename T>
T* safeAtMutable(std::vector<T>& items, size_t index) {
  if (index < items.size()) return &items[index];
  logGuard("NSMutableArray", kGuardReadMutable);
  return nullptr;
}

// Stores a copy of `*value` under `key`. A missing value (nullptr) is not
// stored: the dictionary stays unchanged and the log line is written. A null
// `dict` becomes an object; any other non-object is left unchanged (logged).
void safeSet(json& dict, const std::string& key, const json* value);

// The deepest nesting of arrays and objects a JSON document from outside may
// have. Deeper documents are refused before they are parsed: copies, nulls
// replacement and writing walk a value recursively, and an answer nested tens
// of thousands of levels deep would exhaust the stack.
inline constexpr size_t kMaxJsonDepth = 256;

// True when no array or object in the JSON text lies deeper than `maxDepth`
// levels (the top level counts 1). Text that is not JSON may pass: it is
// the parser's to refuse.
bool jsonNestingWithin(const std::string& text, size_t maxDepth = kMaxJsonDepth);

// Parses a JSON document whose top level is an object or an array (a bare
// number, text or literal is refused) nested at most kMaxJsonDepth levels
// deep. On failure `out` is left unchanged, a line naming the problem is
// logged and false is answered.
bool parseJson(const std::string& text, json& out);
// As parseJson, accepting only a top-level object.
bool parseJsonObject(const std::string& text, json& out);

// As parseJson, with the members of the array under the top-level key `key`
// handed to `take` one by one as soon as each is whole, and left out of
// `out` (where that array stays, empty): a long list is never held whole as
// JSON beside what its members become. When the key comes again, the
// array given last is the one that counts (as parseJson keeps the last
// value): `restart` is called before its first member. What was taken stays
// taken when the text turns out not to be JSON.
//
//   std::vector<Course> list;
//   json rest;
//   bool ok = parseJsonTakingMembers(text, "course", [&](json&& m) { list.push_back(map(m)); },
//                                    [&] { list.clear(); }, rest);
bool parseJsonTakingMembers(const std::string& text, const std::string& key, const std::function<void(json&&)>& take,
                            const std::function<void()>& restart, json& out);

// Compact UTF-8 JSON text. Invalid UTF-8 inside texts is replaced by U+FFFD
// (and logged) rather than failing.
std::string toJson(const json& value);

}  // namespace base
