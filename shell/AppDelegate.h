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

  static constexpr const char* kCheckVer = "checkVer";
  static constexpr const char* kLoadUserCourse = "loadUserCourse";
  static constexpr const char* kEnable3G = "isEnable3G";
  static constexpr double kReLoginDelay = 2.0;

  bool didFinishLaunching(ui::Application& application) override;

  // Becoming active (at launch and on every return to the foreground):
  // "checkVer", then "loadUserCourse"; with a remembered sign-in the
  // re-verification 2.0 s later; with a network the study-record upload.
  void didBecomeActive(ui::Application& application) override;
  // The remembered sign-in checked again (only while "NotLogin" is still
  // set): success resumes one interrupted download on an allowed network;
  // failure returns to the login screen, forgets the sign-in and signs the
  // member out (every download stops).
  void reStartLogin();

  // Network changes. Wi-Fi: with a sign-in, the resume; the upload.
  // Cellular: "isEnable3G" posted; the upload; when a download request is
  // in either queue, every download stops and the user is asked.
  void reachabilityChanged(const base::Notification& notification);

  // The study-record upload while a member is signed in, unless the
  // visible screen of the selected tab sends its own record
  // (BaseViewController::sendsStudyRecordItself) or an upload started here
  // still runs.
  void syncJson();
  void startSyncJsonData();

  // The interrupted lessons back in the download list, their buttons
  // refreshed, and (with no request in either queue, on an allowed network)
  // one restarted: the first in state 3, else 1, else 2; "initDwonloadStatus".
  void startResume();
  // Restarts the first listed lesson in that state, by what it still lacks.
  void reStartDownload(int32_t state);

  // false: the upgrade prompt (at most one on screen). true: the cellular
  // consent ("停止" / "下载"), at most one on screen.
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
