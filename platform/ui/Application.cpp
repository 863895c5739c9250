/*
 * Runs one application per AppContext through a fixed lifecycle. Launch goes Inactive to Active,
 * and background and foreground each move only from the opposite state. Every step calls the
 * delegate first and then posts the matching notification. Windows stay sorted by windowLevel.
 * Alerts and action sheets queue first-shown-first, and each one is logged into a bounded list of
 * shown texts when added. Openable address schemes are kept lowercased and without a colon, and
 * every address passed to openURL is recorded.
 */
#include "platform/ui/Application.h"

#include <algorithm>
#include <cstdlib>

#include "platform/base/AppContext.h"
#include "platform/base/Log.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/Strings.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Describe.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace ui {

Application::Application() {
  // The default really ends the process; tests assign their own handler before calling exit.
  exitHandler = [](int code) { std::exit(code); };
}

Application::~Application() = default;

Application& Application::shared() { return base::AppContext::current().single<Application>(); }

void Application::post(const char* name) { base::NotificationCenter::defaultCenter().post(name, this); }

// State stays Inactive until the window has been made key and visible.
void Application::launch(std::shared_ptr<ApplicationDelegate> delegate) {
  delegate_ = std::move(delegate);
  state_ = ApplicationState::Inactive;
  if (delegate_) delegate_->didFinishLaunching(*this);
  post(kApplicationDidFinishLaunching);
  // The delegate's window is used when it has one; otherwise a screen-sized window is made and
  // stored back into the delegate.
  std::shared_ptr<Window> window = delegate_ ? delegate_->window : nullptr;
  if (!window) {
    window = std::make_shared<Window>(Screen::main().bounds());
    if (delegate_) delegate_->window = window;
  }
  // The storyboard "Main" supplies a root only when none was set; a missing storyboard or initial
  // scene leaves the window without one.
  if (!window->rootViewController()) {
    if (auto main = Storyboard::named("Main")) {
      if (auto initial = main->instantiateInitial()) window->setRootViewController(initial);
    }
  }
  window->makeKeyAndVisible();
  state_ = ApplicationState::Active;
  if (delegate_) delegate_->didBecomeActive(*this);
  post(kApplicationDidBecomeActive);
}

void Application::enterBackground() {
  // A second call while already in Background posts nothing.
  if (state_ == ApplicationState::Background) return;
  if (delegate_) delegate_->willResignActive(*this);
  post(kApplicationWillResignActive);
  state_ = ApplicationState::Background;
  if (delegate_) delegate_->didEnterBackground(*this);
  post(kApplicationDidEnterBackground);
}

void Application::enterForeground() {
  // Works only from Background, so calling it after launch, while Active, does nothing.
  if (state_ != ApplicationState::Background) return;
  if (delegate_) delegate_->willEnterForeground(*this);
  post(kApplicationWillEnterForeground);
  state_ = ApplicationState::Active;
  if (delegate_) delegate_->didBecomeActive(*this);
  post(kApplicationDidBecomeActive);
}

// Only notifies; the state and the process are left as they are.
void Application::terminate() {
  if (delegate_) delegate_->willTerminate(*this);
  post(kApplicationWillTerminate);
}

void Application::simulateMemoryWarning() {
  if (delegate_) delegate_->didReceiveMemoryWarning(*this);
  post(kApplicationDidReceiveMemoryWarning);
  // Each window's controllers hear the warning after the delegate and the notification.
  for (auto& w : windows_) {
    if (auto root = w->rootViewController()) {
      std::vector<ViewController*> all;
      root->collectTree(all);
      for (auto* vc : all) vc->didReceiveMemoryWarning();
    }
  }
}

Window* Application::keyWindow() const { return keyWindow_; }

void Application::setKeyWindow(Window* window) { keyWindow_ = window; }

