#include "shell/AppDelegate.h"

#include "core/net/DataManager.h"
#include "core/util/ShowManager.h"
#include "core/util/UtilManager.h"
#include "platform/base/AppContext.h"
#include "platform/base/Strings.h"
#include "platform/net/Reachability.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

AppDelegate* AppDelegate::shared() {
  return dynamic_cast<AppDelegate*>(ui::Application::shared().delegate().get());
}

bool AppDelegate::didFinishLaunching(ui::Application&) {
  isDownloading = false;

  // The look of every navigation bar and bar button made from now on.
  auto& bar = ui::NavigationBar::appearance();
  bar.barTintColor = ui::Color::rgb(16, 68, 197, 1.0);
  bar.titleFont = ui::Font::boldSystem(20);
  bar.titleColor = ui::Color::whiteColor();
  ui::BarButtonItem::appearance().tintColor = ui::Color::whiteColor();

  reachabilityToken_ = base::NotificationCenter::defaultCenter().observe(
      net::Reachability::kChangedNotification, [this](const base::Notification& n) { reachabilityChanged(n); });
  hostReach = &net::Reachability::shared();
  hostReach->startNotifier();

  // Also takes back any consent to cellular downloads of an earlier run.
  UtilManager::sharedManager().startCrashExceptionCatch();
  return true;
}

void AppDelegate::reachabilityChanged(const base::Notification&) {}

void AppDelegate::showAlertView(bool cellular) {
  if (cellular) return;
  if (upadteAlertView) return;
  ShowManager::sharedManager().dismiss();
  upadteAlertView = ui::AlertView::make(std::string(kUpgradeTitle), DataManager::sharedManager().updateMessage, this,
                                        std::string(kUpgradeLater), {kUpgradeNow});
  upadteAlertView->show();
}

void AppDelegate::alertViewClickedButtonAtIndex(ui::AlertView& alertView, int64_t buttonIndex) {
  if (upadteAlertView.get() != &alertView) return;
  if (buttonIndex == 1) {
    auto& application = ui::Application::shared();
    application.openURL(upgradeLink());
    application.exit(0);
    return;
  }
  upadteAlertView = nullptr;
}

std::string AppDelegate::upgradeLink() {
  std::string manifest = base::AppContext::current().settings().get(base::Settings::kUpgradeManifestUrl);
  return "itms-services://?action=download-manifest&url=" + base::strings::encodeQueryValue(manifest);
}

std::shared_ptr<ui::ViewController> AppDelegate::replaceRoot(const std::string& identifier) {
  auto board = ui::Storyboard::named("Main");
  auto screen = board ? board->instantiate(identifier) : nullptr;
  if (!screen || !window) return nullptr;
  window->setRootViewController(screen);
  return screen;
}
