/*
 * Pins down the JSON value helpers: how numbers, texts and other kinds turn into integers,
 * doubles, booleans and printed text, how keys and indexes are read when they are absent or out of
 * range, and how nulls are replaced in a copy or in place. It also checks parseJson and its
 * variants. They take only a top-level object or array, refuse nesting past kMaxJsonDepth, leave
 * the output as it was on refusal and log one line for each refusal. Several tests install a
 * base::log::Capture so that the exact lines written by safeAt, safeSet, the parsers and toJson
 * can be counted and compared.
 */
#include "platform/base/Value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "platform/base/Log.h"

namespace {

using base::json;

// One input and the three readings expected of it; asInt truncates toward zero, as the 3.9 and
// -3.9 rows show.
struct NumberCase {
  json value;
  int64_t asInt;
  double asFloat;
  bool asBool;
};

TEST(Value, NumberConversionsFollowThePlatformRules) {
  // Texts are read from their leading number after whitespace and an optional sign, stopping at
  // the first character that does not fit. So "12abc" gives 12, and "1e3" gives 1 as an integer
  // but 1000.0 as a double. "inf", "0x1A" and "- 5" give zero. A boolean follows the integer part,
  // so "-0.5" and ".5" are false even though their doubles are not zero. Texts past the int64
  // range stop at INT64_MAX or INT64_MIN, and null, objects and arrays read as zero and false.
  const NumberCase cases[] = {
      {json(7), 7, 7.0, true},
      {json(-3), -3, -3.0, true},
      {json(3.9), 3, 3.9, true},
      {json(-3.9), -3, -3.9, true},
      {json(0), 0, 0.0, false},
      {json(true), 1, 1.0, true},
      {json(false), 0, 0.0, false},
      {json("7"), 7, 7.0, true},
      {json("  7"), 7, 7.0, true},
      {json("\t\n-12"), -12, -12.0, true},
      {json("+5"), 5, 5.0, true},
      {json("12abc"), 12, 12.0, true},
      {json("3.9"), 3, 3.9, true},
      {json("-0.5"), 0, -0.5, false},
      {json(".5"), 0, 0.5, false},
      {json("1e3"), 1, 1000.0, true},
      {json(""), 0, 0.0, false},
      {json(" "), 0, 0.0, false},
      {json("abc"), 0, 0.0, false},
      {json("- 5"), 0, 0.0, false},
      {json("inf"), 0, 0.0, false},
      {json("0x1A"), 0, 0.0, false},
      {json("007"), 7, 7.0, true},
      {json("99999999999999999999"), INT64_MAX, 1e20, true},
      {json("-99999999999999999999"), INT64_MIN, -1e20, true},
      {json(nullptr), 0, 0.0, false},
      {json::object(), 0, 0.0, false},
      {json::array({1}), 0, 0.0, false},
  };
  for (const auto& c : cases) {
    // Labels each failure with the input's JSON text, since one loop body serves every row.
    SCOPED_TRACE(c.value.dump());
    EXPECT_EQ(base::intValue(c.value), c.asInt);
    // EXPECT_DOUBLE_EQ allows a few units in the last place, so 3.9 read from text need not match
    // the literal bit for bit.
    EXPECT_DOUBLE_EQ(base::floatValue(c.value), c.asFloat);
    EXPECT_EQ(base::boolValue(c.value), c.asBool);
  }
}

// Words are matched whatever their case or leading whitespace, as " YES" and "True" show. Texts
// that are not such words fall back to the integer rule, so "000" is false and "0001" is true.
TEST(Value, BoolValueOfWords) {
  EXPECT_TRUE(base::boolValue(json("true")));
  EXPECT_TRUE(base::boolValue(json(" YES")));
  EXPECT_TRUE(base::boolValue(json("True")));
  EXPECT_FALSE(base::boolValue(json("false")));
  EXPECT_FALSE(base::boolValue(json("no")));
  EXPECT_FALSE(base::boolValue(json("000")));
  EXPECT_TRUE(base::boolValue(json("0001")));
  EXPECT_FALSE(base::boolValue(json("0.5")));  // the integer part decides, as the platform did
}

TEST(Value, TextOfPrintsValuesAsThePlatform) {
  // Integers print in full, up to the largest unsigned 64-bit value. A double with no fraction
  // prints without a point up to 1e16, while 1e20 and 1e-7 switch to exponent form with a sign and
  // two exponent digits. Fractions carry only the digits needed to tell the double apart: 0.1
  // stays 0.1, but 0.1 + 0.2 shows 0.30000000000000004. Booleans print as 1 and 0, null as <null>,
  // and arrays and objects as compact JSON.
  const std::pair<json, std::string> cases[] = {
      {json("abc"), "abc"},
      {json(""), ""},
      {json(1234), "1234"},
      {json(-7), "-7"},
      {json(18446744073709551615ULL), "18446744073709551615"},
      {json(1234.0), "1234"},
      {json(0.5), "0.5"},
      {json(0.1), "0.1"},
      {json(1234.5), "1234.5"},
      {json(0.1 + 0.2), "0.30000000000000004"},
      {json(100000.0), "100000"},
      {json(1e16), "10000000000000000"},
      {json(1e20), "1e+20"},
      {json(1e-7), "1e-07"},
      {json(-2.5), "-2.5"},
      {json(0.0), "0"},
      {json(true), "1"},
      {json(false), "0"},
      {json(nullptr), "<null>"},
      {json::array({1, "a"}), "[1,\"a\"]"},
      {json{{"k", nullptr}}, "{\"k\":null}"},
  };
  for (const auto& [value, text] : cases) {
    SCOPED_TRACE(value.dump());
    EXPECT_EQ(base::textOf(value), text);
  }
}

// Three outcomes are kept apart. A present value prints through textOf, so 1234.0 gives "1234". A
// key holding JSON null gives "<null>". A missing key, or a receiver that is not an object, gives
// "(null)".
TEST(Value, TextOfKeyTellsAbsentFromNull) {
  json dict = {{"id", 1234.0}, {"name", nullptr}, {"title", "课程"}};
  EXPECT_EQ(base::textOfKey(dict, "id"), "1234");
  EXPECT_EQ(base::textOfKey(dict, "name"), "<null>");
  EXPECT_EQ(base::textOfKey(dict, "title"), "课程");
  EXPECT_EQ(base::textOfKey(dict, "missing"), "(null)");
  EXPECT_EQ(base::textOfKey(json("not a dictionary"), "id"), "(null)");
}

// A missing key, or a receiver that is an array or null, answers an empty JSON string rather than
// null. A key that holds null returns that null, which still reads as 0 through intValue.
TEST(Value, ObjectWithKeyAnswersEmptyTextForAbsentAndNullUnchanged) {
  json dict = {{"n", nullptr}, {"count", 3}, {"list", json::array()}};
  EXPECT_EQ(base::objectWithKey(dict, "missing"), json(""));
  json n = base::objectWithKey(dict, "n");
  EXPECT_TRUE(base::isNull(n));
  EXPECT_EQ(base::intValue(n), 0);
  EXPECT_EQ(base::objectWithKey(dict, "count"), json(3));
  EXPECT_EQ(base::objectWithKey(dict, "list"), json::array());
  EXPECT_EQ(base::objectWithKey(json::array({1}), "count"), json(""));
  EXPECT_EQ(base::objectWithKey(json(nullptr), "count"), json(""));
}

// Every null inside objects and arrays, at any depth, becomes an empty string; empty objects,
// false, 1 and empty strings already present stay as they are.
TEST(Value, NonullReplacesEveryNullAtAnyDepth) {
  json dict = {
      {"a", nullptr},
      {"list", json::array({1, nullptr, json{{"deep", nullptr}}, json::array({nullptr})})},
      {"inner", json{{"x", nullptr}, {"y", "keep"}, {"z", json::object()}}},
      {"one", 1},
      {"flag", false},
      {"empty", ""},
  };
  json expected = {
      {"a", ""},
      {"list", json::array({1, "", json{{"deep", ""}}, json::array({""})})},
      {"inner", json{{"x", ""}, {"y", "keep"}, {"z", json::object()}}},
      {"one", 1},
      {"flag", false},
      {"empty", ""},
  };
  // nonull returns a changed copy, and the next lines check that its argument still holds its
  // nulls; removeNulls then does the same work in place.
  json copy = base::nonull(dict);
  EXPECT_EQ(copy, expected);
  EXPECT_TRUE(dict["a"].is_null());  // the original is untouched
  EXPECT_TRUE(dict["list"][2]["deep"].is_null());
  // A null at the top level, or directly inside a top-level array, is replaced too, not only
  // values under keys.
  EXPECT_EQ(base::nonull(json(nullptr)), json(""));
  EXPECT_EQ(base::nonull(json::array({nullptr})), json::array({""}));

  base::removeNulls(dict);  // the same result in place
  EXPECT_EQ(dict, expected);
}

// Only the zero-length text counts; whitespace alone is not trimmed away to make a text empty.
TEST(Value, IfnullIsTrueOnlyForTheEmptyText) {
  EXPECT_TRUE(base::ifnull(""));
  EXPECT_FALSE(base::ifnull(" "));
  EXPECT_FALSE(base::ifnull("\n"));
  EXPECT_FALSE(base::ifnull("a"));
}

// safeAt returns a pointer into the array, or nullptr when the index is past the end or the value
// is not an array. Each nullptr result writes one fixed line to the log, and an in-range read
// writes nothing.
TEST(Value, SafeAtOnJsonArrays) {
  base::log::Capture capture;
  json empty = json::array();
  EXPECT_EQ(base::safeAt(empty, 0), nullptr);
  ASSERT_EQ(capture.lines().size(), 1u);
  EXPECT_EQ(capture.lines()[0], "-------NSArray Crash Method Class -[NSArray(ZuCommon) zu_objectAtIndex_I:]-------");

  // Clearing here makes the later count of two cover only the index past the end and the call on
  // an object.
  capture.clear();
  json list = json::array({"a", "b"});
  ASSERT_NE(base::safeAt(list, 1), nullptr);
  EXPECT_EQ(*base::safeAt(list, 1), "b");
  EXPECT_EQ(base::safeAt(list, 1), &list[1]);  // no copy when in range
  EXPECT_TRUE(capture.lines().empty());
  EXPECT_EQ(base::safeAt(list, 2), nullptr);
  EXPECT_EQ(base::safeAt(json::object(), 0), nullptr);  // not an array at all
  EXPECT_EQ(capture.lines().size(), 2u);
}

// The same guard works on std::vector. The const form logs the first fixed line and the mutable
// form a different line, so a failed read and a failed write can be told apart. The three lines
// come from index 2, the empty vector and index 5, in that order.
TEST(Value, SafeAtOnVectors) {
  base::log::Capture capture;
  const std::vector<int> numbers = {10, 20};
  ASSERT_NE(base::safeAt(numbers, 0), nullptr);
  EXPECT_EQ(*base::safeAt(numbers, 0), 10);
  EXPECT_EQ(base::safeAt(numbers, 2), nullptr);
  EXPECT_EQ(base::safeAt(std::vector<std::string>{}, 0), nullptr);

  std::vector<std::string> names = {"x"};
  // safeAtMutable gives a writable pointer into the vector, so assigning through it changes the
  // stored element.
  std::string* first = base::safeAtMutable(names, 0);
  ASSERT_NE(first, nullptr);
  *first = "y";
  EXPECT_EQ(names[0], "y");
  EXPECT_EQ(base::safeAtMutable(names, 5), nullptr);

  auto lines = capture.lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "-------NSArray Crash Method Class -[NSArray(ZuCommon) zu_objectAtIndex_I:]-------");
  EXPECT_EQ(lines[1], lines[0]);
  EXPECT_EQ(lines[2], "-------NSMutableArray Crash Method Class -[NSArray(ZuCommon) zu_objectAtIndex_M:]-------");
}

