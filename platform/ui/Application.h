#pragma once
// The application: its delegate and launch, the windows, what is shown over
// them (alerts, action sheets), the status bar, activity state (background,
// foreground) and addresses opened in other applications.
//
//   auto& app = ui::Application::shared();
//   app.launch(std::make_shared<AppDelegate>());
//   // didFinishLaunching; the initial scene of storyboard "Main" becomes the
//   // window's root when the delegate set none; the window shows;
//   // didBecomeActive.
//   app.enterBackground();  // willResignActive, didEnterBackground
//   app.enterForeground();  // willEnterForeground, didBecomeActive
//
// Each step is also posted as a notification (names below).

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/Orientation.h"
#include "platform/ui/Weak.h"

namespace base {
class AppContext;
}

namespace ui {

class ActionSheet;
class AlertView;
class Application;
class View;
class Window;

inline constexpr const char* kApplicationDidFinishLaunching = "ApplicationDidFinishLaunching";
inline constexpr const char* kApplicationWillResignActive = "ApplicationWillResignActive";
inline constexpr const char* kApplicationDidEnterBackground = "ApplicationDidEnterBackground";
inline constexpr const char* kApplicationWillEnterForeground = "ApplicationWillEnterForeground";
inline constexpr const char* kApplicationDidBecomeActive = "ApplicationDidBecomeActive";
inline constexpr const char* kApplicationWillTerminate = "ApplicationWillTerminate";
inline constexpr const char* kApplicationDidReceiveMemoryWarning = "ApplicationDidReceiveMemoryWarning";

enum class ApplicationState { Active, Inactive, Background };

class ApplicationDelegate : public Delegate {
 public:
  // The application's main window (made by the application when left empty).
  std::shared_ptr<Window> window;

  virtual bool didFinishLaunching(Application& application) { return true; }
  virtual void willResignActive(Application& application) {}
  virtual void didEnterBackground(Application& application) {}
  virtual void willEnterForeground(Application& application) {}
  virtual void didBecomeActive(Application& application) {}
  virtual void willTerminate(Application& application) {}
  virtual void didReceiveMemoryWarning(Application& application) {}
};

class Application {
 public:
  Application();
  ~Application();
  static Application& shared();

  // --- launch and activity
  void launch(std::shared_ptr<ApplicationDelegate> delegate);
  std::shared_ptr<ApplicationDelegate> delegate() const { return delegate_; }
  ApplicationState applicationState() const { return state_; }
  void enterBackground();
  void enterForeground();
  void terminate();
  void simulateMemoryWarning();

  // --- windows
  const std::vector<std::shared_ptr<Window>>& windows() const { return windows_; }
  Window* keyWindow() const;
  void setKeyWindow(Window* window);
  void addWindow(std::shared_ptr<Window> window);

  // --- what is on screen over the windows (first shown first)
  const std::vector<std::shared_ptr<AlertView>>& alerts() const { return alerts_; }
  const std::vector<std::shared_ptr<ActionSheet>>& actionSheets() const { return sheets_; }
  // The alert or sheet a person answers now: the one shown first.
  AlertView* frontAlert() const;
  ActionSheet* frontActionSheet() const;
  bool hasModalPanel() const { return !alerts_.empty() || !sheets_.empty(); }
  void addAlert(std::shared_ptr<AlertView> alert);
  void removeAlert(const AlertView* alert);
  void addActionSheet(std::shared_ptr<ActionSheet> sheet);
  void removeActionSheet(const ActionSheet* sheet);

  // --- texts shown: a status overlay (its text or spinner), an alert, an
  // action sheet, a pop-up, the edit menu. Each is noted the moment it
  // shows, in order, so that one that comes and goes between two looks at
  // the screen (a text overlay lasts 2 s) is still read: the terminal prints
  // every note.
  struct Shown {
    uint64_t number = 0;  // counts from 1
    // One line, as the screen description reads it.
    std::string line;
    // When set, read when the note is: what it shows once it is laid out
    // (a pop-up's content), while it is still there.
    std::weak_ptr<View> view;
  };
  void noteShown(std::string line, std::weak_ptr<View> view = {});
  // The latest notes (at most kShownKept), oldest first.
  const std::deque<Shown>& shownTexts() const { return shown_; }
  static constexpr size_t kShownKept = 64;

  // --- status bar
  StatusBarStyle statusBarStyle() const { return statusBarStyle_; }
  void setStatusBarStyle(StatusBarStyle style, bool animated = false);
  bool isStatusBarHidden() const { return statusBarHidden_; }
  void setStatusBarHidden(bool hidden, StatusBarAnimation animation = StatusBarAnimation::None);
  InterfaceOrientation statusBarOrientation() const { return statusBarOrientation_; }
  void setStatusBarOrientation(InterfaceOrientation orientation, bool animated = false);
  bool idleTimerDisabled = false;
  bool networkActivityIndicatorVisible = false;
  int64_t applicationIconBadgeNumber = 0;

  // --- other applications' addresses
  // Schemes other applications answer to; "http", "https", "tel", "sms" and
  // "mailto" by default.
  void setCanOpenScheme(const std::string& scheme, bool canOpen);
  bool canOpenURL(const std::string& url) const;
  // Records the address; false (still recorded as tried) when no
  // application takes it.
  bool openURL(const std::string& url);
  const std::vector<std::string>& openedURLs() const { return opened_; }

  // Ends the process as exit(code) did; tests replace it.
  std::function<void(int)> exitHandler;
  void exit(int code);

 private:
  void post(const char* name);
  std::shared_ptr<ApplicationDelegate> delegate_;
  ApplicationState state_ = ApplicationState::Inactive;
  std::vector<std::shared_ptr<Window>> windows_;
  Window* keyWindow_ = nullptr;
  std::vector<std::shared_ptr<AlertView>> alerts_;
  std::vector<std::shared_ptr<ActionSheet>> sheets_;
  StatusBarStyle statusBarStyle_ = StatusBarStyle::Default;
  bool statusBarHidden_ = false;
  InterfaceOrientation statusBarOrientation_ = InterfaceOrientation::Portrait;
  std::set<std::string> schemes_{"http", "https", "tel", "sms", "mailto"};
  std::vector<std::string> opened_;
  std::deque<Shown> shown_;
  uint64_t shownCount_ = 0;
};

}  // namespace ui
