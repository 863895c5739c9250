#pragma once
// Shared pieces of the toolkit tests: a fixture with a fresh application
// context (virtual clock) and an application on screen, an event log, and a
// screen that logs its lifecycle.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/base/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Automation.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "tests/support/TestApp.h"

namespace uitest {

struct EventLog {
  std::vector<std::string> lines;
  void add(const std::string& s) { lines.push_back(s); }
  void clear() { lines.clear(); }
  std::string joined() const {
    std::string out;
    for (const auto& l : lines) out += (out.empty() ? "" : ", ") + l;
    return out;
  }
};

// Logs "<name>.load", ".willAppear", ".didAppear", ".willDisappear", ".didDisappear".
class LoggingScreen : public ui::ViewController {
 public:
  LoggingScreen(std::string name, EventLog& log) : name_(std::move(name)), log_(log) { setTitle(name_); }
  void viewDidLoad() override { log_.add(name_ + ".load"); }
  void viewWillAppear(bool) override { log_.add(name_ + ".willAppear"); }
  void viewDidAppear(bool) override { log_.add(name_ + ".didAppear"); }
  void viewWillDisappear(bool) override { log_.add(name_ + ".willDisappear"); }
  void viewDidDisappear(bool) override { log_.add(name_ + ".didDisappear"); }
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  EventLog& log_;
};

class UiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::TestApp::Options o;
    o.withServer = withServer();
    app_ = std::make_unique<testsupport::TestApp>(o);
  }
  void TearDown() override { app_.reset(); }
  virtual bool withServer() const { return false; }

  testsupport::TestApp& app() { return *app_; }
  base::RunLoop& loop() { return app_->loop(); }
  ui::Application& application() { return ui::Application::shared(); }

  // A shown window with the screen as its root.
  std::shared_ptr<ui::Window> show(std::shared_ptr<ui::ViewController> root) {
    auto w = std::make_shared<ui::Window>();
    w->setRootViewController(std::move(root));
    w->makeKeyAndVisible();
    loop().drain();
    return w;
  }

  EventLog log;

 private:
  std::unique_ptr<testsupport::TestApp> app_;
};

}  // namespace uitest
