#pragma once
// Text measurement by one deterministic rule (see docs/ARCHITECTURE.md,
// "Text measurement"), so that row heights, folds and scroll arithmetic of
// the screens are testable:
//
// - Width of a character: wide characters (CJK ideographs and punctuation,
//   kana, Hangul, full-width forms, pictographs) advance 1.0 x font size; every
//   other visible character 0.5 x font size; a tab 2.0 x size; other control
//   characters and combining marks 0. Bold does not change widths.
// - Line height: round(1.2 x font size).
// - Wrapping at character boundaries: a character that would pass the width
//   starts a new line (a line always holds at least one character); "\n" (or
//   "\r\n") ends a line, and a text ending in "\n" has an empty last line.
// - Height of n lines: n x line height + (n - 1) x line spacing. With a
//   maximum height only the whole lines that fit count (at least one); with a
//   maximum number of lines, at most that many.
// - The empty text measures 0 x 0.

#include <string>
#include <vector>

#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/ParagraphStyle.h"

namespace ui {

class AttributedString;

class TextMetrics {
 public:
  static constexpr double kUnbounded = 1e9;

  static double advance(char32_t cp, double fontSize);
  static double lineHeight(double fontSize);
  static double lineHeight(const Font& font) { return lineHeight(font.size); }

  // Width of the text on one line (the widest line when it holds "\n").
  static double width(const std::string& text, const Font& font);

  // Bounding size of the text wrapped to `maxWidth`.
  static Size boundingSize(const std::string& text, const Font& font, double maxWidth,
                           double maxHeight = kUnbounded, double lineSpacing = 0, int maxLines = 0);
  static Size boundingSize(const std::string& text, const Font& font, double maxWidth, const ParagraphStyle& style,
                           double maxHeight = kUnbounded, int maxLines = 0);
  static Size boundingSize(const AttributedString& text, double maxWidth, double maxHeight = kUnbounded,
                           int maxLines = 0);

  // Number of lines the text takes at that width (0 for the empty text).
  static int lineCount(const std::string& text, const Font& font, double maxWidth);

  // One laid-out glyph, for callers that lay out mixed content.
  struct Glyph {
    double advance = 0;
    double height = 0;   // line height this glyph needs
    bool lineBreak = false;
  };
  struct Line {
    double width = 0;
    double height = 0;
  };
  // Lays glyphs into lines under the paragraph settings.
  static std::vector<Line> layout(const std::vector<Glyph>& glyphs, double maxWidth, const ParagraphStyle& style,
                                  double emptyLineHeight);
  // Size of laid-out lines with a height limit and a line limit.
  static Size measure(const std::vector<Line>& lines, double lineSpacing, double maxHeight, int maxLines);
};

}  // namespace ui
