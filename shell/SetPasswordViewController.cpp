/*
 * Builds the password-change screen in code: three secure fields and a submit button, plus a tap
 * on the background that dismisses the keyboard. changePassword checks the fields and the network
 * locally, then shows a spinner. A tenth of a second later, doChangePassword hands the old and new
 * passwords and the spinner's ticket to UserManager, which takes the change from there. UI
 * callbacks hold a weak pointer to the controller, while the delayed call holds a strong one until
 * it runs.
 */
#include "shell/SetPasswordViewController.h"

#include "core/util/ShowManager.h"
#include "core/util/UtilManager.h"
#include "platform/base/Dispatch.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/TextField.h"
#include "shell/UserManager.h"

namespace {

// Secure entry masks the typed text; otherwise the same layout as plain fields, 20 points in from
// each side.
std::shared_ptr<ui::TextField> passwordField(const char* name, const char* placeholder, double y, double width) {
  auto field = std::make_shared<ui::TextField>(ui::Rect{20, y, width - 40, 40});
  field->name = name;
  field->placeholder = placeholder;
  field->secureTextEntry = true;
  field->borderStyle = ui::TextBorderStyle::RoundedRect;
  return field;
}

}  // namespace

void SetPasswordViewController::loadView() {
  const ui::Size screen = ui::Screen::main().size();
  auto root = std::make_shared<ui::View>(ui::Rect{{0, 0}, screen});
  root->setBackgroundColor(ui::Color::white(0.95));
  setView(root);
  setTitle("修改密码");
  oldPassword = passwordField("oldPassword", "旧密码", 84, screen.width);
  newPassword = passwordField("newPassword", "新密码", 134, screen.width);
  reNewPassword = passwordField("reNewPassword", "确认新密码", 184, screen.width);
  root->addSubview(oldPassword);
  root->addSubview(newPassword);
  root->addSubview(reNewPassword);
  auto submit = std::make_shared<ui::Button>(ui::Rect{20, 244, screen.width - 40, 44});
  submit->setTitle("确认修改");
  // The handler holds only a weak pointer, so the button does not keep the controller alive.
  std::weak_ptr<ui::ViewController> weak = sharedController();
  submit->addTarget(ui::TouchUpInside, [weak](ui::Control&) {
    if (auto self = ui::lockAs<SetPasswordViewController>(weak)) self->changePassword();
  });
  root->addSubview(submit);
}

void SetPasswordViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  // The tap recognizer also holds only a weak pointer to the controller.
  std::weak_ptr<ui::ViewController> weak = sharedController();
  setGoBackButton(*this, &SetPasswordViewController::goBack);
  view()->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
    if (auto self = ui::lockAs<SetPasswordViewController>(weak)) self->tapClick();
  }));
}

void SetPasswordViewController::goBack() {
  if (auto* nav = navigationController()) nav->popViewController(true);
}

void SetPasswordViewController::tapClick() {
  oldPassword->resignFirstResponder();
  newPassword->resignFirstResponder();
  reNewPassword->resignFirstResponder();
}

void SetPasswordViewController::changePassword() {
  // The keyboard goes before any message or spinner appears.
  tapClick();
  auto& show = ShowManager::sharedManager();
  // Any blank field of the three stops the change with one message; nothing is sent.
  if (UtilManager::isBlankString(oldPassword->text()) || UtilManager::isBlankString(newPassword->text()) ||
      UtilManager::isBlankString(reNewPassword->text())) {
    show.showInfo(kMissingText);
    return;
  }
  // The two new entries are compared exactly, so any difference, even one space, is a mismatch.
  if (newPassword->text() != reNewPassword->text()) {
    show.showInfo(kMismatchText);
    return;
  }
  if (!UtilManager::sharedManager().isEnableNetWork()) {
    show.showInfo("网络连接失败! ");
    return;
  }
  // The ticket is kept so that doChangePassword can pass it to UserManager, which then owns
  // closing the spinner.
  updating_ = show.showWithInfo(kUpdatingText);
  auto self = shared<SetPasswordViewController>();
  // The change runs after a 0.1 s delay, once the spinner is up. The strong pointer keeps the
  // controller alive until then, even if the screen is popped.
  dispatch::after(0.1, [self] { self->doChangePassword(); });
}

void SetPasswordViewController::doChangePassword() {
  // The texts are read at send time, i.e. after the delay rather than when the button was tapped.
  UserManager::sharedManager().doChangePassword(oldPassword->text(), newPassword->text(), updating_);
}
