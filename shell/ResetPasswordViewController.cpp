/*
 * Builds the password-reset screen in code: a login-name field, a person-name field and a submit
 * button. resetPassword rejects an empty field with a message and otherwise passes both texts to
 * UserManager::doResetPassword. goBack either pops this screen or replaces the app root with a new
 * login screen, depending on how the screen was reached.
 */
#include "shell/ResetPasswordViewController.h"

#include "core/util/ShowManager.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"
#include "shell/AppDelegate.h"
#include "shell/UserManager.h"

namespace {

// Each field spans the screen width less 20 points on each side.
std::shared_ptr<ui::TextField> textField(const char* name, const char* placeholder, double y, double width) {
  auto field = std::make_shared<ui::TextField>(ui::Rect{20, y, width - 40, 40});
  field->name = name;
  field->placeholder = placeholder;
  field->borderStyle = ui::TextBorderStyle::RoundedRect;
  return field;
}

}  // namespace

void ResetPasswordViewController::loadView() {
  const ui::Size screen = ui::Screen::main().size();
  auto root = std::make_shared<ui::View>(ui::Rect{{0, 0}, screen});
  root->setBackgroundColor(ui::Color::white(0.95));
  setView(root);
  setTitle("重置密码");
  login_name = textField("login_name", "登录名", 84, screen.width);
  user_name = textField("user_name", "姓名", 134, screen.width);
  root->addSubview(login_name);
  root->addSubview(user_name);
  auto submit = std::make_shared<ui::Button>(ui::Rect{20, 194, screen.width - 40, 44});
  submit->setTitle("提交");
  // The button's handler holds only a weak pointer, so it does not keep the controller alive.
  std::weak_ptr<ui::ViewController> weak = sharedController();
  submit->addTarget(ui::TouchUpInside, [weak](ui::Control&) {
    if (auto self = ui::lockAs<ResetPasswordViewController>(weak)) self->resetPassword();
  });
  root->addSubview(submit);
}

void ResetPasswordViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  setGoBackButton(*this, &ResetPasswordViewController::goBack);
}

void ResetPasswordViewController::resetPassword() {
  // Only the empty text counts as missing here; blanks are sent as typed.
  if (login_name->text().empty()) {
    ShowManager::sharedManager().showInfo(kNoLoginNameText);
    return;
  }
  if (user_name->text().empty()) {
    ShowManager::sharedManager().showInfo(kNoNameText);
    return;
  }
  // Argument order matters: the person's name goes first and the login name second.
  UserManager::sharedManager().doResetPassword(user_name->text(), login_name->text());
  // The keyboard is dismissed only after the request has been handed off.
  view()->endEditing(true);
}

void ResetPasswordViewController::goBack() {
  auto* nav = navigationController();
  // The screen is popped only when its navigation controller has a parent. Otherwise it is the
  // root of its own stack, and the app root is replaced with a new login screen.
  if (nav && nav->parentViewController()) {
    nav->popViewController(true);
  } else if (auto* app = AppDelegate::shared()) {
    app->replaceRoot("LoginView");
  }
  // viewIfLoaded is used so that going back never forces the view to load just to end editing.
  if (auto* v = viewIfLoaded()) v->endEditing(true);
}
