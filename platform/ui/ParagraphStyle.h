#pragma once
// Paragraph settings of attributed text. Indents are in points from the
// leading edge; a tail indent of zero or less counts from the trailing edge
// (-10 leaves 10 points free on the right), a positive one is the line's
// right edge measured from the leading edge.

#include "platform/ui/TextTypes.h"

namespace ui {

struct ParagraphStyle {
  double lineSpacing = 0;
  double paragraphSpacing = 0;
  double firstLineHeadIndent = 0;
  double headIndent = 0;
  double tailIndent = 0;
  TextAlignment alignment = TextAlignment::Natural;
  LineBreakMode lineBreakMode = LineBreakMode::WordWrap;

  bool operator==(const ParagraphStyle&) const = default;
};

}  // namespace ui
