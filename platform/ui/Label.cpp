/*
 * Shows plain or attributed text. The attributed form, when set, decides measuring and the
 * description, and keeps text_ equal to its characters; setting plain text drops it.
 */
#include "platform/ui/Label.h"

#include <algorithm>

#include "platform/ui/Describe.h"
#include "platform/ui/TextMetrics.h"

namespace ui {

// Labels start non-interactive and not opaque.
Label::Label(Rect frame) : View(frame) {
  userInteractionEnabled = false;
  opaque = false;
}

// Subclasses use this constructor to choose interactivity.
Label::Label(Rect frame, bool interactive) : Label(frame) { userInteractionEnabled = interactive; }

void Label::setText(const std::string& text) {
  text_ = text;
  attributed_.reset();
  setNeedsLayout();
}

void Label::setAttributedText(std::optional<AttributedString> text) {
  attributed_ = std::move(text);
  // Clearing the attributed text also clears the plain text.
  text_ = attributed_ ? attributed_->string() : std::string();
  setNeedsLayout();
}

Size Label::sizeThatFits(Size size) const {
  // A width of zero or less measures without a width limit, so the text is laid out on as few
  // lines as its own breaks allow.
  double width = size.width > 0 ? size.width : TextMetrics::kUnbounded;
  if (attributed_) return attributed_->boundingSize(width, TextMetrics::kUnbounded, numberOfLines);
  return TextMetrics::boundingSize(text_, font, width, TextMetrics::kUnbounded, 0, numberOfLines);
}

int Label::lineCount() const {
  // A label with no width yet counts lines as if unbounded.
  int n = TextMetrics::lineCount(text_, font, bounds().width() > 0 ? bounds().width() : TextMetrics::kUnbounded);
  // numberOfLines 0 or less leaves the count uncapped.
  return numberOfLines > 0 ? std::min(n, numberOfLines) : n;
}

std::string Label::shownText() const {
  // An attributed text shows its attachments (emoticons) by their names.
  const std::string text = attributed_ ? attributed_->describedText() : text_;
  // Only CR and LF are trimmed from both ends: "\n\nTitle\n" gives "Title", and text made only of
  // line breaks gives "".
  const size_t first = text.find_first_not_of("\r\n");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of("\r\n") + 1 - first);
}

void Label::describe(DescribeContext& context) const {
  // A label showing nothing writes no line, but its subviews are still described.
  if (std::string shown = shownText(); !shown.empty()) {
    std::string s = "label";
    if (!name.empty()) s += " @" + name;
    context.line(s + " " + DescribeContext::quote(shown));
  }
  describeSubviews(context);
}

}  // namespace ui
