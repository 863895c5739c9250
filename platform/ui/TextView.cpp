/*
 * Keeps a multi-line text view's plain text and optional attributed copy in step, sizes its
 * scrollable content by the text measurement rule, and runs editing through the delegate. setText
 * and setAttributedText each clear or derive the other form. Every path that changes the text or
 * the frame calls updateContentSize, which asks sizeThatFits for the height at the current width.
 * Edits go through change, which works in UTF-16 units: the delegate may veto, then the text is
 * spliced, the caret moves past the insert, and the delegate and the notification center are told.
 * Typing is accepted only between a successful becomeFirstResponder on an editable view and
 * resignFirstResponder.
 */
#include "platform/ui/TextView.h"

#include <algorithm>

#include "platform/base/NotificationCenter.h"
#include "platform/ui/Describe.h"
#include "platform/ui/TextMetrics.h"
#include "platform/ui/Unicode.h"

namespace ui {

TextView::TextView(Rect frame) : ScrollView(frame) {
  setBackgroundColor(Color::whiteColor());
  // Sizes the content at once, so even an empty view has one line plus the insets to scroll over.
  updateContentSize();
}

void TextView::setText(const std::string& text) {
  text_ = text;
  // Plain text replaces any attributed text, so sizeThatFits then measures text_ with font.
  attributed_.reset();
  updateContentSize();
}

void TextView::setAttributedText(std::optional<AttributedString> text) {
  attributed_ = std::move(text);
  // text_ mirrors the attributed string, so editing, UTF-16 ranges and describe all see the same
  // characters; clearing the attributed text gives the empty text.
  text_ = attributed_ ? attributed_->string() : std::string();
  updateContentSize();
}

Size TextView::sizeThatFits(Size size) const {
  // A zero or negative requested width falls back to the current bounds width.
  double width = size.width > 0 ? size.width : bounds().width();
  // Text wraps inside the side insets and 5 points of line padding on each side: a width of 100
  // with no side insets leaves 90. The floor of 1 keeps the wrap width positive.
  double textWidth = std::max(1.0, width - 2 * kLinePadding - textContainerInset.left - textContainerInset.right);
  Size t = attributed_ ? attributed_->boundingSize(textWidth) : TextMetrics::boundingSize(text_, font, textWidth);
  // An empty text still takes one line, so the view does not shrink to its insets: font size 12
  // gives round(14.4) = 14, plus 8 + 8 = 30.
  if (text_.empty()) t.height = TextMetrics::lineHeight(font);
  return {width, t.height + textContainerInset.top + textContainerInset.bottom};
}

// The content is as wide as the view, so it scrolls only vertically.
void TextView::updateContentSize() { setContentSize({bounds().width(), sizeThatFits({bounds().width(), 0}).height}); }

void TextView::setFrame(const Rect& frame) {
  ScrollView::setFrame(frame);
  updateContentSize();
}

void TextView::scrollRangeToVisible(Range range) {
  scrolledRange_ = range;
  // The end of the text is at the bottom of the content.
  if (range.location >= unicode::utf16Length(text_)) {
    setContentOffset({0, std::max(minContentOffset().y, contentSize().height - bounds().height())});
  }
}

bool TextView::becomeFirstResponder() {
  if (isFirstResponder()) return true;
  if (!canBecomeFirstResponder()) return false;
  if (auto* d = delegate.get(); d && !d->textViewShouldBeginEditing(*this)) return false;
  if (!ScrollView::becomeFirstResponder()) return false;
  // A selectable but not editable view takes focus without editing, so change refuses typing
  // there.
  editing_ = editable;
  if (auto* d = delegate.get()) d->textViewDidBeginEditing(*this);
  return true;
}

bool TextView::resignFirstResponder() {
  if (!isFirstResponder()) return true;
  if (auto* d = delegate.get(); d && !d->textViewShouldEndEditing(*this)) return false;
  if (!ScrollView::resignFirstResponder()) return false;
  editing_ = false;
  if (auto* d = delegate.get()) d->textViewDidEndEditing(*this);
  return true;
}

bool TextView::change(Range range, const std::string& replacement) {
  if (!editing_) return false;
  if (auto* d = delegate.get(); d && !d->textViewShouldChangeText(*this, range, replacement)) return false;
  // Ranges count UTF-16 units, so the splice is done in UTF-16: replacing {1, 1} in "abc" with
  // "XY" gives "aXYc" and puts the caret at 3.
  std::u16string u = unicode::toUtf16(text_);
  u.replace(range.location, range.length, unicode::toUtf16(replacement));
  text_ = unicode::fromUtf16(u);
  // Edited text drops any attributes.
  attributed_.reset();
  selectedRange = {range.location + unicode::utf16Length(replacement), 0};
  updateContentSize();
  if (auto* d = delegate.get()) d->textViewDidChange(*this);
  base::NotificationCenter::defaultCenter().post(kTextViewTextDidChange, this);
  return true;
}

bool TextView::insertText(const std::string& text) { return change({unicode::utf16Length(text_), 0}, text); }

bool TextView::deleteBackward() {
  if (text_.empty()) return false;
  char32_t last = unicode::toUtf32(text_).back();
  // Removes the last code point: two UTF-16 units for one beyond U+FFFF (a surrogate pair),
  // otherwise one.
  size_t units = last >= 0x10000 ? 2 : 1;
  return change({unicode::utf16Length(text_) - units, units}, "");
}

void TextView::touchesEnded(const Touches&, const Event&) { becomeFirstResponder(); }

void TextView::describe(DescribeContext& context) const {
  std::string s = "text-view";
  if (!name.empty()) s += " @" + name;
  s += " " + DescribeContext::quote(text_);
  if (editing_) s += " (focused)";
  context.line(s);
  describeVisibleSubviews(context);
}

}  // namespace ui