// A null pointer as the value leaves the dictionary unchanged, whether or not the key exists, and
// logs one line per call. A pointer to JSON null is stored like any other value.
TEST(Value, SafeSetIgnoresAMissingValue) {
  base::log::Capture capture;
  json dict = {{"keep", 1}};
  base::safeSet(dict, "keep", nullptr);
  base::safeSet(dict, "new", nullptr);
  EXPECT_EQ(dict, (json{{"keep", 1}}));
  ASSERT_EQ(capture.lines().size(), 2u);
  EXPECT_EQ(capture.lines()[0],
            "-------NSMutableDictionary Crash Method Class -[NSDictionary(ZuCommon) zu_setObject:forKey:]-------");

  capture.clear();
  json value = "v";
  base::safeSet(dict, "new", &value);
  json null = nullptr;
  base::safeSet(dict, "keep", &null);  // a JSON null is a present value
  EXPECT_EQ(dict, (json{{"keep", nullptr}, {"new", "v"}}));
  EXPECT_TRUE(capture.lines().empty());

  json fresh;  // null becomes a dictionary
  base::safeSet(fresh, "a", &value);
  EXPECT_EQ(fresh, (json{{"a", "v"}}));

  // An array cannot take a key: safeSet leaves it as it is and logs once, the only line since the
  // clear.
  json list = json::array();
  base::safeSet(list, "a", &value);
  EXPECT_EQ(list, json::array());
  EXPECT_EQ(capture.lines().size(), 1u);
}

