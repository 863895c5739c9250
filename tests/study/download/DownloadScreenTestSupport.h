#pragma once
// The download list screen on a navigation stack of its own window, for
// the tests that drive it as a person would: its text, the overlay, the
// alert on screen and the lessons' buttons.
//
//   class MyTest : public downloadtest::DownloadScreenTest {};
//   TEST_F(MyTest, X) {
//     addCourse(downloadtest::kVideo);
//     open();
//     ASSERT_TRUE(ui().tap("已下载"));
//   }

#include <memory>
#include <string>

#include "core/util/ShowManager.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Automation.h"
#include "platform/ui/StatusOverlayView.h"
#include "platform/ui/Window.h"
#include "resources/Scenes.h"
#include "shell/NavigationViewController.h"
#include "study/download/DownloadViewController.h"
#include "tests/study/download/DownloadTestSupport.h"

namespace downloadtest {

class DownloadScreenTest : public DownloadTest {
 protected:
  // The screens go while the application context that they use is alive.
  void TearDown() override {
    automation_.reset();
    screen_.reset();
    nav_.reset();
    window_.reset();
    DownloadTest::TearDown();
  }
  // The screen pushed on a navigation stack of the key window.
  DownloadViewController& open() {
    resources::registerScenes();
    window_ = std::make_shared<ui::Window>(ui::Rect{0, 0, 320, 568});
    ui::Application::shared().addWindow(window_);
    nav_ = std::make_shared<NavigationViewController>(std::make_shared<ui::ViewController>());
    window_->setRootViewController(nav_);
    window_->makeKeyAndVisible();
    automation_ = std::make_unique<ui::Automation>();
    screen_ = std::make_shared<DownloadViewController>();
    nav_->pushViewController(screen_, false);
    ui().settle();
    app().loop().runFor(0.6);  // the bottom bar comes
    return *screen_;
  }
  std::string screenText() { return ui().describe(); }
  bool shows(const std::string& text) { return screenText().find(text) != std::string::npos; }
  std::string overlay() {
    auto hud = ShowManager::sharedManager().hud;
    return hud ? hud->labelText : "";
  }
  // Taps a lesson's download button ("@download_<key>").
  bool tapButton(const std::string& key) { return ui().tap("@download_" + key); }
  ui::AlertView* alert() { return ui::Application::shared().frontAlert(); }

  std::shared_ptr<ui::Window> window_;
  std::shared_ptr<NavigationViewController> nav_;
  std::shared_ptr<DownloadViewController> screen_;
  std::unique_ptr<ui::Automation> automation_;
  // After open().
  ui::Automation& ui() { return *automation_; }
};

}  // namespace downloadtest
