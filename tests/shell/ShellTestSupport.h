#pragma once
// Shared pieces of the shell tests: the client launched as a person starts it
// (the shell's application delegate, the scenes of resources/) against the
// sample server on the virtual clock, on Wi-Fi, with helpers to sign in
// through the login screen and to read the status overlay.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "SampleServer.h"
#include "core/net/ReadBack.h"
#include "core/net/DataManager.h"
#include "core/util/ShowManager.h"
#include "core/util/UtilManager.h"
#include "platform/base/RunLoop.h"
#include "platform/base/UserDefaults.h"
#include "platform/net/HttpClient.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/Reachability.h"
#include "platform/ui/Application.h"
#include "platform/ui/Automation.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PopoverView.h"
#include "platform/ui/StatusOverlayView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/Label.h"
#include "resources/Scenes.h"
#include "shell/LoginViewController.h"
#include "shell/MainViewController.h"
#include "shell/SettingViewController.h"
#include "tests/support/TestApp.h"

namespace shelltest {

inline constexpr const char* kName = "zhangwei";
inline constexpr const char* kPassword = "demo1234";
inline constexpr const char* kUserID = "10001";

class ShellTest : public testsupport::TestAppTest {
 protected:
  void SetUp() override {
    TestAppTest::SetUp();
    wifi();
  }

  sample::Server& server() { return app().server(); }
  base::RunLoop& loop() { return app().loop(); }
  base::UserDefaults& defaults() { return base::UserDefaults::standard(); }
  DataManager& hub() { return DataManager::sharedManager(); }
  ui::Automation& ui() {
    if (!automation_ || automationAppPtr_ != &ui::Application::shared()) {
      automation_ = std::make_unique<ui::Automation>();
      automationAppPtr_ = &ui::Application::shared();
    }
    return *automation_;
  }

  void wifi() { net::Reachability::shared().setOverride(net::NetworkStatus::WiFi); }
  void offline() { net::Reachability::shared().setOverride(net::NetworkStatus::None); }

  // Starts the client: the splash is the window's root afterwards.
  void launch() {
    resources::registerScenes();
    ui::Application::shared().exitHandler = [this](int code) { exitCode = code; };
    ui::Application::shared().launch(resources::makeApplicationDelegate());
    loop().drain();
  }
  // Ends this run of the client and starts another on the same home (the
  // server keeps its state).
  void relaunch() {
    automation_.reset();
    app().restart();
    wifi();
    launch();
  }

  // Waits (without moving the clock) for work of other threads.
  bool waitFor(const std::function<bool()>& done) { return loop().runUntil(done, 20.0); }

  ui::ViewController* root() const {
    auto* window = ui::Application::shared().keyWindow();
    return window ? window->rootViewController().get() : nullptr;
  }
  template <typename T>
  T* rootAs() const {
    return dynamic_cast<T*>(root());
  }
  // The root screen of a navigation container at the root.
  template <typename T>
  T* rootStackTop() const {
    auto* nav = dynamic_cast<ui::NavigationController*>(root());
    return nav ? dynamic_cast<T*>(nav->topViewController()) : nullptr;
  }
  ui::ViewController* visible() { return ui().visibleScreen(); }

  // The overlay on screen: its text, "" when none is up.
  std::string overlayText() {
    auto hud = ShowManager::sharedManager().hud;
    return hud ? hud->labelText : "";
  }
  // Where the texts shown so far end, and the texts shown since `mark`
  // (one line each, as the screen description reads them).
  uint64_t shownMark() {
    const auto& shown = ui::Application::shared().shownTexts();
    return shown.empty() ? 0 : shown.back().number;
  }
  std::vector<std::string> shownSince(uint64_t mark) {
    std::vector<std::string> lines;
    for (const auto& note : ui::Application::shared().shownTexts())
      if (note.number > mark) lines.push_back(note.line);
    return lines;
  }
  // How many of the texts shown since `mark` hold `text`.
  size_t timesShown(uint64_t mark, const std::string& text) {
    size_t n = 0;
    for (const auto& line : shownSince(mark)) n += line.find(text) != std::string::npos;
    return n;
  }
  // Lets a read-back run its looks: the answers of each come in and the
  // clock moves on to the next, which comes a little later while the
  // action is not seen.
  void letReadBackLook() {
    waitForNetwork();
    loop().runFor(0.3);  // a failure is told a moment after it came
    for (double wait : readback::kLookAgain) {
      waitForNetwork();
      loop().runFor(wait + 0.01);
    }
    waitForNetwork();
    loop().runFor(0.3);
  }
  bool spinnerUp() {
    auto hud = ShowManager::sharedManager().hud;
    return hud && hud->mode == ui::OverlayMode::Indeterminate;
  }

