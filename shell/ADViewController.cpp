/*
 * Shows the splash and then picks the first real screen. Each viewWillAppear calls startAnimation,
 * which lays a full-screen image over the view and runs an animation lasting kDuration whose only
 * effect is its timing. Its completion calls showFirstScreen. That method shows the login screen
 * unless "NotLogin" is set true. If it is, DataManager checks the remembered sign-in: on success
 * the root becomes "MainNav", and on failure the login screen appears and the flag is cleared.
 * startAnimation must run first because it sets dataManager, which showFirstScreen uses.
 */
#include "shell/ADViewController.h"

#include "core/net/DataManager.h"
#include "core/util/ShowManager.h"
#include "core/util/UtilManager.h"
#include "platform/base/UserDefaults.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "shell/AppDelegate.h"

void ADViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  startAnimation();
}

void ADViewController::startAnimation() {
  dataManager = &DataManager::sharedManager();
  auto bounds = view()->bounds();
  adImageview = std::make_shared<ui::ImageView>(ui::Rect{0, 0, bounds.width(), bounds.height()});
  // isIphone5 selects the taller "ad_568" image; otherwise "ad" is used.
  adImageview->setImage(ui::Image::named(dataManager->isIphone5 ? "ad_568" : "ad"));
  view()->addSubview(adImageview);
  // The picture does not change: the animation only measures out the second.
  auto self = shared<ADViewController>();
  ui::View::animate(
      kDuration, 0, ui::AnimationCurveEaseOut,
      [self] { self->adImageview->setTransform(ui::AffineTransform::scale(1.0, 1.0)); },
      [self](bool) { self->showFirstScreen(); });
}

void ADViewController::showFirstScreen() {
  auto* delegate = AppDelegate::shared();
  if (!delegate) return;
  auto& defaults = base::UserDefaults::standard();
  // Used here as it stands: a true "NotLogin" means a remembered sign-in, and anything else goes
  // straight to the login screen.
  if (!defaults.boolForKey("NotLogin")) {
    delegate->replaceRoot("LoginView");
    return;
  }
  // Offline the remembered record decides, without the server: a sign-in
  // so restored is said as such.
  const bool offline = !UtilManager::sharedManager().isEnableNetWork();
  dataManager->verifyUserPermissions([offline](bool ok) {
    auto* app = AppDelegate::shared();
    if (!app) return;
    if (ok) {
      app->replaceRoot("MainNav");
      if (offline) ShowManager::sharedManager().showInfo(DataManager::kOfflineSignInText);
      return;
    }
    // A failed restore clears the flag and synchronize persists it, so the next launch or
    // activation does not try again.
    app->replaceRoot("LoginView");
    auto& d = base::UserDefaults::standard();
    d.setBool("NotLogin", false);
    d.synchronize();
  });
}
