// The text measurement rule: widths by character class, line heights by
// size, wrapping and height limits.
#include "platform/ui/AttributedString.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextMetrics.h"
#include "platform/ui/Unicode.h"
#include "tests/platform/ui/UiTestSupport.h"

namespace uitest {
namespace {

struct Case {
  const char* text;
  double size;
  double width;
  double maxHeight;
  double lineSpacing;
  ui::Size expected;
};

class TextMetricsCases : public ::testing::TestWithParam<Case> {};

TEST_P(TextMetricsCases, Measures) {
  const Case& c = GetParam();
  ui::Size s = ui::TextMetrics::boundingSize(c.text, ui::Font::system(c.size), c.width, c.maxHeight, c.lineSpacing);
  EXPECT_DOUBLE_EQ(s.width, c.expected.width) << c.text;
  EXPECT_DOUBLE_EQ(s.height, c.expected.height) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Rule, TextMetricsCases,
    ::testing::Values(
        Case{"", 14, 100, 1e9, 0, {0, 0}},
        Case{"abcd", 14, 100, 1e9, 0, {28, 17}},                          // 0.5 x 14 each, round(16.8)
        Case{"课堂", 16, 100, 1e9, 0, {32, 19}},                          // CJK 1.0 x size
        Case{"ab课", 10, 100, 1e9, 0, {20, 12}},                          // mixed
        Case{"课课课课课", 20, 50, 1e9, 0, {40, 72}},                     // 2 per line: 3 lines of 24
        Case{"课课课课课", 20, 50, 1e9, 5, {40, 82}},                     // + line spacing between
        Case{"课课课课课", 20, 50, 50, 0, {40, 48}},                      // whole lines that fit in 50
        Case{"课课课课课", 20, 50, 10, 0, {40, 24}},                      // at least one line
        Case{"a\nb", 10, 100, 1e9, 0, {5, 24}},                           // a line break
        Case{"a\n", 10, 100, 1e9, 0, {5, 24}},                            // a final break: an empty line
        Case{"\xF0\x9F\x98\x80x", 10, 100, 1e9, 0, {15, 12}}));           // a pictograph is wide

TEST(TextMetricsTest, LabelsAndAttributedTextFollowTheRule) {
  ui::Label label({0, 0, 30, 0});
  label.font = ui::Font::system(15);
  label.setText("一二三四五");
  EXPECT_EQ(label.sizeThatFits({30, 0}), (ui::Size{30, 18}));  // one line only
  label.numberOfLines = 0;
  EXPECT_EQ(label.sizeThatFits({30, 0}), (ui::Size{30, 54}));
  EXPECT_EQ(label.lineCount(), 3);

  ui::TextAttributes base;
  base.font = ui::Font::system(10);
  ui::AttributedString s("ab[x]", base);
  s.insertAttachment({nullptr, {2, -5, 24, 24}}, 2);  // before "[x]"
  EXPECT_EQ(s.length(), 6u);
  EXPECT_EQ(s.boundingSize(1000), (ui::Size{10 + 24 + 15, 24})) << "an attachment takes its own size";
  ui::ParagraphStyle p;
  p.firstLineHeadIndent = 20;
  p.headIndent = 20;
  p.tailIndent = -10;
  ui::AttributedString para("aaaaaaaaaa", base);  // ten of 5 pt
  para.setParagraphStyle(p, para.wholeRange());
  EXPECT_EQ(para.boundingSize(50), (ui::Size{20, 36})) << "50 - 20 - 10 leaves 4 characters a line";
  EXPECT_EQ(ui::unicode::utf16Length("\xF0\x9F\x98\x80[a]"), 5u) << "ranges count UTF-16 units";
}

}  // namespace
}  // namespace uitest
