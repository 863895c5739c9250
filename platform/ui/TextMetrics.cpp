/*
 * Approximates text layout from the font size alone, without glyph data. Each code point gets an
 * advance from its kind, and line height is 1.2 times the size, rounded. glyphsOf turns UTF-8 text
 * into glyphs with hard-break markers, layout wraps them into lines within the paragraph indents,
 * and measure stacks those lines under a spacing, height and line limit. width, boundingSize and
 * lineCount chain these steps, and attributed text is passed on to AttributedString.
 */
#include "platform/ui/TextMetrics.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/AttributedString.h"
#include "platform/ui/Unicode.h"

namespace ui {

double Font::lineHeight() const { return TextMetrics::lineHeight(size); }

double TextMetrics::advance(char32_t cp, double fontSize) {
  // At size 17 a tab is 34 wide, a wide character 17 and any other printing character 8.5.
  if (cp == '\t') return 2.0 * fontSize;
  if (cp < 0x20 || cp == 0x7F) return 0;
  // Combining diacritics, zero-width space, zero-width joiner and variation selectors take no
  // width.
  if ((cp >= 0x0300 && cp <= 0x036F) || cp == 0x200B || cp == 0x200D || (cp >= 0xFE00 && cp <= 0xFE0F)) return 0;
  if (unicode::isWide(cp)) return fontSize;
  return 0.5 * fontSize;
}

// Size 17 gives 20.4, which rounds to 20; size 12 gives 14.
double TextMetrics::lineHeight(double fontSize) { return std::round(1.2 * fontSize); }

namespace {

std::vector<TextMetrics::Glyph> glyphsOf(const std::string& text, double size) {
  std::vector<TextMetrics::Glyph> out;
  std::u32string cps = unicode::toUtf32(text);
  const double lh = TextMetrics::lineHeight(size);
  for (size_t i = 0; i < cps.size(); ++i) {
    char32_t cp = cps[i];
    // CR followed by LF is one break: the CR is skipped and the LF makes the break.
    if (cp == '\r' && i + 1 < cps.size() && cps[i + 1] == '\n') continue;
    if (cp == '\n' || cp == '\r' || cp == 0x2028 || cp == 0x2029) {
      out.push_back({0, lh, true});
      continue;
    }
    out.push_back({TextMetrics::advance(cp, size), lh, false});
  }
  return out;
}

}  // namespace

std::vector<TextMetrics::Line> TextMetrics::layout(const std::vector<Glyph>& glyphs, double maxWidth,
                                                   const ParagraphStyle& style, double emptyLineHeight) {
  std::vector<Line> lines;
  if (glyphs.empty()) return lines;
  auto available = [&](bool firstOfParagraph) {
    double head = firstOfParagraph ? style.firstLineHeadIndent : style.headIndent;
    // A tail indent of zero or less is an offset from maxWidth, and a positive one is the right
    // edge, capped at maxWidth; with maxWidth 100, head 10 and tail -20 the line is 70 wide, and
    // never less than 1.
    double right = style.tailIndent <= 0 ? maxWidth + style.tailIndent : std::min(style.tailIndent, maxWidth);
    return std::max(right - head, 1.0);
  };
  Line current;
  bool lineHasGlyph = false;
  double limit = available(true);
  for (const Glyph& g : glyphs) {
    if (g.lineBreak) {
      // Only a line with no glyphs takes the break's height, or emptyLineHeight if that height is
      // zero.
      if (!lineHasGlyph) current.height = std::max(current.height, g.height > 0 ? g.height : emptyLineHeight);
      lines.push_back(current);
      current = {};
      lineHasGlyph = false;
      limit = available(true);
      continue;
    }
    // Wraps per glyph, not at words; 1e-9 keeps exact fits, so at limit 17 two 8.5 glyphs fit and
    // the third wraps. A glyph wider than the limit still gets a line of its own.
    if (lineHasGlyph && current.width + g.advance > limit + 1e-9) {
      lines.push_back(current);
      current = {};
      lineHasGlyph = false;
      // Wrapped continuation lines use headIndent, while lines after a hard break use
      // firstLineHeadIndent.
      limit = available(false);
    }
    current.width += g.advance;
    current.height = std::max(current.height, g.height);
    lineHasGlyph = true;
  }
  // A trailing break leaves an empty last line, so "ab\n" gives two lines.
  if (!lineHasGlyph) current.height = std::max(current.height, emptyLineHeight);
  lines.push_back(current);
  return lines;
}

Size TextMetrics::measure(const std::vector<Line>& lines, double lineSpacing, double maxHeight, int maxLines) {
  if (lines.empty()) return {};
  double height = 0;
  double width = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    // A maxLines of zero or less means no line limit.
    if (maxLines > 0 && static_cast<int>(i) >= maxLines) break;
    double next = height + (i > 0 ? lineSpacing : 0) + lines[i].height;
    // The first line always counts, even if it is taller than maxHeight; with heights of 20,
    // spacing 4 and maxHeight 50, the totals are 20 and 44, and the third line (68) is dropped.
    if (i > 0 && next > maxHeight + 1e-9) break;
    height = next;
    width = std::max(width, lines[i].width);
  }
  return {width, height};
}

// The widest hard line, with no wrapping.
double TextMetrics::width(const std::string& text, const Font& font) {
  double best = 0, cur = 0;
  for (const Glyph& g : glyphsOf(text, font.size)) {
    if (g.lineBreak) {
      best = std::max(best, cur);
      cur = 0;
    } else {
      cur += g.advance;
    }
  }
  return std::max(best, cur);
}

Size TextMetrics::boundingSize(const std::string& text, const Font& font, double maxWidth, double maxHeight,
                               double lineSpacing, int maxLines) {
  ParagraphStyle style;
  style.lineSpacing = lineSpacing;
  return boundingSize(text, font, maxWidth, style, maxHeight, maxLines);
}

Size TextMetrics::boundingSize(const std::string& text, const Font& font, double maxWidth,
                               const ParagraphStyle& style, double maxHeight, int maxLines) {
  // Empty text measures zero, instead of the single empty line that layout would give.
  if (text.empty()) return {};
  auto lines = layout(glyphsOf(text, font.size), maxWidth, style, lineHeight(font.size));
  return measure(lines, style.lineSpacing, maxHeight, maxLines);
}

Size TextMetrics::boundingSize(const AttributedString& text, double maxWidth, double maxHeight, int maxLines) {
  return text.boundingSize(maxWidth, maxHeight, maxLines);
}

int TextMetrics::lineCount(const std::string& text, const Font& font, double maxWidth) {
  if (text.empty()) return 0;
  // Uses the default paragraph style; a trailing newline adds a line.
  return static_cast<int>(layout(glyphsOf(text, font.size), maxWidth, {}, lineHeight(font.size)).size());
}

}  // namespace ui
