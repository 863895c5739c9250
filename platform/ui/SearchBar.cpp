/*
 * Manages the search field's focus, text and delegate calls. becomeFirstResponder and
 * resignFirstResponder ask the delegate first, then the base view, and only when both agree flip
 * editing_ and report; editing_ then gates insertText and deleteBackward, each of which reports
 * the whole new text. A tap ends in becomeFirstResponder, and describe prints the field as one
 * line.
 */
#include "platform/ui/SearchBar.h"

#include "platform/ui/Describe.h"
#include "platform/ui/Unicode.h"

namespace ui {

SearchBar::SearchBar(Rect frame) : View(frame) {}

bool SearchBar::becomeFirstResponder() {
  // Already focused: succeeds without asking or telling the delegate again.
  if (isFirstResponder()) return true;
  if (auto* d = delegate.get(); d && !d->searchBarShouldBeginEditing(*this)) return false;
  if (!View::becomeFirstResponder()) return false;
  editing_ = true;
  if (auto* d = delegate.get()) d->searchBarTextDidBeginEditing(*this);
  return true;
}

bool SearchBar::resignFirstResponder() {
  if (!isFirstResponder()) return true;
  if (auto* d = delegate.get(); d && !d->searchBarShouldEndEditing(*this)) return false;
  if (!View::resignFirstResponder()) return false;
  editing_ = false;
  if (auto* d = delegate.get()) d->searchBarTextDidEndEditing(*this);
  return true;
}

bool SearchBar::insertText(const std::string& text) {
  if (!editing_) return false;
  text_ += text;
  if (auto* d = delegate.get()) d->searchBarTextDidChange(*this, text_);
  return true;
}

bool SearchBar::deleteBackward() {
  // Works on code points, not bytes: "ab€" (five UTF-8 bytes) becomes "ab", never a broken
  // sequence.
  if (!editing_ || text_.empty()) return false;
  auto cps = unicode::toUtf32(text_);
  cps.pop_back();
  text_ = unicode::fromUtf32(cps);
  if (auto* d = delegate.get()) d->searchBarTextDidChange(*this, text_);
  return true;
}

// Not gated by editing_: the delegate hears the search key even when unfocused.
void SearchBar::returnKeyPressed() {
  if (auto* d = delegate.get()) d->searchBarSearchButtonClicked(*this);
}

void SearchBar::cancelButtonTapped() {
  if (auto* d = delegate.get()) d->searchBarCancelButtonClicked(*this);
}

void SearchBar::touchesEnded(const Touches&, const Event&) { becomeFirstResponder(); }

void SearchBar::describe(DescribeContext& context) const {
  std::string s = "search";
  if (!name.empty()) s += " @" + name;
  // Empty text with placeholder "Find" gives `search (Find)`, with no placeholder `search ""`;
  // otherwise the text is quoted.
  s += text_.empty() ? (placeholder.empty() ? std::string(" \"\"") : " (" + placeholder + ")") : " " + DescribeContext::quote(text_);
  if (editing_) s += " (focused)";
  if (showsCancelButton) s += "  [Cancel]";
  context.line(s);
}

}  // namespace ui
