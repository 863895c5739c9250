// The one status overlay: texts that hide themselves, spinners, progress,
// and one overlay at a time: a spinner or progress asked for while another
// is up is dropped, a text waits its turn.

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include "core/util/ShowManager.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/ViewController.h"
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
  using Put = std::function<void(const std::shared_ptr<ui::ViewController>& page)>;
  // A page that `put` puts on screen, with a spinner shown over its view.
  std::pair<std::shared_ptr<ui::ViewController>, ShowManager::Ticket> pageWithSpinner(const Put& put) {
    auto page = std::make_shared<ui::ViewController>();
    put(page);
    loop().runFor(1.0);
    return {page, show().showWithInfo("加载中,请稍后...", page->view())};
  }

  std::unique_ptr<testsupport::TestApp> app_;
  std::shared_ptr<ui::Window> window_;
};

// A text is never dropped: one asked for while another is up follows it,
// in the order asked, and one that reads as a text up or waiting is not
// said twice.
TEST_F(ShowManagerTest, ATextHidesAfterTwoSecondsAndTheTextsAskedMeanwhileFollowInTurn) {
  const auto first = show().showInfo("文件写入失败");
  ASSERT_TRUE(show().hud);
  EXPECT_EQ(show().hud->mode, ui::OverlayMode::Text);
  EXPECT_EQ(show().hud->superview(), window_.get()) << "shown on the first window";
  EXPECT_EQ(show().hud->color, ui::Color::rgb(210, 210, 210, 0.9));
  EXPECT_EQ(show().hud->labelColor, ui::Color::rgb(0, 113, 220, 1.0));

  loop().runFor(1.0);
  const auto second = show().showInfo("退选成功");
  show().showInfo("文件写入失败");
  show().showInfo("退选成功");
  const auto third = show().showInfo("网络连接失败! ");
  EXPECT_EQ(up(), "文件写入失败");
  EXPECT_TRUE(show().isWaiting(second));
  EXPECT_FALSE(show().isShowing(second));
  EXPECT_FALSE(show().isShowing(show().showWithInfo("加载中,请稍后...")));
  EXPECT_EQ(up(), "文件写入失败") << "a spinner meanwhile is dropped";
  loop().runFor(0.99);
  EXPECT_EQ(up(), "文件写入失败");
  loop().runFor(0.01);
  EXPECT_FALSE(show().isShowing(first));
  EXPECT_EQ(up(), "退选成功") << "the next text follows at once";
  EXPECT_TRUE(show().isShowing(second));
  EXPECT_EQ(window_->subviews().size(), 1u) << "the first is taken off the window";
  loop().runFor(ShowManager::kTextDuration);
  EXPECT_EQ(up(), "网络连接失败! ");
  EXPECT_TRUE(show().isShowing(third));
  loop().runFor(ShowManager::kTextDuration);
  EXPECT_EQ(up(), "") << "each was said once";
  EXPECT_TRUE(window_->subviews().empty());
}

// A spinner asked for while a screen is put up (from its viewDidLoad, before
// the presentation adds the screen's view to the window) ends on top of it,
// covering it, once the screen is in; a pop-up put up after the spinner in
// the same turn stays over it.
TEST_F(ShowManagerTest, AnOverlayShownAsAScreenIsPutUpEndsOverThatScreenAndUnderALaterPopUp) {
  auto screen = std::make_shared<ui::ViewController>();
  const auto spinner = show().showWithInfo("加载中,请稍后...");
  window_->addSubview(screen->view());
  auto popup = std::make_shared<ui::View>(ui::Rect{40, 200, 240, 160});
  window_->addSubview(popup);
  loop().drain();
  ASSERT_TRUE(show().isShowing(spinner));
  const std::vector<std::shared_ptr<ui::View>> order = {screen->view(), show().hud, popup};
  EXPECT_EQ(window_->subviews(), order);
  EXPECT_EQ(window_->hitTest({160, 100}), show().hud.get()) << "the screen is not covered";
  EXPECT_EQ(window_->hitTest({160, 280}), popup.get()) << "the pop-up is covered";
}