void Application::addWindow(std::shared_ptr<Window> window) {
  if (!window) return;
  // Adding the same window twice is ignored.
  if (std::find(windows_.begin(), windows_.end(), window) != windows_.end()) return;
  windows_.push_back(std::move(window));
  // Stable sort keeps insertion order within one level: with levels 0, 0, 10, a new level-0 window
  // lands after both 0s and before 10.
  std::stable_sort(windows_.begin(), windows_.end(),
                   [](const auto& a, const auto& b) { return a->windowLevel < b->windowLevel; });
}

AlertView* Application::frontAlert() const { return alerts_.empty() ? nullptr : alerts_.front().get(); }

ActionSheet* Application::frontActionSheet() const { return sheets_.empty() ? nullptr : sheets_.front().get(); }

void Application::addAlert(std::shared_ptr<AlertView> alert) {
  // Null and already-queued alerts are ignored, so nothing is noted twice.
  if (!alert || std::find(alerts_.begin(), alerts_.end(), alert) != alerts_.end()) return;
  noteShown(alertLine(*alert));
  alerts_.push_back(std::move(alert));
}

void Application::removeAlert(const AlertView* alert) {
  // Removes by identity; a pointer not in the queue is ignored.
  alerts_.erase(std::remove_if(alerts_.begin(), alerts_.end(), [&](const auto& a) { return a.get() == alert; }),
                alerts_.end());
}

void Application::addActionSheet(std::shared_ptr<ActionSheet> sheet) {
  if (!sheet || std::find(sheets_.begin(), sheets_.end(), sheet) != sheets_.end()) return;
  noteShown(sheetLine(*sheet));
  sheets_.push_back(std::move(sheet));
}

void Application::noteShown(std::string line, std::weak_ptr<View> view) {
  // Numbers keep rising after old notes are dropped: after 70 notes the deque holds numbers 7 to
  // 70.
  shown_.push_back({++shownCount_, std::move(line), std::move(view)});
  if (shown_.size() > kShownKept) shown_.pop_front();
}

void Application::removeActionSheet(const ActionSheet* sheet) {
  sheets_.erase(std::remove_if(sheets_.begin(), sheets_.end(), [&](const auto& s) { return s.get() == sheet; }),
                sheets_.end());
}

// The animation flag is accepted and ignored; the style applies at once.
void Application::setStatusBarStyle(StatusBarStyle style, bool) { statusBarStyle_ = style; }

void Application::setStatusBarHidden(bool hidden, StatusBarAnimation) { statusBarHidden_ = hidden; }

void Application::setStatusBarOrientation(InterfaceOrientation orientation, bool) {
  statusBarOrientation_ = orientation;
}

namespace {
std::string schemeOf(const std::string& url) {
  // "TEL:123" gives "tel"; "abc" and ":x" give "" because there is no scheme before a colon.
  auto colon = url.find(':');
  if (colon == std::string::npos || colon == 0) return "";
  return base::strings::toLower(url.substr(0, colon));
}
}  // namespace

void Application::setCanOpenScheme(const std::string& scheme, bool canOpen) {
  std::string s = base::strings::toLower(scheme);
  // "Mailto:" is stored as "mailto", matching what schemeOf extracts.
  if (auto c = s.find(':'); c != std::string::npos) s.resize(c);
  if (canOpen) {
    schemes_.insert(s);
  } else {
    schemes_.erase(s);
  }
}

bool Application::canOpenURL(const std::string& url) const {
  std::string s = schemeOf(url);
  // An address with no scheme is never openable.
  return !s.empty() && schemes_.count(s) > 0;
}

bool Application::openURL(const std::string& url) {
  // Recorded before the check, so refused addresses also appear in openedURLs.
  opened_.push_back(url);
  bool ok = canOpenURL(url);
  base::log::format("open address %s: %s", url.c_str(), ok ? "handed over" : "no application takes it");
  return ok;
}

void Application::exit(int code) {
  if (exitHandler) exitHandler(code);
}

}  // namespace ui
