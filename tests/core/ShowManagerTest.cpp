// The one status overlay: texts that hide themselves, spinners, progress,
// and the rule that a second overlay is dropped while one is up.

#include <gtest/gtest.h>

#include <thread>

#include "core/util/ShowManager.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "tests/support/TestApp.h"

namespace {

class ShowManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = std::make_unique<testsupport::TestApp>(testsupport::TestApp::Options{.withServer = false});
    window_ = std::make_shared<ui::Window>(ui::Rect{0, 0, 320, 568});
    ui::Application::shared().addWindow(window_);
  }
  void TearDown() override {
    window_.reset();
    app_.reset();
  }

  ShowManager& show() { return ShowManager::sharedManager(); }
  base::RunLoop& loop() { return app_->loop(); }
  // What is up: "" when nothing.
  std::string up() { return show().hud ? show().hud->labelText : std::string(); }

  std::unique_ptr<testsupport::TestApp> app_;
  std::shared_ptr<ui::Window> window_;
};

TEST_F(ShowManagerTest, ATextHidesAfterTwoSecondsAndASecondOneMeanwhileIsDropped) {
  show().showInfo("提交成功！");
  ASSERT_TRUE(show().hud);
  EXPECT_EQ(show().hud->mode, ui::OverlayMode::Text);
  EXPECT_EQ(show().hud->superview(), window_.get()) << "shown on the first window";
  EXPECT_EQ(show().hud->color, ui::Color::rgb(210, 210, 210, 0.9));
  EXPECT_EQ(show().hud->labelColor, ui::Color::rgb(0, 113, 220, 1.0));

  loop().runFor(1.0);
  show().showInfo("网络连接失败! ");
  EXPECT_EQ(up(), "提交成功！");
  loop().runFor(0.99);
  EXPECT_EQ(up(), "提交成功！");
  loop().runFor(0.01);
  EXPECT_EQ(up(), "");
  EXPECT_TRUE(window_->subviews().empty()) << "taken off the window";
  loop().runFor(5.0);
  EXPECT_EQ(up(), "") << "the dropped text never comes";
}

// A spinner asked for while a screen is put up (from its viewDidLoad, before
// the presentation adds the screen's view to the window) ends on top of it,
// covering it, once the screen is in.
TEST_F(ShowManagerTest, AnOverlayShownAsAScreenIsPutUpEndsOverThatScreen) {
  auto screen = std::make_shared<ui::View>(window_->bounds());
  show().showWithInfo("加载中,请稍后...");
  window_->addSubview(screen);
  EXPECT_EQ(window_->subviews().back(), screen);
  loop().drain();
  ASSERT_TRUE(show().hud);
  EXPECT_EQ(window_->subviews().back(), show().hud) << "the spinner lies under the screen";
  EXPECT_EQ(window_->hitTest({160, 300}), show().hud.get());
}

TEST_F(ShowManagerTest, AFailureTextDuringASpinnerIsNotShownAndTheSpinnerStays) {
  show().showWithInfo("加载中,请稍后...");
  show().showInfo("网络连接失败! ");
  EXPECT_EQ(show().hud->mode, ui::OverlayMode::Indeterminate);
  loop().runFor(10.0);
  EXPECT_EQ(up(), "加载中,请稍后...");
  show().dismiss();
  EXPECT_EQ(up(), "");
  show().showInfo("网络连接失败! ");
  EXPECT_EQ(up(), "网络连接失败! ");
}

TEST_F(ShowManagerTest, ProgressClosesAtExactlyOne) {
  show().showProgressWithInfo("下载中...");
  EXPECT_EQ(show().hud->mode, ui::OverlayMode::Determinate);
  EXPECT_EQ(show().hud->progress, 0.0);
  for (double p : {0.5, 0.999}) {
    show().setProgress(p);
    ASSERT_TRUE(show().hud) << p;
    EXPECT_EQ(show().hud->progress, p);
  }
  show().setProgress(1.0);
  EXPECT_FALSE(show().hud);
  show().setProgress(0.3);  // nothing up: nothing happens
  EXPECT_FALSE(show().hud);
}

TEST_F(ShowManagerTest, DismissWithNothingShownAndShowingInAView) {
  show().dismiss();
  EXPECT_FALSE(show().hud);
  auto view = std::make_shared<ui::View>(ui::Rect{0, 0, 100, 100});
  window_->addSubview(view);
  show().showWithInfo("正在登录...", view);
  ASSERT_TRUE(show().hud);
  EXPECT_EQ(show().hud->superview(), view.get());
  show().dismiss();
  EXPECT_TRUE(view->subviews().empty());
}

TEST_F(ShowManagerTest, ATicketClosesOrMovesOnlyItsOwnOverlay) {
  const auto spinner = show().showWithInfo("加载中,请稍后...");
  const auto dropped = show().showProgressWithInfo("上传中...");
  EXPECT_NE(dropped, spinner);
  EXPECT_TRUE(show().isShowing(spinner));
  EXPECT_FALSE(show().isShowing(dropped));
  show().setProgress(dropped, 1.0);
  show().dismiss(dropped);
  EXPECT_EQ(up(), "加载中,请稍后...") << "a dropped request touches nothing";
  show().dismiss(spinner);
  EXPECT_EQ(up(), "");

  // A ticket outlives its overlay: it never names the next one.
  const auto text = show().showInfo("提交成功！");
  show().dismiss(spinner);
  EXPECT_TRUE(show().isShowing(text));
  loop().runFor(2.0);
  const auto progress = show().showProgressWithInfo("上传中...");
  show().dismiss(text);
  show().setProgress(progress, 0.5);
  EXPECT_EQ(show().hud->progress, 0.5);
  show().setProgress(progress, 1.0);
  EXPECT_EQ(up(), "");

  // From another thread: the ticket is known at once, the work is done on
  // the main loop.
  ShowManager::Ticket fromThread = ShowManager::kNoTicket;
  std::thread([&] { fromThread = show().showWithInfo("后台"); }).join();
  loop().drain();
  EXPECT_TRUE(show().isShowing(fromThread));
  std::thread([&] { show().dismiss(fromThread); }).join();
  loop().drain();
  EXPECT_EQ(up(), "");
}

TEST_F(ShowManagerTest, CallsFromAnotherThreadAreCarriedOutOnTheMainLoop) {
  show().showWithInfo("加载中,请稍后...");
  std::thread([this] { show().dismiss(); }).join();
  EXPECT_TRUE(show().hud) << "not closed from the other thread";
  loop().drain();
  EXPECT_FALSE(show().hud);
}

}  // namespace