// Numbers keep the kind they were written in, so 1 parses as an integer and 1234.0 as a float that
// textOf still prints as 1234. Whitespace around the document is accepted, and non-ASCII text
// comes through.
TEST(Value, ParseJsonAcceptsOnlyObjectsAndArrays) {
  json out;
  ASSERT_TRUE(base::parseJson(R"({"status":1,"id":1234.0,"n":null,"b":true})", out));
  EXPECT_TRUE(out["status"].is_number_integer());
  EXPECT_TRUE(out["id"].is_number_float());
  EXPECT_EQ(base::textOf(out["id"]), "1234");
  EXPECT_TRUE(out["n"].is_null());
  EXPECT_TRUE(out["b"].is_boolean());

  ASSERT_TRUE(base::parseJson(R"({"k":1,"k":2})", out));
  EXPECT_EQ(out["k"], 2);  // the last of duplicate keys wins

  ASSERT_TRUE(base::parseJson(" [1, \"二\"] ", out));
  EXPECT_EQ(out, json::array({1, "二"}));

  base::log::Capture capture;
  json keep = {{"unchanged", true}};
  // Each of the thirteen inputs is refused without touching the target: scalars at top level,
  // empty or blank text, cut-off or malformed syntax, content after a complete value, and raw
  // bytes.
  for (const char* bad : {"1", "\"text\"", "null", "true", "", "   ", "{", "{\"a\":}", "[1,]", "abc",
                          "{} junk", "{\"a\":1}{", "\xff\xfe"}) {
    SCOPED_TRACE(bad);
    json target = keep;
    EXPECT_FALSE(base::parseJson(bad, target));
    EXPECT_EQ(target, keep);
  }
  EXPECT_EQ(capture.lines().size(), 13u);  // one line for each refusal
  // The log line names the kind refused, as "top level is number" for the input "1".
  EXPECT_TRUE(capture.contains("top level is number"));
  // The refused bytes themselves are not echoed into the log.
  EXPECT_FALSE(capture.contains("junk"));
}

