/*
 * Delegate of the application. At launch it styles the bars and subscribes to reachability
 * changes. Each activation posts a version check and a course reload, schedules a re-check of a
 * remembered sign-in, and, when online, uploads pending study records. A reachability change to
 * Wi-Fi resumes downloads and syncs; a change to cellular syncs and may ask for consent.
 * isDownloading allows one study upload at a time, and isDownload limits each startResume to
 * starting one download job. Each alert is kept in a member while it is up, so the same question
 * is never shown twice at once. replaceRoot swaps the window's root for a scene of "Main".
 */
#include "shell/AppDelegate.h"

#include <nlohmann/json.hpp>

#include "core/model/Download.h"
#include "core/model/ImsmanifestXML.h"
#include "core/model/Login.h"
#include "core/net/DataManager.h"
#include "core/store/CommonDao.h"
#include "core/util/ShowManager.h"
#include "core/util/UtilManager.h"
#include "platform/base/AppContext.h"
#include "platform/base/Dispatch.h"
#include "platform/base/Log.h"
#include "platform/base/UserDefaults.h"
#include "platform/base/Strings.h"
#include "platform/net/Reachability.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "shell/BaseViewController.h"
#include "shell/MainViewController.h"
#include "study/download/CircularProgressView.h"
#include "study/download/LessonDownloads.h"

// Null when the application has no delegate or its delegate is of another class; delayed and
// asynchronous blocks rely on this check.
AppDelegate* AppDelegate::shared() {
  return dynamic_cast<AppDelegate*>(ui::Application::shared().delegate().get());
}

