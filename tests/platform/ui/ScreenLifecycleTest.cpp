// Screens and containers: the order of lifecycle events on push, pop,
// present, dismiss, tab switch and root replacement, on the clock.
#include <memory>

#include "platform/base/NotificationCenter.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/View.h"
#include "tests/platform/ui/UiTestSupport.h"

namespace uitest {
namespace {

using ui::kTransitionDuration;

// Writes the navigation delegate's didShow into the same log as the screens, so its position among
// the lifecycle events can be checked; animated shows get a suffix.
class ShowRecorder : public ui::NavigationControllerDelegate {
 public:
  explicit ShowRecorder(EventLog& log) : log_(log) {}
  void didShowViewController(ui::NavigationController&, ui::ViewController& vc, bool animated) override {
    log_.add("didShow " + vc.title() + (animated ? " animated" : ""));
  }

 private:
  EventLog& log_;
};

class ScreenLifecycleTest : public UiTest {};

TEST_F(ScreenLifecycleTest, AnimatedPushAndPopFollowThePlatformOrderOnTheClock) {
  auto a = std::make_shared<LoggingScreen>("A", log);
  auto nav = std::make_shared<ui::NavigationController>(a);
  ShowRecorder recorder(log);
  nav->delegate = &recorder;
  // Showing the controller runs the root's whole appearance before the delegate's didShow.
  auto window = show(nav);
  EXPECT_EQ(log.joined(), "A.load, A.willAppear, A.didAppear, didShow A");
  log.clear();

  auto b = std::make_shared<LoggingScreen>("B", log);
  // An animated push calls load and the two will-callbacks at once; the did-callbacks wait for
  // kTransitionDuration.
  nav->pushViewController(b, true);
  EXPECT_EQ(log.joined(), "B.load, A.willDisappear, B.willAppear");
  EXPECT_TRUE(nav->isTransitioning());
  // Running to 0.01 short of the duration must leave only the first three lines.
  loop().runFor(kTransitionDuration - 0.01);
  EXPECT_EQ(log.lines.size(), 3u) << "nothing completes before the transition time";
  loop().runFor(0.01);
  EXPECT_EQ(log.joined(), "B.load, A.willDisappear, B.willAppear, A.didDisappear, B.didAppear, didShow B animated");
  EXPECT_EQ(b->navigationController(), nav.get());
  log.clear();

  // Pop returns the removed screen; once the transition ends, that screen has no parent.
  auto popped = nav->popViewController(true);
  EXPECT_EQ(popped, b);
  loop().runFor(kTransitionDuration);
  EXPECT_EQ(log.joined(), "B.willDisappear, A.willAppear, B.didDisappear, A.didAppear, didShow A animated");
  EXPECT_EQ(b->parentViewController(), nullptr);
  // With only the root left, pop returns nullptr and the stack is unchanged.
  EXPECT_EQ(nav->popViewController(true), nullptr) << "the root is never popped";
}

TEST_F(ScreenLifecycleTest, EveryTransitionIsReportedAlsoWhenOneCutsAnother) {
  auto nav = std::make_shared<ui::NavigationController>(std::make_shared<LoggingScreen>("A", log));
  ShowRecorder recorder(log);
  nav->delegate = &recorder;
  auto window = show(nav);
  log.clear();
  nav->pushViewController(std::make_shared<LoggingScreen>("B", log), true);
  // A second push during the first completes the first at once.
  nav->pushViewController(std::make_shared<LoggingScreen>("C", log), false);
  EXPECT_EQ(log.joined(),
            "B.load, A.willDisappear, B.willAppear, A.didDisappear, B.didAppear, didShow B animated, "
            "C.load, B.willDisappear, C.willAppear, B.didDisappear, C.didAppear, didShow C");
  EXPECT_FALSE(nav->isTransitioning());
  EXPECT_EQ(nav->viewControllers().size(), 3u);
  log.clear();
  // popToRoot returns both removed screens, yet only C, the top one, gets disappear callbacks,
  // since B was already hidden.
  auto removed = nav->popToRootViewController(false);
  EXPECT_EQ(removed.size(), 2u);
  EXPECT_EQ(log.joined(), "C.willDisappear, A.willAppear, C.didDisappear, A.didAppear, didShow A");
}

TEST_F(ScreenLifecycleTest, ModalPresentationOverNavigationIsItsVisibleScreen) {
  auto a = std::make_shared<LoggingScreen>("A", log);
  auto nav = std::make_shared<ui::NavigationController>(a);
  auto window = show(nav);
  log.clear();
  auto player = std::make_shared<LoggingScreen>("P", log);
  bool completed = false;
  // A asks to present, but the navigation controller becomes the presenter; the completion runs
  // only when the transition ends.
  a->presentViewController(player, true, [&] { completed = true; });
  EXPECT_EQ(player->presentingViewController(), nav.get()) << "the outermost container presents";
  EXPECT_EQ(nav->visibleViewController(), player.get());
  EXPECT_EQ(window->visibleScreen(), player.get());
  EXPECT_FALSE(completed);
  loop().runFor(kTransitionDuration);
  EXPECT_TRUE(completed);
  EXPECT_EQ(log.joined(), "P.load, A.willDisappear, P.willAppear, A.didDisappear, P.didAppear");

  // A second presentation from the covered container is refused.
  auto other = std::make_shared<LoggingScreen>("O", log);
  // The navigation controller already presents P, so this request is refused and O gets no
  // presenter.
  nav->presentViewController(other, false);
  EXPECT_EQ(other->presentingViewController(), nullptr);

  log.clear();
  bool dismissed = false;
  // Dismissing from the presented screen lets A appear again, and the completion runs after
  // kTransitionDuration.
  player->dismissViewController(true, [&] { dismissed = true; });
  loop().runFor(kTransitionDuration);
  EXPECT_TRUE(dismissed);
  EXPECT_EQ(log.joined(), "P.willDisappear, A.willAppear, P.didDisappear, A.didAppear");
  EXPECT_EQ(nav->visibleViewController(), a.get());
  EXPECT_EQ(nav->presentedViewController(), nullptr);
}

TEST_F(ScreenLifecycleTest, TabSwitchAndHiddenBottomBar) {
  auto home = std::make_shared<LoggingScreen>("Home", log);
  auto homeNav = std::make_shared<ui::NavigationController>(home);
  auto me = std::make_shared<LoggingScreen>("Me", log);
  auto tabs = std::make_shared<ui::TabBarController>();
  // Only the selected first tab appears on show; Me loads on its first switch.
  tabs->setViewControllers({homeNav, me});
  auto window = show(tabs);
  EXPECT_EQ(log.joined(), "Home.load, Home.willAppear, Home.didAppear");
  log.clear();

  ui::Automation ui;
  // Tabs can be switched by title or by index; switching back to 0 brings Home forward before the
  // push.
  ASSERT_TRUE(ui.switchTab("Me")) << ui.lastError();
  EXPECT_EQ(log.joined(), "Me.load, Home.willDisappear, Me.willAppear, Home.didDisappear, Me.didAppear");
  EXPECT_EQ(tabs->selectedIndex(), 1u);
  ASSERT_TRUE(ui.switchTab(0));

  auto detail = std::make_shared<LoggingScreen>("Detail", log);
  // While this screen is on top of the tab's stack, the tab bar is hidden; popping it shows the
  // bar again.
  detail->hidesBottomBarWhenPushed = true;
  homeNav->pushViewController(detail, false);
  EXPECT_TRUE(tabs->tabBar().isHidden());
  homeNav->popViewController(false);
  EXPECT_FALSE(tabs->tabBar().isHidden());
}

TEST_F(ScreenLifecycleTest, ReplacedRootIsTornDownAndItsObserversEnd) {
  // Registers one observer under the raw pointer and one under sharedController(), so the test can
  // check that replacing the root ends both.
  class Observing : public LoggingScreen {
   public:
    using LoggingScreen::LoggingScreen;
    int pings = 0;
    void viewDidLoad() override {
      LoggingScreen::viewDidLoad();
      auto& nc = base::NotificationCenter::defaultCenter();
      nc.addObserver(this, "demoPing", [this](const base::Notification&) { ++pings; });
      nc.addObserver(sharedController(), "demoPing", [this](const base::Notification&) { ++pings; });
    }
  };
  auto first = std::make_shared<Observing>("Old", log);
  auto window = show(first);
  auto& nc = base::NotificationCenter::defaultCenter();
  // Both observers hear the post, which makes 2 pings.
  nc.post("demoPing");
  EXPECT_EQ(first->pings, 2);
  log.clear();

  // Replacement order: the old root's willDisappear, the new root's load and appearance, then the
  // old root's didDisappear before the new root's didAppear.
  window->setRootViewController(std::make_shared<LoggingScreen>("New", log));
  EXPECT_EQ(log.joined(), "Old.willDisappear, New.load, New.willAppear, Old.didDisappear, New.didAppear");
  nc.post("demoPing");
  // The test still holds the old root, yet its observers are gone and its view is off the window.
  EXPECT_EQ(first->pings, 2) << "the old root still lives here, yet hears nothing";
  EXPECT_EQ(first->viewIfLoaded()->window(), nullptr);
}

TEST_F(ScreenLifecycleTest, HostAppearanceReachesEmbeddedScreens) {
  auto host = std::make_shared<LoggingScreen>("Host", log);
  auto embedded = std::make_shared<LoggingScreen>("Child", log);
  // The child is only added as a view, not as a child controller; the expected log still gives it
  // appearance callbacks, each after the host's.
  host->view()->addSubview(embedded->view());  // views only, no containment
  auto nav = std::make_shared<ui::NavigationController>(host);
  auto window = show(nav);
  EXPECT_EQ(log.joined(), "Host.load, Child.load, Host.willAppear, Child.willAppear, Host.didAppear, Child.didAppear");
  log.clear();
  nav->pushViewController(std::make_shared<LoggingScreen>("Next", log), false);
  EXPECT_EQ(log.joined(),
            "Next.load, Host.willDisappear, Child.willDisappear, Next.willAppear, Host.didDisappear, "
            "Child.didDisappear, Next.didAppear");
  log.clear();
  nav->popViewController(false);
  // A second embedded screen added while the host is shown appears at once.
  auto late = std::make_shared<LoggingScreen>("Late", log);
  // Added while the host is showing, the late child loads and appears at once, after the pop's
  // callbacks.
  host->addChildViewController(late);
  host->view()->addSubview(late->view());
  EXPECT_EQ(log.joined(),
            "Next.willDisappear, Host.willAppear, Child.willAppear, Next.didDisappear, Host.didAppear, "
            "Child.didAppear, Late.load, Late.willAppear, Late.didAppear");
}

}  // namespace
}  // namespace uitest
