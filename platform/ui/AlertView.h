#pragma once
// An alert: an optional title and message and buttons. The cancel button
// (when given) has index 0 and the other buttons follow from 1; without a
// cancel button the others start at 0. show() puts it in the application's
// list of what is on screen; a tap on a button tells the delegate the index
// (clickedButtonAtIndex, then willDismiss, didDismiss) and takes it away.
// Several alerts may be up: they queue, the first shown is answered first.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Weak.h"

namespace ui {

class AlertView;
class TextField;

class AlertViewDelegate : public Delegate {
 public:
  virtual void alertViewClickedButtonAtIndex(AlertView& alertView, int64_t buttonIndex) {}
  virtual void alertViewCancel(AlertView& alertView) {}
  virtual void willPresentAlertView(AlertView& alertView) {}
  virtual void didPresentAlertView(AlertView& alertView) {}
  virtual void alertViewWillDismissWithButtonIndex(AlertView& alertView, int64_t buttonIndex) {}
  virtual void alertViewDidDismissWithButtonIndex(AlertView& alertView, int64_t buttonIndex) {}
};

enum class AlertViewStyle { Default, SecureTextInput, PlainTextInput, LoginAndPasswordInput };

class AlertView : public std::enable_shared_from_this<AlertView> {
 public:
  AlertView(std::optional<std::string> title, std::optional<std::string> message, AlertViewDelegate* delegate,
            std::optional<std::string> cancelButtonTitle, std::vector<std::string> otherButtonTitles = {});
  static std::shared_ptr<AlertView> make(std::optional<std::string> title, std::optional<std::string> message,
                                         AlertViewDelegate* delegate, std::optional<std::string> cancelButtonTitle,
                                         std::vector<std::string> otherButtonTitles = {});

  std::optional<std::string> title;
  std::optional<std::string> message;
  Weak<AlertViewDelegate> delegate;
  int64_t tag = 0;
  AlertViewStyle alertViewStyle = AlertViewStyle::Default;

  int64_t addButtonWithTitle(const std::string& title);
  std::string buttonTitleAtIndex(int64_t index) const;
  int64_t numberOfButtons() const { return static_cast<int64_t>(buttons_.size()); }
  int64_t cancelButtonIndex() const { return cancelIndex_; }
  int64_t firstOtherButtonIndex() const;
  const std::vector<std::string>& buttonTitles() const { return buttons_; }
  // The text field of an input style (0; 1 is the password of a login style).
  TextField* textFieldAtIndex(size_t index);

  void show();
  bool isVisible() const { return visible_; }
  // A person taps the button: the delegate hears it, the alert goes.
  bool tapButton(int64_t index);
  // Takes the alert away as if the button had been tapped, without the
  // clickedButtonAtIndex call.
  void dismissWithClickedButtonIndex(int64_t index, bool animated);

 private:
  std::vector<std::string> buttons_;
  int64_t cancelIndex_ = -1;
  bool visible_ = false;
  std::vector<std::shared_ptr<TextField>> fields_;
};

}  // namespace ui