// Nested n levels: {"a":[{"a":[ ... 1 ... ]}]} with brackets and braces in turn.
std::string nested(size_t levels, const std::string& inner = "1") {
  std::string open, close;
  for (size_t i = 0; i < levels; ++i) {
    // Even levels open an object under the key a and odd levels open an array, so nested(3) is
    // {"a":[{"a":1}]}.
    bool array = i % 2 == 1;
    open += array ? "[" : "{\"a\":";
    close += array ? ']' : '}';
  }
  // Built backwards and turned once: inserting at the front each time is
  // quadratic, and slow under the address sanitizer's memmove.
  return open + inner + std::string(close.rbegin(), close.rend());
}

// The depth check runs over the text before any tree is built, so 200000 levels is refused without
// recursion, and the refusal's log text names the limit of 256.
TEST(Value, ParseJsonRefusesDeepNestingBeforeAnyWalk) {
  base::log::Capture capture;
  json out;
  // The deepest allowed nesting reads, copies and writes like any answer.
  ASSERT_TRUE(base::parseJson(nested(base::kMaxJsonDepth), out));
  // The deepest accepted document goes through nonull and toJson and comes back byte for byte, so
  // neither helper has a lower depth limit of its own.
  EXPECT_EQ(base::toJson(base::nonull(out)), nested(base::kMaxJsonDepth));
  // One level more is refused, and so is a document tens of thousands of
  // levels deep (which would overflow the stack of any recursive walk).
  for (size_t levels : {base::kMaxJsonDepth + 1, size_t{200000}}) {
    SCOPED_TRACE(levels);
    json keep = {{"unchanged", true}};
    EXPECT_FALSE(base::parseJson(nested(levels), keep));
    EXPECT_EQ(keep, (json{{"unchanged", true}}));
  }
  EXPECT_TRUE(capture.contains("nested deeper than 256 levels"));
  // Brackets inside texts, escaped quotes included, are not nesting.
  std::string inText = "\"\\\"" + std::string(5000, '[') + "\"";
  ASSERT_TRUE(base::parseJson(nested(10, inText), out));
  // jsonNestingWithin counts objects and arrays alike: three levels fit a limit of 3, and four do
  // not.
  EXPECT_TRUE(base::jsonNestingWithin(nested(3), 3));
  EXPECT_FALSE(base::jsonNestingWithin(nested(4), 3));
}

