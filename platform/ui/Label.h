#pragma once
// A read-only text, plain or attributed. Its fitted size follows the text
// measurement rule (TextMetrics.h); numberOfLines 0 means as many as needed.

#include <optional>
#include <string>

#include "platform/ui/AttributedString.h"
#include "platform/ui/Font.h"
#include "platform/ui/TextTypes.h"
#include "platform/ui/View.h"

namespace ui {

class Label : public View {
 public:
  explicit Label(Rect frame = {});

  const std::string& text() const { return text_; }
  // The text as a person reads it: line breaks before or after it only
  // move it (a title padded with "\n" to sit at the top of its label).
  std::string shownText() const;
  // Setting the text drops any attributed text.
  void setText(const std::string& text);
  const std::optional<AttributedString>& attributedText() const { return attributed_; }
  // Setting attributed text sets the plain text to its characters.
  void setAttributedText(std::optional<AttributedString> text);

  Font font = Font::system(17);
  Color textColor = Color::blackColor();
  std::optional<Color> highlightedTextColor;
  TextAlignment textAlignment = TextAlignment::Left;
  LineBreakMode lineBreakMode = LineBreakMode::TruncateTail;
  int numberOfLines = 1;
  bool highlighted = false;
  bool enabled = true;
  bool adjustsFontSizeToFitWidth = false;
  double minimumScaleFactor = 0;
  double preferredMaxLayoutWidth = 0;
  std::optional<Color> shadowColor;
  Size shadowOffset{0, -1};

  // Height of the whole lines that fit in the bounds, at the bounds' width.
  Size sizeThatFits(Size size) const override;
  // Lines the text takes at the label's width (limited by numberOfLines).
  int lineCount() const;

  void describe(DescribeContext& context) const override;

 protected:
  Label(Rect frame, bool interactive);

 private:
  std::string text_;
  std::optional<AttributedString> attributed_;
};

}  // namespace ui