// A screen that leaves, however it leaves, takes the overlay shown on its
// view along: the work that put it up may never come back to take it down
// (its screen gone, it returns early), and the next overlay is shown. One
// that leaves unseen (off the window already) loses it by the next show.
TEST_F(ShowManagerTest, AScreenThatLeavesTakesItsOverlayAlong) {
  struct Case {
    const char* how;
    Put put, leave;
    bool unseen = false;
  };
  std::shared_ptr<ui::NavigationController> nav;
  const Case cases[] = {
      {"popped",
       [&](const auto& page) {
         nav = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
         window_->setRootViewController(nav);
         nav->pushViewController(page, true);
       },
       [&](const auto&) { nav->popViewController(true); }},
      {"dismissed",
       [&](const auto& page) {
         window_->setRootViewController(std::make_shared<ui::ViewController>());
         window_->rootViewController()->presentViewController(page, true);
       },
       [&](const auto& page) { page->dismissViewController(true); }},
      {"replaced as the root", [&](const auto& page) { window_->setRootViewController(page); },
       [&](const auto&) { window_->setRootViewController(std::make_shared<ui::ViewController>()); }},
      {"popped with another screen over it",
       [&](const auto& page) {
         nav = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
         window_->setRootViewController(nav);
         nav->pushViewController(page, false);
       },
       [&](const auto&) {
         nav->pushViewController(std::make_shared<ui::ViewController>(), false);
         nav->popToRootViewController(true);
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    const auto [page, spinner] = pageWithSpinner(c.put);
    ASSERT_TRUE(show().isShowing(spinner));
    c.leave(page);
    loop().runFor(1.0);
    EXPECT_FALSE(show().hud);
    EXPECT_FALSE(show().isShowing(spinner));
    if (!c.unseen) EXPECT_EQ(ui::StatusOverlayView::overlayIn(page->view().get()), nullptr) << "still on the page";
    show().showInfo("选课成功");
    EXPECT_EQ(up(), "选课成功");
    EXPECT_EQ(ui::StatusOverlayView::overlayIn(page->view().get()), nullptr) << "still on the page's view";
    loop().runFor(ShowManager::kTextDuration);
    ASSERT_EQ(up(), "");
  }
}

// A screen only covered keeps its spinner on its view, as the phone does:
// meanwhile it is not up (the screen over it shows its own overlays), and
// when the screen comes back its spinner covers it again until its work
// takes it down.
TEST_F(ShowManagerTest, ACoveredScreenKeepsItsSpinnerForWhenItComesBack) {
  struct Case {
    const char* how;
    Put put;
    std::function<void()> cover, uncover;
  };
  std::shared_ptr<ui::NavigationController> nav;
  std::shared_ptr<ui::TabBarController> tabs;
  const Case cases[] = {
      {"another screen pushed over it",
       [&](const auto& page) {
         nav = std::make_shared<ui::NavigationController>(page);
         window_->setRootViewController(nav);
       },
       [&] { nav->pushViewController(std::make_shared<ui::ViewController>(), true); },
       [&] { nav->popViewController(true); }},
      {"another tab chosen",
       [&](const auto& page) {
         tabs = std::make_shared<ui::TabBarController>();
         tabs->setViewControllers({page, std::make_shared<ui::ViewController>()});
         window_->setRootViewController(tabs);
       },
       [&] { tabs->setSelectedIndex(1); }, [&] { tabs->setSelectedIndex(0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    const auto [page, spinner] = pageWithSpinner(c.put);
    c.cover();
    loop().runFor(1.0);
    EXPECT_FALSE(show().hud) << "a covered screen's spinner holds no finger";
    EXPECT_FALSE(show().isShowing(spinner));
    const auto text = show().showInfo("提交成功！");
    EXPECT_TRUE(show().isShowing(text)) << "the screen on top shows its own";
    loop().runFor(ShowManager::kTextDuration);

    c.uncover();
    loop().runFor(1.0);
    ASSERT_TRUE(show().isShowing(spinner));
    EXPECT_EQ(up(), "加载中,请稍后...");
    EXPECT_EQ(window_->hitTest(page->view()->center()), show().hud.get()) << "the page is not covered again";
    show().showInfo("网络连接失败! ");
    EXPECT_EQ(up(), "加载中,请稍后...") << "the page's own spinner is not replaced";
    show().dismiss(spinner);
    EXPECT_EQ(up(), "网络连接失败! ") << "the text follows it";
    EXPECT_EQ(ui::StatusOverlayView::overlayIn(page->view().get()), nullptr);
    loop().runFor(ShowManager::kTextDuration);
    EXPECT_FALSE(show().hud);
  }
}

// A text asked for under a spinner of the screen on show waits for it,
// however it comes down; one whose work withdraws it never shows.
TEST_F(ShowManagerTest, ATextAskedUnderASpinnerShowsOnceTheSpinnerComesDown) {
  struct Case {
    const char* how;
    std::function<void(ShowManager::Ticket)> takeDown;
  };
  const Case cases[] = {
      {"dismissed by its ticket", [&](ShowManager::Ticket spinner) { show().dismiss(spinner); }},
      {"dismissed as the one up", [&](ShowManager::Ticket) { show().dismiss(); }},
      {"the progress of the one up set to 1.0", [&](ShowManager::Ticket) { show().setProgress(1.0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    const auto spinner = show().showWithInfo("加载中,请稍后...");
    const auto withdrawn = show().showInfo("正在保存");
    show().showInfo("网络连接失败! ");
    show().dismiss(withdrawn);
    EXPECT_FALSE(show().isWaiting(withdrawn));
    loop().runFor(10.0);
    EXPECT_EQ(up(), "加载中,请稍后...");
    c.takeDown(spinner);
    EXPECT_EQ(up(), "网络连接失败! ");
    loop().runFor(ShowManager::kTextDuration);
    EXPECT_EQ(up(), "");
  }
}

// A window's spinner belongs to the screen on show when it was asked for,
// or to the screen a ShownFor names. A text for the screen on show replaces
// the spinner of a screen no longer on show: the spinner goes onto that
// screen's view, over it again when it comes back. Asked for on behalf of a
// screen not on show, a spinner goes there at once.
TEST_F(ShowManagerTest, ATextReplacesTheSpinnerOfAScreenNoLongerOnShow) {
  auto list = std::make_shared<ui::ViewController>();
  auto nav = std::make_shared<ui::NavigationController>(list);
  window_->setRootViewController(nav);
  loop().runFor(1.0);
  const auto spinner = show().showWithInfo("加载中,请稍后...");
  auto page = std::make_shared<ui::ViewController>();
  nav->pushViewController(page, false);  // by the code, under the spinner
  loop().runFor(1.0);
  EXPECT_TRUE(show().isShowing(spinner)) << "up until a text comes";

  show().showInfo("退选成功");
  EXPECT_EQ(up(), "退选成功");
  EXPECT_FALSE(show().isShowing(spinner));
  EXPECT_NE(ui::StatusOverlayView::overlayIn(list->view().get()), nullptr) << "kept on the list's view";
  loop().runFor(ShowManager::kTextDuration);
  EXPECT_EQ(up(), "");
  {
    ShowManager::ShownFor forList(*list);
    const auto second = show().showWithInfo("加载中,请稍后...");
    EXPECT_FALSE(show().isShowing(second)) << "the list is not on show";
    show().dismiss(second);
  }
  const auto pageSpinner = show().showWithInfo("加载中,请稍后...");
  EXPECT_TRUE(show().isShowing(pageSpinner)) << "after the scope, the screen on show's";
  show().dismiss(pageSpinner);

  nav->popViewController(false);
  loop().runFor(1.0);
  EXPECT_TRUE(show().isShowing(spinner)) << "back over the list";
  EXPECT_EQ(window_->hitTest(list->view()->center()), show().hud.get());
  show().dismiss(spinner);
  EXPECT_EQ(up(), "");

  // A screen gone takes its window spinner along when a text comes.
  const auto gone = show().showWithInfo("加载中,请稍后...");
  window_->setRootViewController(std::make_shared<ui::ViewController>());
  nav.reset();
  list.reset();
  loop().runFor(1.0);
  show().showInfo("保存成功！");
  EXPECT_EQ(up(), "保存成功！");
  EXPECT_FALSE(show().isShowing(gone));
  loop().runFor(ShowManager::kTextDuration);
  EXPECT_EQ(up(), "");
  EXPECT_TRUE(std::none_of(window_->subviews().begin(), window_->subviews().end(), [](const auto& v) {
    return dynamic_cast<ui::StatusOverlayView*>(v.get()) != nullptr;
  }));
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
