/*
 * Tests the base::strings helpers. They cover URL escaping checked against a fixture table,
 * printf-style format, formatAt filling %@ placeholders, trim, split, replaceAll, prefix, suffix
 * and case, and UTF-8 validation. Most cases are input and expected-output pairs.
 */
#include "platform/base/Strings.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/base/Files.h"
#include "tests/support/TestApp.h"

namespace {

namespace strings = base::strings;

// Expected results come from escape_table.json, computed by
// make_escape_table.py with Python's urllib.parse.quote.
struct EscapeRow {
  std::string input;
  std::string escapeUrl;
  std::string encodeQueryValue;
};

// Returns an empty list when the fixture cannot be read, which EscapeTableIsPresent then reports.
// at() throws if a row lacks a field.
std::vector<EscapeRow> loadEscapeTable() {
  std::vector<EscapeRow> rows;
  auto text = base::files::readFile(testsupport::fixturePath("strings/escape_table.json"));
  if (!text) return rows;
  for (const auto& row : nlohmann::json::parse(*text)) {
    rows.push_back({row.at("input").get<std::string>(), row.at("escapeUrl").get<std::string>(),
                    row.at("encodeQueryValue").get<std::string>()});
  }
  return rows;
}

class EscapeTable : public ::testing::TestWithParam<EscapeRow> {};

TEST_P(EscapeTable, MatchesTheReference) {
  const EscapeRow& row = GetParam();
  EXPECT_EQ(strings::escapeUrl(row.input), row.escapeUrl);
  EXPECT_EQ(strings::encodeQueryValue(row.input), row.encodeQueryValue);
}

// Built when tests are registered, with each table row run as its own test.
INSTANTIATE_TEST_SUITE_P(Fixture, EscapeTable, ::testing::ValuesIn(loadEscapeTable()));

TEST(Strings, EscapeTableIsPresent) {
  // ValuesIn of an empty table would silently run nothing.
  EXPECT_GE(loadEscapeTable().size(), 20u);
}

TEST(Strings, EscapeUrlNeverEscapesTwice) {
  // Escaping is idempotent, so escaping the output again changes nothing. The inputs include a
  // lone %, a truncated %XX and non-hex digits after %.
  for (const std::string s : {"http://h/a b?x=中文&y=%zz", "%", "a%2", "%41%4", "课程 100%"}) {
    SCOPED_TRACE(s);
    std::string once = strings::escapeUrl(s);
    EXPECT_EQ(strings::escapeUrl(once), once);
  }
}

// The explicit length of 4 keeps the embedded NUL. Each byte escapes on its own as % plus two
// uppercase hex digits.
TEST(Strings, EscapeUrlHandlesEveryByte) {
  // Bytes that are not text (a NUL, a lone continuation byte) are escaped too.
  EXPECT_EQ(strings::escapeUrl(std::string("a\0b\x80", 4)), "a%00b%80");
  EXPECT_EQ(strings::encodeQueryValue(std::string("\x7f\xff", 2)), "%7F%FF");
}

// Output follows printf. The 5000-character argument checks that long results come back whole, and
// "%.fM" means precision 0 followed by a literal M.
TEST(Strings, FormatIsPrintfStyle) {
  EXPECT_EQ(strings::format("%02d:%02d:%02d", 1, 2, 3), "01:02:03");
  EXPECT_EQ(strings::format("%d分钟", 90), "90分钟");
  EXPECT_EQ(strings::format("%.3f", 1.23456), "1.235");
  EXPECT_EQ(strings::format("%.2f", 2.0), "2.00");
  EXPECT_EQ(strings::format("%f", 0.5), "0.500000");
  EXPECT_EQ(strings::format("%.f", 2.5), "2");  // exact halves round to even
  EXPECT_EQ(strings::format("%.f", 3.5), "4");
  EXPECT_EQ(strings::format("%.fM", 12.4), "12M");
  EXPECT_EQ(strings::format("%d/%d", 3, 10), "3/10");
  EXPECT_EQ(strings::format("%s", ""), "");
  std::string longText(5000, 'x');
  EXPECT_EQ(strings::format("<%s>", longText.c_str()), "<" + longText + ">");
}

// Each %@ takes the next argument in order. A missing argument gives "(null)" and extra arguments
// are ignored. %% becomes %, while other conversions such as %d and a trailing lone % stay
// literal. In the last case format first turns %% into %, giving "3_%@", which formatAt then
// fills.
TEST(Strings, FormatAtFillsEachPlaceholderInOrder) {
  EXPECT_EQ(strings::formatAt("user_%@", {"1234"}), "user_1234");
  EXPECT_EQ(strings::formatAt("%@_%@", {"a", "b"}), "a_b");
  EXPECT_EQ(strings::formatAt("%@/device/login.do", {"http://h"}), "http://h/device/login.do");
  EXPECT_EQ(strings::formatAt("%@ 人选课", {"12"}), "12 人选课");
  EXPECT_EQ(strings::formatAt("%@-%@", {"only"}), "only-(null)");
  EXPECT_EQ(strings::formatAt("no placeholder", {"x"}), "no placeholder");
  EXPECT_EQ(strings::formatAt("100%% %@ %d", {"done"}), "100% done %d");
  EXPECT_EQ(strings::formatAt("%@", {"%@"}), "%@");  // an argument is not scanned again
  EXPECT_EQ(strings::formatAt("end%", {}), "end%");
  EXPECT_EQ(strings::formatAt(strings::format("%d_%%@", 3), {"abc"}), "3_abc");
}

// Only spaces and tabs are stripped. Newlines stay, and multibyte characters are left untouched.
TEST(Strings, TrimRemovesOnlySpacesAndTabs) {
  EXPECT_EQ(strings::trim("  \tHello world \t "), "Hello world");
  EXPECT_EQ(strings::trim(" \t "), "");
  EXPECT_EQ(strings::trim(""), "");
  EXPECT_EQ(strings::trim("\nx\n"), "\nx\n");
  EXPECT_EQ(strings::trim(" 中文 "), "中文");
}

// n separators give n + 1 pieces, so empty input gives one empty piece. A multi-character
// separator is matched whole, and an empty separator returns the input as a single piece.
TEST(Strings, SplitKeepsEmptyPieces) {
  using V = std::vector<std::string>;
  EXPECT_EQ(strings::split("01:00:05", ":"), (V{"01", "00", "05"}));
  EXPECT_EQ(strings::split("a,,b,", ","), (V{"a", "", "b", ""}));
  EXPECT_EQ(strings::split("", ","), (V{""}));
  EXPECT_EQ(strings::split("abc", ","), (V{"abc"}));
  EXPECT_EQ(strings::split("a\r\n\r\nb", "\r\n\r\n"), (V{"a", "b"}));
  EXPECT_EQ(strings::split("abc", ""), (V{"abc"}));
}

// Matches are replaced from the left and the replacement is not scanned again, so "aaa" doubles to
// six a's. An empty pattern leaves the input unchanged.
TEST(Strings, ReplaceAll) {
  EXPECT_EQ(strings::replaceAll("a\r\nb\r\nc", "\r\n", " "), "a b c");
  EXPECT_EQ(strings::replaceAll("/tm/tm", "/tm", ""), "");
  EXPECT_EQ(strings::replaceAll("aaa", "a", "aa"), "aaaaaa");  // no rescan of the replacement
  EXPECT_EQ(strings::replaceAll("abc", "", "x"), "abc");
  EXPECT_EQ(strings::replaceAll("abc", "zz", "x"), "abc");
}

TEST(Strings, PrefixSuffixAndCase) {
  EXPECT_TRUE(strings::startsWith("http://h", "http"));
  EXPECT_FALSE(strings::startsWith("ht", "http"));
  EXPECT_TRUE(strings::startsWith("x", ""));
  EXPECT_TRUE(strings::endsWith("a.mp4", ".mp4"));
  EXPECT_FALSE(strings::endsWith("mp4", ".mp4"));
  EXPECT_EQ(strings::toLower("ABC-Def 中文"), "abc-def 中文");
}

// Well-formed sequences up to U+10FFFF are accepted. Stray continuation bytes, truncation,
// overlong forms, surrogates, values above U+10FFFF and 0xFF are refused.
TEST(Strings, Utf8Validity) {
  const std::pair<std::string, bool> cases[] = {
      {"", true},
      {"plain", true},
      {"中文 😀", true},
      {"\xC3\xA4", true},
      {"\xF4\x8F\xBF\xBF", true},   // U+10FFFF
      {"\x80", false},              // stray continuation byte
      {"\xC3", false},              // cut short
      {"\xC0\xAF", false},          // overlong "/"
      {"\xE0\x80\xAF", false},      // overlong
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"\xE4\xB8", false},          // half a Chinese character
      {"a\xFFz", false},
  };
  for (const auto& [text, valid] : cases) {
    // PrintToString shows the raw bytes escaped in the failure trace.
    SCOPED_TRACE(testing::PrintToString(text));
    EXPECT_EQ(strings::isValidUtf8(text), valid);
  }
}

}  // namespace
