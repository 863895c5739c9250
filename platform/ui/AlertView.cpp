/*
 * Models an alert as an ordered list of button titles with the cancel title first when given. show
 * registers the alert with Application between the willPresent and didPresent calls. tapButton
 * reports the click and then dismisses, and dismissal removes the alert between willDismiss and
 * didDismiss. Text fields are made lazily by textFieldAtIndex according to alertViewStyle. The
 * alert must be owned by a shared_ptr (make) because show and tapButton call shared_from_this.
 */
#include "platform/ui/AlertView.h"

#include "platform/ui/Application.h"
#include "platform/ui/TextField.h"

namespace ui {

AlertView::AlertView(std::optional<std::string> t, std::optional<std::string> m, AlertViewDelegate* d,
                     std::optional<std::string> cancel, std::vector<std::string> others)
    : title(std::move(t)), message(std::move(m)), delegate(d) {
  if (cancel) {
    cancelIndex_ = 0;
    buttons_.push_back(*cancel);
  }
  for (auto& o : others) buttons_.push_back(std::move(o));
}

std::shared_ptr<AlertView> AlertView::make(std::optional<std::string> t, std::optional<std::string> m,
                                           AlertViewDelegate* d, std::optional<std::string> cancel,
                                           std::vector<std::string> others) {
  return std::make_shared<AlertView>(std::move(t), std::move(m), d, std::move(cancel), std::move(others));
}

int64_t AlertView::addButtonWithTitle(const std::string& t) {
  buttons_.push_back(t);
  // Added buttons go after every existing one, so the cancel button keeps index 0.
  return static_cast<int64_t>(buttons_.size()) - 1;
}

std::string AlertView::buttonTitleAtIndex(int64_t index) const {
  if (index < 0 || index >= numberOfButtons()) return "";
  return buttons_[static_cast<size_t>(index)];
}

int64_t AlertView::firstOtherButtonIndex() const {
  // With a cancel button and one other, the result is 1. With no buttons at all, it is -1.
  int64_t first = cancelIndex_ == 0 ? 1 : 0;
  return first < numberOfButtons() ? first : -1;
}

TextField* AlertView::textFieldAtIndex(size_t index) {
  // The style sets how many fields exist: none by default, two for login and password, and one
  // otherwise.
  size_t wanted = alertViewStyle == AlertViewStyle::Default ? 0
                  : alertViewStyle == AlertViewStyle::LoginAndPasswordInput ? 2
                                                                            : 1;
  // Fields are created once and kept, so repeated calls return the same field. A later style that
  // needs more fields adds them, and none are ever removed.
  while (fields_.size() < wanted) {
    auto f = std::make_shared<TextField>();
    // In the login style only the second field, the password, hides its text.
    f->secureTextEntry = alertViewStyle == AlertViewStyle::SecureTextInput ||
                         (alertViewStyle == AlertViewStyle::LoginAndPasswordInput && fields_.size() == 1);
    fields_.push_back(f);
  }
  // An index past the style's fields gives nullptr.
  return index < fields_.size() ? fields_[index].get() : nullptr;
}

void AlertView::show() {
  if (visible_) return;
  auto self = shared_from_this();
  if (auto* d = delegate.get()) d->willPresentAlertView(*this);
  visible_ = true;
  Application::shared().addAlert(self);
  if (auto* d = delegate.get()) d->didPresentAlertView(*this);
}

bool AlertView::tapButton(int64_t index) {
  if (!visible_ || index < 0 || index >= numberOfButtons()) return false;
  // Holding self keeps the alert alive while the delegate runs and the alert is dismissed.
  auto self = shared_from_this();
  if (auto* d = delegate.get()) d->alertViewClickedButtonAtIndex(*this, index);
  dismissWithClickedButtonIndex(index, true);
  return true;
}

void AlertView::dismissWithClickedButtonIndex(int64_t index, bool) {
  if (!visible_) return;
  auto self = shared_from_this();
  if (auto* d = delegate.get()) d->alertViewWillDismissWithButtonIndex(*this, index);
  visible_ = false;
  Application::shared().removeAlert(this);
  if (auto* d = delegate.get()) d->alertViewDidDismissWithButtonIndex(*this, index);
}

}  // namespace ui
