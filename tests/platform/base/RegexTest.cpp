#include "platform/base/Regex.h"

#include <gtest/gtest.h>

namespace {

using Match = base::Regex::Match;

// The emoticon codes of the chat: a bracket, a run without brackets, a bracket.
const std::u16string kCodes = u"\\[[^\\[\\]]*\\]";

struct Row {
  std::u16string text;
  std::vector<Match> expected;
};

class EmoticonCodes : public ::testing::TestWithParam<Row> {};

TEST_P(EmoticonCodes, AreFoundInUtf16Units) {
  auto codes = base::Regex::compile(kCodes);
  ASSERT_TRUE(codes);
  EXPECT_EQ(codes->matches(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, EmoticonCodes,
    ::testing::Values(
        // Chinese text around two codes: each ideograph is one unit.
        Row{u"早上好[微笑]大家[OK]", {{3, 4}, {9, 4}}},
        // A character outside the basic plane is two units: the code after it
        // starts at 2.
        Row{u"\U0001F600[强]", {{2, 3}}},
        // Two opening brackets: only the last three characters are a code.
        Row{u"[[a]", {{1, 3}}},
        // An empty code is a code; lone brackets are not.
        Row{u"a[]b", {{1, 2}}},
        Row{u"[ab", {}},
        Row{u"ab]", {}},
        Row{u"", {}},
        // Codes next to each other do not overlap.
        Row{u"[a][b]", {{0, 3}, {3, 3}}}));

TEST(Regex, AUtf8PatternMatchesAsTheUtf16One) {
  auto fromUtf8 = base::Regex::compile(std::string("[\\u4e00-\\u9fff]+"));
  ASSERT_TRUE(fromUtf8);
  EXPECT_EQ(fromUtf8->matches(u"ab中文cd字"), (std::vector<Match>{{2, 2}, {6, 1}}));
  EXPECT_EQ(fromUtf8->firstMatch(u"ab中文"), (Match{2, 2}));
  EXPECT_FALSE(fromUtf8->firstMatch(u"abc"));
}

TEST(Regex, AnInvalidPatternIsRefused) {
  EXPECT_FALSE(base::Regex::compile(std::u16string(u"[unclosed")));
  EXPECT_FALSE(base::Regex::compile(std::string("(")));
}

TEST(Regex, EmptyMatchesMoveOnAndEnd) {
  auto anything = base::Regex::compile(std::u16string(u"x*"));
  ASSERT_TRUE(anything);
  // One empty match per position, plus the end: the search never stalls.
  EXPECT_EQ(anything->matches(u"ab").size(), 3u);
}

}  // namespace
