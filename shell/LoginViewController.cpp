/*
 * Builds the login screen in code, lifts its form panel clear of the keyboard while a field is
 * edited, and runs the sign-in. loadView creates the views and the topLayout constraint that holds
 * the panel's top. viewDidLoad wires the tap, the field delegates, the background picture and the
 * "checkVer" observer. viewWillAppear refills the saved name and password and runs the version
 * check once per application context. A tap on the login button hides the keyboard, checks the
 * fields, raises a spinner and, 0.1 s later, hands the fields to DataManager, whose answer comes
 * back to signedIn.
 */
#include "shell/LoginViewController.h"

#include "core/model/Login.h"
#include "core/net/DataManager.h"
#include "core/net/HttpManager.h"
#include "core/util/ShowManager.h"
#include "core/util/UtilManager.h"
#include "platform/base/AppContext.h"
#include "platform/base/Dispatch.h"
#include "platform/base/Log.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/UserDefaults.h"
#include "platform/net/HttpResponse.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "shell/AppDelegate.h"
#include "shell/PasswordKeychain.h"
#include "shell/VersionManager.h"

namespace {

// Whether a login screen has run its appearance-time version check in this
// run of the client (one per application context).
struct LoginVersionCheck {
  // Set before the check is sent, so a screen that appears again while the first check is still
  // out starts no second one.
  bool done = false;
};

// Left edge and width are shared by both fields and the login button; the height is the fields'
// only, since the button is 44 tall.
constexpr double kFieldX = 30, kFieldWidth = 260, kFieldHeight = 40;

}  // namespace

void LoginViewController::loadView() {
  // The scene's layout: a background picture and a form panel that moves up
  // over the keyboard while a field is being edited.
  auto root = std::make_shared<ui::View>(ui::Rect{{0, 0}, ui::Screen::main().size()});
  root->setBackgroundColor(ui::Color::whiteColor());
  setView(root);
  const double width = root->bounds().width(), height = root->bounds().height();

  bgImageView = std::make_shared<ui::ImageView>(root->bounds());
  bgImageView->name = "bgImageView";
  root->addSubview(bgImageView);

  // The panel starts at kRestingTop and is 2 × kRestingTop shorter than the root: a 568-point root
  // gives a panel at y 10 that is 548 tall.
  moveView = std::make_shared<ui::View>(ui::Rect{0, kRestingTop, width, height - 2 * kRestingTop});
  moveView->name = "moveView";
  root->addSubview(moveView);
  // moveViewTo animates this constraint's constant, and viewDidLayoutSubviews copies the constant
  // into the panel's frame.
  topLayout = ui::LayoutConstraint::make(moveView, ui::LayoutAttribute::Top, ui::LayoutRelation::Equal, root,
                                         ui::LayoutAttribute::Top, 1, kRestingTop);
  topLayout->identifier = "topLayout";
  root->addConstraint(topLayout);

  // Controls are placed up from the panel's bottom. With a 548 panel the heading sits at 228, the
  // name at 298, the password at 348, the button at 408 and the reset link at 462.
  const double panel = moveView->bounds().height();
  auto heading = std::make_shared<ui::Label>(ui::Rect{0, panel - 320, width, 30});
  heading->setText("移动学习");
  heading->font = ui::Font::boldSystem(22);
  heading->textAlignment = ui::TextAlignment::Center;
  moveView->addSubview(heading);

  userName = std::make_shared<ui::TextField>(ui::Rect{kFieldX, panel - 250, kFieldWidth, kFieldHeight});
  userName->name = "userName";
  userName->placeholder = "账号";
  userName->borderStyle = ui::TextBorderStyle::RoundedRect;
  moveView->addSubview(userName);

  password = std::make_shared<ui::TextField>(ui::Rect{kFieldX, panel - 200, kFieldWidth, kFieldHeight});
  password->name = "password";
  password->placeholder = "密码";
  password->secureTextEntry = true;
  password->borderStyle = ui::TextBorderStyle::RoundedRect;
  moveView->addSubview(password);

  auto loginButton = std::make_shared<ui::Button>(ui::Rect{kFieldX, panel - 140, kFieldWidth, 44});
  loginButton->name = "loginButton";
  loginButton->setTitle("登录");
  // The controller is held weakly, so the button's target never keeps a closed screen alive; the
  // cast is needed because the pointer has the base type.
  std::weak_ptr<ui::ViewController> weak = sharedController();
  loginButton->addTarget(ui::TouchUpInside, [weak](ui::Control&) {
    if (auto self = std::dynamic_pointer_cast<LoginViewController>(weak.lock())) self->doLogin();
  });
  moveView->addSubview(loginButton);

  // The reset link is 90 wide and starts 120 from the right, which leaves a 30-point margin: on a
  // 320-wide screen it sits at x 200.
  auto resetButton = std::make_shared<ui::Button>(ui::Rect{width - 120, panel - 86, 90, 30});
  resetButton->name = "resetButton";
  resetButton->setTitle("忘记密码?");
  resetButton->addTarget(ui::TouchUpInside, [weak](ui::Control&) {
    if (auto self = std::dynamic_pointer_cast<LoginViewController>(weak.lock())) self->goToResetViewController();
  });
  moveView->addSubview(resetButton);
}

void LoginViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  ui::Application::shared().setStatusBarStyle(ui::StatusBarStyle::LightContent, false);

  std::weak_ptr<ui::ViewController> weak = sharedController();
  // A tap anywhere on the root hides the keyboard and puts the panel back at rest.
  auto tap = std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
    if (auto self = std::dynamic_pointer_cast<LoginViewController>(weak.lock())) self->tapGesture();
  });
  view()->addGestureRecognizer(tap);

  // With these delegates set, textFieldDidBeginEditing lifts the panel whenever either field
  // starts editing.
  userName->delegate = this;
  password->delegate = this;

  bgImageView->setImage(
      ui::Image::named(DataManager::sharedManager().isIphone5 ? "activate_bg_iPhone5" : "activate_bg_iPhone"));

  base::NotificationCenter::defaultCenter().addObserver(
      std::shared_ptr<const void>(shared<LoginViewController>()), "checkVer",
      [weak](const base::Notification&) {
        if (auto self = std::dynamic_pointer_cast<LoginViewController>(weak.lock())) self->checkVer();
      });
}

void LoginViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  // If no name is stored, the field is set to empty.
  userName->setText(base::UserDefaults::standard().getString("username").value_or(""));
  auto remembered = PasswordKeychain::password();
  // Only a stored password that is not blank fills the field; otherwise the field keeps what it
  // held.
  if (remembered && !UtilManager::isBlankString(*remembered)) password->setText(*remembered);

  // There is one LoginVersionCheck per application context, so the check runs on the first
  // appearance only, even though this method runs on every appearance.
  auto& once = base::AppContext::current().single<LoginVersionCheck>();
  if (!once.done) {
    once.done = true;
    checkVer();
  }
}

void LoginViewController::viewDidLayoutSubviews() {
  BaseViewController::viewDidLayoutSubviews();
  ui::Rect frame = moveView->frame();
  // Puts the panel back at the constraint's constant after each layout pass, so it stays where
  // moveViewTo placed it.
  frame.origin.y = topLayout->constant;
  moveView->setFrame(frame);
}

void LoginViewController::textFieldDidBeginEditing(ui::TextField&) {
  // The panel's top becomes root height − panel height − 225, which leaves its bottom 225 above
  // the root's bottom. With a 568 root and a 548 panel that is −205, so the panel moves up past
  // the top.
  moveViewTo(view()->bounds().height() - moveView->bounds().height() - kKeyboardClearance);
}

void LoginViewController::tapGesture() {
  userName->resignFirstResponder();
  password->resignFirstResponder();
  moveViewTo(kRestingTop);
}

void LoginViewController::moveViewTo(double y) {
  auto root = view();
  // Finishes any pending layout first, so that the animation covers only the change of the
  // constant.
  root->layoutIfNeeded();
  ui::View::animate(0.3, [this, root, y] {
    topLayout->constant = y;
    root->setNeedsLayout();
    root->layoutIfNeeded();
  });
}

void LoginViewController::doLogin() {
  tapGesture();
  // The fields are not trimmed, so text made only of spaces passes this check.
  if (userName->text().empty() || password->text().empty()) {
    ShowManager::sharedManager().showInfo(kEmptyFieldsText);
    return;
  }
  // The ticket is kept so that signedIn can take down this exact spinner.
  signingIn_ = ShowManager::sharedManager().showWithInfo(kSigningInText);
  auto self = shared<LoginViewController>();
  // The delay gives the spinner time to draw before the sign-in blocks the main thread. The strong
  // capture keeps the screen alive until the delayed call runs.
  dispatch::after(0.1, [self] { self->doLoginAfterDelay(); });
}

void LoginViewController::doLoginAfterDelay() {
  // The main loop keeps running while the answer is out: the spinner turns
  // and the screen stays alive; the answer comes back here. The sign-in
  // remembers the name, the id, the password and "NotLogin" as it commits
  // the member, or keeps nothing.
  std::weak_ptr<ui::ViewController> weak = sharedController();
  DataManager::sharedManager().doLogin(
      userName->text(), password->text(), true,
      [weak](bool ok) {
        // If the screen is gone by the time the answer arrives, the answer is dropped.
        if (auto self = ui::lockAs<LoginViewController>(weak)) self->signedIn(ok);
      },
      true);
}

void LoginViewController::signedIn(bool ok) {
  // On failure only the spinner is removed; the sign-in itself shows the failure text.
  if (!ok) {
    ShowManager::sharedManager().dismiss(signingIn_);
    return;
  }
  if (auto* app = AppDelegate::shared()) app->replaceRoot("MainNav");
  ShowManager::sharedManager().dismiss(signingIn_);
  auto& dm = DataManager::sharedManager();
  // isNotLogin is set only after the root has been replaced.
  dm.isNotLogin = true;
  // The member's downloads that a sign-out (or the end of a run) cut short
  // go on, as after a restored sign-in.
  if (auto* app = AppDelegate::shared(); app && dm.downloadsMayUseNetwork()) app->startResume();
}

void LoginViewController::goToResetViewController() {
  if (auto* app = AppDelegate::shared()) app->replaceRoot("ResetNav");
}

// An alert appears only when the check reports a newer version; a failed request is only logged.
void LoginViewController::checkVer() {
  VersionManager::sharedManager().doVersionCheck(
      [](bool newer) {
        if (!newer) return;
        if (auto* app = AppDelegate::shared()) app->showAlertView(false);
      },
      [](const net::HttpError* error) { HttpManager::logFailure("version check", error); });
}