  // The hub's sign-in, waited for: its answer, nullopt when none came.
  std::optional<bool> doLogin(const std::string& name, const std::string& password, bool showInfo) {
    std::optional<bool> result;
    DataManager::sharedManager().doLogin(name, password, showInfo, [&result](bool ok) { result = ok; });
    waitFor([&] { return result.has_value(); });
    return result;
  }

  // Launches and lets the splash go to the login screen.
  void launchToLogin() {
    launch();
    loop().runFor(1.0);
    loop().drain();
  }
  // Types the account on the login screen and taps "登录"; returns once the
  // spinner is up (the sign-in itself runs 0.1 s later).
  void submitLogin(const std::string& name, const std::string& password) {
    fill("@userName", name);
    fill("@password", password);
    ASSERT_TRUE(ui().tap("登录")) << ui().lastError();
  }
  // Empties the text field on screen and types the text into it.
  void fill(const std::string& target, const std::string& text) {
    auto* field = dynamic_cast<ui::TextField*>(ui().resolve(target));
    ASSERT_NE(field, nullptr) << target;
    field->setText("");
    if (!text.empty()) {
      ASSERT_TRUE(ui().type(field, text)) << ui().lastError();
    }
  }
  // From a fresh start to the launcher, signed in through the login screen.
  void signIn(const std::string& name = kName, const std::string& password = kPassword) {
    launchToLogin();
    submitLogin(name, password);
    loop().runFor(0.1);
    ASSERT_TRUE(waitFor([&] { return rootStackTop<ui::ViewController>() != nullptr; }));
    settleLauncher();
  }
  // Lets the launcher's requests answer and its transitions end.
  void settleLauncher() {
    auto* launcher = rootStackTop<MainViewController>();
    if (launcher && net::Reachability::shared().isReachable()) {
      waitFor([&] { return !launcher->peopleNumber->text().empty(); });
      waitFor([&] { return !server().requestsFor("info!pop").empty(); });
    }
    // The answers reach the launcher a moment after the server saw the
    // requests.
    waitForNetwork();
    ui().settle();
  }

  // From the signed-in launcher: closes the notice pop-up, opens the settings
  // screen through the course part (once the home page has loaded) and waits
  // for the profile. Null (with
  // the failure reported) when a step fails.
  SettingViewController* openSettingsFromLauncher() {
    auto* launcher = rootStackTop<MainViewController>();
    EXPECT_NE(launcher, nullptr);
    if (!launcher) return nullptr;
    launcher->popover->dismiss();
    EXPECT_TRUE(ui().tap("移动学习")) << ui().lastError();
    ui().settle();
    // The home page puts up its loading spinner until its lists answer; a
    // loaded machine answers late, after the settings screen would open.
    EXPECT_TRUE(waitFor([&] { return !spinnerUp(); }));
    // Offline with nothing stored, the home page says why it is empty (once
    // its stored copy was looked for): the text takes the touches while it
    // shows.
    waitForNetwork();
    if (ShowManager::sharedManager().hud) loop().runFor(ShowManager::kTextDuration);
    EXPECT_TRUE(ui().tap("设置")) << ui().lastError();
    ui().settle();
    auto* settings = dynamic_cast<SettingViewController*>(ui().visibleScreen());
    EXPECT_NE(settings, nullptr);
    if (!settings) return nullptr;
    EXPECT_TRUE(waitFor([&] { return !settings->nickname->text().empty(); }));
    // The home page below may still be loading behind its spinner; a
    // spinner up would swallow the texts the settings screen shows.
    EXPECT_TRUE(waitFor([] { return ShowManager::sharedManager().hud == nullptr; }));
    return settings;
  }
  // 注销 on the launcher (closing the urgent-notice pop-up that covers the
  // bar first): the login screen is the root.
  void logout() {
    ui().close();
    ASSERT_TRUE(ui().tap("注销")) << ui().lastError();
    ui().settle();
    ASSERT_NE(rootAs<LoginViewController>(), nullptr);
  }
  // The member's password on the server, changed from `from` to `to`
  // behind the client's back.
  void setServerPassword(const std::string& userID, const std::string& from, const std::string& to) {
    auto& util = UtilManager::sharedManager();
    net::HttpRequest r(app().baseUrl() + "/device/change_password.do");
    r.addField("user_id", userID);
    r.addField("old_password", util.encryptWithText(from));
    r.addField("new_password", util.encryptWithText(to));
    ASSERT_EQ(net::HttpClient::shared().send(r).body, "1");
  }
  // Signs in, then openSettingsFromLauncher().
  SettingViewController* openSettings() {
    signIn();
    return openSettingsFromLauncher();
  }

  int exitCode = -1;

 private:
  std::unique_ptr<ui::Automation> automation_;
  ui::Application* automationAppPtr_ = nullptr;
};

}  // namespace shelltest
