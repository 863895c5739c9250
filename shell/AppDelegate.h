#pragma once
// The application delegate: the launch sequence (navigation-bar look, the
// reachability monitor, the crash catcher) and the upgrade prompt. The
// window and its first screen, the splash, come from the storyboard "Main".
//
// Every root-screen switch of the client goes through the delegate's window:
//   AppDelegate::shared()->replaceRoot("LoginView");
//
// THREADS: main thread.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/base/NotificationCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"

namespace net {
class Reachability;
}
namespace ui {
class ViewController;
}

class AppDelegate : public ui::ApplicationDelegate, public ui::AlertViewDelegate {
 public:
  static constexpr const char* kUpgradeTitle = "Halvero升级提示";
  static constexpr const char* kUpgradeLater = "暂不升级";
  static constexpr const char* kUpgradeNow = "立即升级";

  // The delegate of the running application, or nullptr.
  static AppDelegate* shared();

  // A study-record upload started by this object is running.
  bool isDownloading = false;
  // One interrupted download was restarted in the current resume pass.
  bool isDownload = false;
  // The cellular-data consent while it is on screen.
  std::shared_ptr<ui::AlertView> netAlertView;
  // The upgrade prompt while it is on screen.
  std::shared_ptr<ui::AlertView> upadteAlertView;
  // The monitor of the probe host, kept for the life of the process.
  net::Reachability* hostReach = nullptr;

  bool didFinishLaunching(ui::Application& application) override;

  // Network changes; what they set off (resuming downloads, the cellular
  // consent) is added with the download engine.
  void reachabilityChanged(const base::Notification& notification);

  // false: the upgrade prompt (at most one on screen). true: the cellular
  // consent, which belongs to the network-change handling.
  void showAlertView(bool cellular);
  void alertViewClickedButtonAtIndex(ui::AlertView& alertView, int64_t buttonIndex) override;

  // The over-the-air install address of the new build: the platform's
  // enterprise-install link to the manifest of the setting
  // "upgrade_manifest_url".
  static std::string upgradeLink();

  // Makes a new instance of the scene of storyboard "Main" the window's root
  // screen and answers it (nullptr, with nothing changed, for an unknown
  // scene).
  std::shared_ptr<ui::ViewController> replaceRoot(const std::string& identifier);

 private:
  base::NotificationCenter::Token reachabilityToken_;
};