// Each element of the top-level array under the named key goes to the callback in order, and the
// answer keeps that key with an empty array. With the key given twice, only the last array's
// members stay taken once the clearing callback has run. If that last value is not an array,
// nothing is taken and it is kept as it is. A top-level array is kept whole.
TEST(Value, ParseJsonTakingMembersHandsOverTheListAndKeepsTheRest) {
  base::log::Capture capture;
  struct Case {
    const char* name;
    std::string text;
    json taken;  // the members handed over, in order
    json rest;   // what the answer keeps
  };
  const Case cases[] = {
      {"members of every kind, in order", R"({"status":1,"course":[{"id":1,"t":[1,{"x":[]}]},[2],3,"four",null],"n":2})",
       json::array({{{"id", 1}, {"t", json::array({1, {{"x", json::array()}}})}}, json::array({2}), 3, "four", nullptr}),
       {{"status", 1}, {"course", json::array()}, {"n", 2}}},
      {"the array under another key stays", R"({"other":[1,2],"course":[{"id":1}]})",
       json::array({{{"id", 1}}}), {{"other", json::array({1, 2})}, {"course", json::array()}}},
      {"a key given twice: its last array counts", R"({"course":[1,2],"course":[3]})", json::array({3}),
       {{"course", json::array()}}},
      {"a key given twice, last not an array", R"({"course":[1,2],"course":{"a":[4]}})", json::array(),
       {{"course", {{"a", json::array({4})}}}}},
      {"no such key", R"({"status":1})", json::array(), {{"status", 1}}},
      {"a top-level array", R"([{"course":[1]}])", json::array(), json::array({{{"course", json::array({1})}}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    json taken = json::array();
    json rest;
    ASSERT_TRUE(base::parseJsonTakingMembers(
        c.text, "course", [&](json&& member) { taken.push_back(std::move(member)); }, [&] { taken.clear(); }, rest));
    EXPECT_EQ(taken, c.taken);
    EXPECT_EQ(rest, c.rest);
  }
  // What parseJson refuses is refused here too, the answer left as it was.
  for (const std::string& bad : {std::string(R"({"course":[1,2)"), nested(base::kMaxJsonDepth + 1), std::string("7")}) {
    json keep = {{"unchanged", true}};
    EXPECT_FALSE(base::parseJsonTakingMembers(bad, "course", [](json&&) {}, {}, keep));
    EXPECT_EQ(keep, (json{{"unchanged", true}}));
  }
}

// parseJsonObject refuses a top-level array, and on refusal it leaves the previous result in
// place.
TEST(Value, ParseJsonObjectRefusesArrays) {
  base::log::Capture capture;
  json out;
  EXPECT_TRUE(base::parseJsonObject(R"({"a":[]})", out));
  EXPECT_FALSE(base::parseJsonObject("[1]", out));
  EXPECT_EQ(out, (json{{"a", json::array()}}));
}

// Output has no spaces or line breaks and keeps non-ASCII characters as raw UTF-8 rather than
// escapes. Parsing it back gives an equal value.
TEST(Value, ToJsonIsCompactAndRoundTrips) {
  json value = {{"name", "张三"}, {"list", json::array({1, 2.5, nullptr})}, {"ok", true}};
  std::string text = base::toJson(value);
  EXPECT_EQ(text.find(' '), std::string::npos);
  EXPECT_EQ(text.find('\n'), std::string::npos);
  EXPECT_NE(text.find("张三"), std::string::npos);  // UTF-8, not \u escapes
  json back;
  ASSERT_TRUE(base::parseJson(text, back));
  EXPECT_EQ(back, value);

  base::log::Capture capture;
  // A string holding a byte that is not valid UTF-8 is still written out, with the byte replaced,
  // and one line is logged instead of the call failing.
  std::string bad = base::toJson(json{{"t", std::string("a\xff")}});
  EXPECT_EQ(bad, "{\"t\":\"a\xEF\xBF\xBD\"}");
  EXPECT_EQ(capture.lines().size(), 1u);
}

}  // namespace
