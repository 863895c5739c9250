#pragma once
// A one-line text input. Focus comes with becomeFirstResponder (a tap does
// it too), which asks the delegate and shows the keyboard; typing asks the
// delegate for each change and sends EditingChanged. A secure field's text
// is never shown in the screen description.

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/TextTypes.h"
#include "platform/ui/Weak.h"

namespace ui {

class Image;
class TextField;

inline constexpr const char* kTextFieldTextDidChange = "TextFieldTextDidChange";

class TextFieldDelegate : public Delegate {
 public:
  virtual bool textFieldShouldBeginEditing(TextField& field) { return true; }
  virtual void textFieldDidBeginEditing(TextField& field) {}
  virtual bool textFieldShouldEndEditing(TextField& field) { return true; }
  virtual void textFieldDidEndEditing(TextField& field) {}
  virtual bool textFieldShouldChangeCharacters(TextField& field, Range range, const std::string& replacement) {
    return true;
  }
  virtual bool textFieldShouldClear(TextField& field) { return true; }
  virtual bool textFieldShouldReturn(TextField& field) { return true; }
};

enum class TextBorderStyle { None, Line, Bezel, RoundedRect };
enum class TextFieldViewMode { Never, WhileEditing, UnlessEditing, Always };

class TextField : public Control, public TextInput {
 public:
  explicit TextField(Rect frame = {});

  const std::string& text() const { return text_; }
  // Sets the text without asking the delegate or sending events.
  void setText(const std::string& text);
  std::string placeholder;
  Font font = Font::system(17);
  Color textColor = Color::blackColor();
  TextAlignment textAlignment = TextAlignment::Left;
  TextBorderStyle borderStyle = TextBorderStyle::None;
  bool secureTextEntry = false;
  KeyboardType keyboardType = KeyboardType::Default;
  ReturnKeyType returnKeyType = ReturnKeyType::Default;
  TextFieldViewMode clearButtonMode = TextFieldViewMode::Never;
  bool clearsOnBeginEditing = false;
  std::shared_ptr<View> leftView;
  TextFieldViewMode leftViewMode = TextFieldViewMode::Never;
  std::shared_ptr<View> rightView;
  TextFieldViewMode rightViewMode = TextFieldViewMode::Never;
  std::shared_ptr<Image> background;
  std::shared_ptr<View> inputAccessory;
  std::shared_ptr<View> inputView;
  Weak<TextFieldDelegate> delegate;

  bool isEditing() const { return editing_; }

  bool canBecomeFirstResponder() const override { return isEnabled(); }
  // A tap on an enabled field is its own (it takes the focus), as its own
  // recognisers win over an enclosing one that would take the keyboard away.
  bool gestureRecognizerShouldBegin(GestureRecognizer& recognizer) override;
  bool becomeFirstResponder() override;
  bool resignFirstResponder() override;
  bool isTextInput() const override { return true; }
  View* inputAccessoryView() const override { return inputAccessory.get(); }

  std::string inputText() const override { return text_; }
  bool insertText(const std::string& text) override;
  bool deleteBackward() override;
  void returnKeyPressed() override;
  bool isSecureInput() const override { return secureTextEntry; }
  // The clear button: asks the delegate, then empties the field.
  bool clear();

  void touchesEnded(const Touches& touches, const Event& event) override;
  void describe(DescribeContext& context) const override;

 private:
  bool change(Range range, const std::string& replacement);
  std::string text_;
  bool editing_ = false;
};

}  // namespace ui
