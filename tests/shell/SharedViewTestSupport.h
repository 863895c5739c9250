#pragma once
// A fixture for the shell's shared views: a fresh application context on
// the virtual clock (no server) and a window on screen whose root screen's
// view hosts the view under test, so fingers reach it through the window.

#include <gtest/gtest.h>

#include <memory>

#include "platform/base/RunLoop.h"
#include "platform/ui/Automation.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "tests/support/TestApp.h"

namespace sharedviews {

class SharedViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::TestApp::Options o;
    o.withServer = false;
    app_ = std::make_unique<testsupport::TestApp>(o);
    screen_ = std::make_shared<ui::ViewController>();
    window_ = std::make_shared<ui::Window>();
    window_->setRootViewController(screen_);
    window_->makeKeyAndVisible();
    loop().drain();
  }
  void TearDown() override {
    window_.reset();
    screen_.reset();
    app_.reset();
  }

  base::RunLoop& loop() { return app_->loop(); }
  // Puts the view on screen, in the root screen's view.
  template <typename T>
  std::shared_ptr<T> host(std::shared_ptr<T> view) {
    screen_->view()->addSubview(view);
    window_->layoutIfNeeded();
    return view;
  }
  ui::Window& window() { return *window_; }

 private:
  std::unique_ptr<testsupport::TestApp> app_;
  std::shared_ptr<ui::ViewController> screen_;
  std::shared_ptr<ui::Window> window_;
};

}  // namespace sharedviews
