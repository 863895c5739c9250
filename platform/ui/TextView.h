#pragma once
// A multi-line, scrollable text input. Focus, typing and the keyboard work as
// for TextField; each typed piece is one textViewDidChange. Its content size
// and sizeThatFits follow the text measurement rule with the text container
// inset (8 points above and below) and a 5-point line padding on each side.

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/AttributedString.h"
#include "platform/ui/Font.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/TextTypes.h"

namespace ui {

class TextView;

inline constexpr const char* kTextViewTextDidChange = "TextViewTextDidChange";

class TextViewDelegate : public ScrollViewDelegate {
 public:
  virtual bool textViewShouldBeginEditing(TextView& textView) { return true; }
  virtual void textViewDidBeginEditing(TextView& textView) {}
  virtual bool textViewShouldEndEditing(TextView& textView) { return true; }
  virtual void textViewDidEndEditing(TextView& textView) {}
  virtual bool textViewShouldChangeText(TextView& textView, Range range, const std::string& replacement) {
    return true;
  }
  virtual void textViewDidChange(TextView& textView) {}
  virtual void textViewDidChangeSelection(TextView& textView) {}
};

class TextView : public ScrollView, public TextInput {
 public:
  static constexpr double kLinePadding = 5;

  explicit TextView(Rect frame = {});

  Weak<TextViewDelegate> delegate;

  const std::string& text() const { return text_; }
  void setText(const std::string& text);
  const std::optional<AttributedString>& attributedText() const { return attributed_; }
  void setAttributedText(std::optional<AttributedString> text);
  Font font = Font::system(12);
  Color textColor = Color::blackColor();
  TextAlignment textAlignment = TextAlignment::Left;
  LineBreakMode lineBreakMode = LineBreakMode::WordWrap;
  bool editable = true;
  bool selectable = true;
  EdgeInsets textContainerInset{8, 0, 8, 0};
  KeyboardType keyboardType = KeyboardType::Default;
  ReturnKeyType returnKeyType = ReturnKeyType::Default;
  std::shared_ptr<View> inputAccessory;
  Range selectedRange;

  bool isEditing() const { return editing_; }
  // The range last scrolled to (recorded), and the resulting offset.
  void scrollRangeToVisible(Range range);
  std::optional<Range> lastScrolledRange() const { return scrolledRange_; }
  // Height of the text at a width (insets and padding included).
  Size sizeThatFits(Size size) const override;

  bool canBecomeFirstResponder() const override { return editable || selectable; }
  bool becomeFirstResponder() override;
  bool resignFirstResponder() override;
  bool isTextInput() const override { return editable; }
  View* inputAccessoryView() const override { return inputAccessory.get(); }

  std::string inputText() const override { return text_; }
  bool insertText(const std::string& text) override;
  bool deleteBackward() override;
  void returnKeyPressed() override { insertText("\n"); }

  void setFrame(const Rect& frame) override;
  void touchesEnded(const Touches& touches, const Event& event) override;
  void describe(DescribeContext& context) const override;

 protected:
  ScrollViewDelegate* scrollDelegate() const override { return delegate.get(); }

 private:
  bool change(Range range, const std::string& replacement);
  void updateContentSize();
  std::string text_;
  std::optional<AttributedString> attributed_;
  bool editing_ = false;
  std::optional<Range> scrolledRange_;
};

}  // namespace ui
