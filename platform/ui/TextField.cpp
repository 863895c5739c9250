/*
 * Implements the text field's focus, typing and screen description. Focus first needs the
 * delegate's consent and then Control's responder switch, and only after both does it set
 * editing_, optionally clear the text, and report the start; resigning follows the same pattern.
 * Typing and backspace both go through change, which needs editing_ and the delegate's consent,
 * edits the text in UTF-16 units, sends EditingChanged and posts kTextFieldTextDidChange.
 */
#include "platform/ui/TextField.h"

#include "platform/ui/GestureRecognizer.h"

#include "platform/base/NotificationCenter.h"
#include "platform/ui/Describe.h"
#include "platform/ui/Unicode.h"

namespace ui {

TextField::TextField(Rect frame) : Control(frame) {}

void TextField::setText(const std::string& text) { text_ = text; }

bool TextField::becomeFirstResponder() {
  // A field that already has focus returns true without asking the delegate again or sending
  // events again.
  if (isFirstResponder()) return true;
  if (!canBecomeFirstResponder()) return false;
  if (auto* d = delegate.get(); d && !d->textFieldShouldBeginEditing(*this)) return false;
  if (!Control::becomeFirstResponder()) return false;
  editing_ = true;
  // The text is cleared before textFieldDidBeginEditing, so the delegate sees the empty text, and
  // no EditingChanged is sent for this clearing.
  if (clearsOnBeginEditing) text_.clear();
  if (auto* d = delegate.get()) d->textFieldDidBeginEditing(*this);
  sendActions(EditingDidBegin);
  return true;
}

bool TextField::resignFirstResponder() {
  if (!isFirstResponder()) return true;
  if (auto* d = delegate.get(); d && !d->textFieldShouldEndEditing(*this)) return false;
  if (!Control::resignFirstResponder()) return false;
  editing_ = false;
  if (auto* d = delegate.get()) d->textFieldDidEndEditing(*this);
  sendActions(EditingDidEnd);
  return true;
}

bool TextField::change(Range range, const std::string& replacement) {
  if (!editing_) return false;
  if (auto* d = delegate.get(); d && !d->textFieldShouldChangeCharacters(*this, range, replacement)) return false;
  // The range is in UTF-16 units, so the text is converted, spliced and converted back.
  std::u16string u = unicode::toUtf16(text_);
  u.replace(range.location, range.length, unicode::toUtf16(replacement));
  text_ = unicode::fromUtf16(u);
  sendActions(EditingChanged);
  base::NotificationCenter::defaultCenter().post(kTextFieldTextDidChange, this);
  return true;
}

// Appends: for "ab" plus "c" the range is {2, 0}.
bool TextField::insertText(const std::string& text) { return change({unicode::utf16Length(text_), 0}, text); }

bool TextField::deleteBackward() {
  // Empty text returns false without asking the delegate.
  if (text_.empty()) return false;
  std::u32string cps = unicode::toUtf32(text_);
  char32_t last = cps.back();
  // A code point at or above 0x10000 takes two UTF-16 units, so for "a" followed by U+1F600 the
  // length is 3 and the range is {1, 2}; one code point is removed, so a combining mark goes
  // separately from its base.
  size_t units = last >= 0x10000 ? 2 : 1;
  size_t len = unicode::utf16Length(text_);
  return change({len - units, units}, "");
}

void TextField::returnKeyPressed() {
  // The delegate's answer does not stop the action below, and the focus is kept here.
  if (auto* d = delegate.get()) d->textFieldShouldReturn(*this);
  sendActions(EditingDidEndOnExit);
}

bool TextField::clear() {
  // Works whether or not the field is editing, and posts no kTextFieldTextDidChange.
  if (auto* d = delegate.get(); d && !d->textFieldShouldClear(*this)) return false;
  text_.clear();
  sendActions(EditingChanged);
  return true;
}

bool TextField::gestureRecognizerShouldBegin(GestureRecognizer& recognizer) {
  // While enabled, a tap recognizer attached to another view is refused, so the field's own tap
  // handling wins.
  if (recognizer.kind() == GestureKind::Tap && recognizer.view() != this && isEnabled()) return false;
  return Control::gestureRecognizerShouldBegin(recognizer);
}

void TextField::touchesEnded(const Touches& touches, const Event& event) {
  Control::touchesEnded(touches, event);
  // becomeFirstResponder returns at once if the field already has focus.
  if (isEnabled()) becomeFirstResponder();
}

void TextField::describe(DescribeContext& context) const {
  std::string s = "field";
  if (!name.empty()) s += " @" + name;
  if (text_.empty()) {
    // An empty field shows its placeholder in parentheses, or "" if it has none.
    s += placeholder.empty() ? " \"\"" : " (" + placeholder + ")";
  } else if (secureTextEntry) {
    // One dot per character, counted once: the screen is described again
    // and again while the field holds its text.
    const size_t characters = unicode::toUtf32(text_).size();
    std::string mask;
    mask.reserve(characters * 3);
    for (size_t i = 0; i < characters; ++i) mask += "\xE2\x80\xA2";
    s += " " + mask;
  } else {
    s += " " + DescribeContext::quote(text_);
  }
  // For example: field @email (Email) (focused).
  if (editing_) s += " (focused)";
  if (!isEnabled()) s += " (disabled)";
  context.line(s);
}

}  // namespace ui