bool AppDelegate::didFinishLaunching(ui::Application&) {
  // Cleared at launch so the first syncJson is not blocked.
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

void AppDelegate::didBecomeActive(ui::Application&) {
  auto& center = base::NotificationCenter::defaultCenter();
  center.post(kCheckVer);
  center.post(kLoadUserCourse);
  // The check is delayed. Its block looks up the delegate again when it runs instead of capturing
  // this.
  if (base::UserDefaults::standard().boolForKey("NotLogin")) {
    dispatch::after(kReLoginDelay, [] {
      if (auto* self = AppDelegate::shared()) self->reStartLogin();
    });
  }
  if (UtilManager::sharedManager().isEnableNetWork()) syncJson();
}

void AppDelegate::reStartLogin() {
  // A logout meanwhile: nothing restarts behind the login screen.
  if (!base::UserDefaults::standard().boolForKey("NotLogin")) return;
  // On failure it does what the splash does, clearing "NotLogin" and showing login, and it also
  // calls signOut.
  DataManager::sharedManager().verifyUserPermissions([](bool ok) {
    auto* self = AppDelegate::shared();
    if (!self) return;
    if (ok) {
      // A confirmed sign-in restarts downloads only when DataManager allows them network use.
      if (DataManager::sharedManager().downloadsMayUseNetwork()) self->startResume();
      return;
    }
    self->replaceRoot("LoginView");
    auto& defaults = base::UserDefaults::standard();
    defaults.setBool("NotLogin", false);
    defaults.synchronize();
    DataManager::sharedManager().signOut();
  });
}

void AppDelegate::reachabilityChanged(const base::Notification&) {
  auto& hub = DataManager::sharedManager();
  // With no reachability object, the status counts as None and only the log line follows.
  switch (hostReach ? hostReach->currentStatus() : net::NetworkStatus::None) {
    case net::NetworkStatus::WiFi: {
      base::log::line("ReachableViaWiFi");
      // Downloads resume over Wi-Fi only for a member who is signed in and remembered; the study
      // sync runs in either case.
      if (hub.isSignedIn() && base::UserDefaults::standard().boolForKey("NotLogin")) startResume();
      syncJson();
      break;
    }
    case net::NetworkStatus::Cellular:
      base::log::line("ReachableViaWWAN");
      base::NotificationCenter::defaultCenter().post(kEnable3G);
      syncJson();
      // A package counts as much as a file: neither goes on over cellular
      // data unasked.
      if (hub.getAllOperationCount() != 0) {
        // Runs only when there is a counted operation. The consent question follows, and a yes
        // resumes downloads through startResume (see alertViewClickedButtonAtIndex).
        hub.doLogOut();
        showAlertView(true);
      }
      break;
    case net::NetworkStatus::None:
      base::log::line("NotReachable");
      break;
  }
}

void AppDelegate::syncJson() {
  // Signed out (or not yet restored): nobody's study goes.
  if (!DataManager::sharedManager().isSignedIn()) return;
  // When the visible tab screen says it sends its study record itself, no upload starts from here.
  auto* screen = dynamic_cast<BaseViewController*>(UtilManager::sharedManager().visibleTabScreen());
  if (screen && screen->sendsStudyRecordItself()) return;
  // This is the one-upload-at-a-time guard. The flag is cleared either on empty data in
  // startSyncJsonData or when buildJsonFile calls back.
  if (isDownloading) return;
  isDownloading = true;
  startSyncJsonData();
}

void AppDelegate::startSyncJsonData() {
  auto study = DataManager::studyToSend();
  // With nothing to send, the flag is cleared at once, or no later sync could ever start.
  if (study.rows.empty()) {
    isDownloading = false;
    return;
  }
  // The upload waits for the server's time: off the main thread.
  dispatch::global([study = std::move(study)] {
    DataManager::sharedManager().buildJsonFile(study, [](bool) {
      // The flag is cleared on the main thread, where syncJson reads it, whatever the upload's
      // result.
      dispatch::main([] {
        if (auto* self = AppDelegate::shared()) self->isDownloading = false;
      });
    });
  });
}

void AppDelegate::startResume() {
  auto& hub = DataManager::sharedManager();
  // Reloads the download list from the store, then brings each job's progress view in line with
  // its manifest. Jobs missing either part are skipped.
  CommonDao::sharedInstance().selectScormAndDownloadCourse();
  for (const auto& job : hub.downloadCourseList) {
    if (!job || !job->cpv || !job->imsmanifest) continue;
    job->cpv->setProgress(job->imsmanifest->progress);
    job->cpv->changProgressStatus(job->imsmanifest->status);
  }
  // While downloads are busy or not allowed network use, views are only told to refresh their
  // status.
  if (hub.downloadsBusy() || !hub.downloadsMayUseNetwork()) {
    base::NotificationCenter::defaultCenter().post(DataManager::kInitDownloadStatus);
    return;
  }
  // Tries states 3, then 1, then 2. The first job started sets isDownload, so at most one job
  // starts. For example, with jobs in states 1 and 3, the state-3 job starts and the two later
  // calls return at once.
  isDownload = false;
  reStartDownload(3);
  reStartDownload(1);
  reStartDownload(2);
}

void AppDelegate::reStartDownload(int32_t state) {
  auto& hub = DataManager::sharedManager();
  // Loops over a copy, so any change startDownloadJob makes to downloadCourseList does not disturb
  // the iteration.
  const auto list = hub.downloadCourseList;
  for (const auto& job : list) {
    if (isDownload) return;
    if (!job || !job->imsmanifest || job->imsmanifest->status != state) continue;
    hub.startDownloadJob(job);
    base::NotificationCenter::defaultCenter().post(DataManager::kInitDownloadStatus);
    isDownload = true;
  }
}

// Either question comes over whatever overlay is up and takes none down:
// each overlay belongs to the work that showed it (the settings screen's
// version check closes its own spinner before it asks here).
void AppDelegate::showAlertView(bool cellular) {
  if (cellular) {
    // A question already up is not asked again; the same holds for the upgrade alert below.
    if (netAlertView) return;
    netAlertView = LessonDownloads::consentAlert(this, 0);
    netAlertView->show();
    return;
  }
  if (upadteAlertView) return;
  upadteAlertView = ui::AlertView::make(std::string(kUpgradeTitle), DataManager::sharedManager().updateMessage, this,
                                        std::string(kUpgradeLater), {kUpgradeNow});
  upadteAlertView->show();
}

void AppDelegate::alertViewClickedButtonAtIndex(ui::AlertView& alertView, int64_t buttonIndex) {
  // The alert is recognised by its address, so only the two stored alerts are acted on.
  if (netAlertView.get() == &alertView) {
    // Index 0 stores a refusal and only refreshes status; any other index stores consent and
    // resumes.
    LessonDownloads::storeConsent(buttonIndex != 0);
    netAlertView = nullptr;
    if (buttonIndex != 0)
      startResume();
    else
      base::NotificationCenter::defaultCenter().post(DataManager::kInitDownloadStatus);
    return;
  }
  if (upadteAlertView.get() != &alertView) return;
  // Index 1 opens the upgrade link and exits the application, which leaves the alert stored. Any
  // other button forgets the alert so a later check can ask again.
  if (buttonIndex == 1) {
    auto& application = ui::Application::shared();
    application.openURL(upgradeLink());
    application.exit(0);
    return;
  }
  upadteAlertView = nullptr;
}

std::string AppDelegate::upgradeLink() {
  std::string manifest =
      MainViewController::portalPage(base::Settings::kUpgradeManifestUrl, MainViewController::kUpgradeManifestPath);
  // The manifest's address is encoded as a query value, so its own separators do not split the
  // outer link.
  return "itms-services://?action=download-manifest&url=" + base::strings::encodeQueryValue(manifest);
}

std::shared_ptr<ui::ViewController> AppDelegate::replaceRoot(const std::string& identifier) {
  auto board = ui::Storyboard::named("Main");
  // If there is no "Main" storyboard, the identifier is unknown, or there is no window, the call
  // returns null and the current root stays.
  auto screen = board ? board->instantiate(identifier) : nullptr;
  if (!screen || !window) return nullptr;
  window->setRootViewController(screen);
  // A spinner of a screen that went (an action's answer still out when
  // the member signed out) covers nothing of the new root.
  ShowManager::sharedManager().rootReplaced();
  return screen;
}
