#pragma once
// What every input that takes typed text offers to the keyboard (and so to
// the automation): its text, typing at the end, deleting backwards, and the
// return key. Typing one piece of text is one change reported to the
// delegate.

#include <string>

namespace ui {

enum class KeyboardType { Default, ASCIICapable, NumbersAndPunctuation, URL, NumberPad, PhonePad, NamePhonePad, EmailAddress, DecimalPad };
enum class ReturnKeyType { Default, Go, Join, Next, Route, Search, Send, Done };

class TextInput {
 public:
  virtual ~TextInput() = default;
  virtual std::string inputText() const = 0;
  // Types the text at the end; false when the input is not editing or its
  // delegate refused the change.
  virtual bool insertText(const std::string& text) = 0;
  virtual bool deleteBackward() = 0;
  virtual void returnKeyPressed() = 0;
  virtual bool isSecureInput() const { return false; }
};

}  // namespace ui
