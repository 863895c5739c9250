// The navigation container's guard against a second push or pop while one
// animates, and the push-notification wrapper's tag bookkeeping.
#include <nlohmann/json.hpp>

#include "core/model/Login.h"
#include "core/net/DataManager.h"
#include "core/util/UtilManager.h"
#include "platform/base/Log.h"
#include "platform/ui/Window.h"
#include "shell/BaseViewController.h"
#include "shell/NavigationViewController.h"
#include "shell/PushManager.h"
#include "SampleServer.h"
#include "tests/core/HubTestSupport.h"
#include "tests/support/TestApp.h"

namespace shelltest {
namespace {

// Each test starts with a navigation controller whose root is a plain screen in a key, visible
// window. The loop is drained so that the root has appeared before the test acts.
class ContainersTest : public testsupport::TestAppTest {
 protected:
  void SetUp() override {
    TestAppTest::SetUp();
    nav = std::make_shared<NavigationViewController>(std::make_shared<BaseViewController>());
    window = std::make_shared<ui::Window>();
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    app().loop().drain();
  }
  std::shared_ptr<NavigationViewController> nav;
  std::shared_ptr<ui::Window> window;
};

TEST_F(ContainersTest, AnAnimatedPushHoldsOffFurtherPushesAndPopsUntilShown) {
  auto first = std::make_shared<BaseViewController>();
  auto second = std::make_shared<BaseViewController>();
  nav->pushViewController(first, true);
  // isAnimating stays true until the transition duration has run on the loop. Pushes and pops
  // during that time are refused.
  EXPECT_TRUE(nav->isAnimating);
  // This second push is refused, so only two controllers remain once the transition ends.
  nav->pushViewController(second, true);  // a second quick tap
  EXPECT_EQ(nav->popViewController(true), nullptr) << "a back tap during the push is ignored";
  app().loop().runFor(ui::kTransitionDuration);
  EXPECT_FALSE(nav->isAnimating);
  ASSERT_EQ(nav->viewControllers().size(), 2u);
  EXPECT_EQ(nav->topViewController(), first.get());
  // The utility manager's current screen follows the screen that finished appearing, which is
  // first and not the refused second.
  EXPECT_EQ(UtilManager::sharedManager().currentViewController(), first) << "the screen shown last is current";

  // Not animated: nothing is held up.
  nav->pushViewController(second, false);
  // After a non-animated push, an animated one goes through at once, making four controllers: the
  // root plus three.
  nav->pushViewController(std::make_shared<BaseViewController>(), true);
  EXPECT_EQ(nav->viewControllers().size(), 4u);
  app().loop().runFor(ui::kTransitionDuration);
  // Three non-animated pops return to the root. Each one returns the popped controller.
  EXPECT_EQ(nav->popViewController(false).get() != nullptr, true);
  EXPECT_NE(nav->popViewController(false), nullptr);
  EXPECT_NE(nav->popViewController(false), nullptr);
  // With only the root left nothing pops, and the guard stays open.
  EXPECT_EQ(nav->popViewController(true), nullptr);
  EXPECT_FALSE(nav->isAnimating);
  nav->pushViewController(first, true);
  EXPECT_EQ(nav->viewControllers().size(), 2u);
  // The container allows portrait only and does not autorotate.
  EXPECT_FALSE(nav->shouldAutorotate());
  EXPECT_EQ(nav->supportedInterfaceOrientations(), ui::OrientationMaskPortrait);
}

TEST(PushManagerTest, TagsFollowTheServersChannelList) {
  testsupport::TestApp app;
  // The recorder logs each service call, "+" for a set and "-" for a delete, so tests see both the
  // order and the kind.
  struct Recorder : PushService {
    std::vector<std::string> calls;
    void setTag(const std::string& t) override { calls.push_back("+" + t); }
    void deleteTag(const std::string& t) override { calls.push_back("-" + t); }
  };
  auto service = std::make_shared<Recorder>();
  auto& push = PushManager::sharedManager();
  push.service = service;
  base::log::Capture log;
  // The empty tag is skipped, and each non-empty tag is set and logged.
  push.setTag({"a", "", "b"});
  EXPECT_EQ(service->calls, (std::vector<std::string>{"+a", "+b"}));
  EXPECT_TRUE(log.contains("set uuid = a"));
  service->calls.clear();
  push.setTag({"b", "c"});
  // Against the stored list {a, b}, the new list {b, c} sets only c and deletes only a. Additions
  // come before deletions, and b, present in both, is left alone.
  EXPECT_EQ(service->calls, (std::vector<std::string>{"+c", "-a"}));
  EXPECT_TRUE(log.contains("del uuid = a"));
  EXPECT_EQ(push.storedTags(), (std::vector<std::string>{"b", "c"}));
  // An empty list unsubscribes everything but keeps the stored list.
  service->calls.clear();
  // The empty list deletes every stored tag. The stored list itself is kept.
  push.setTag({});
  EXPECT_EQ(service->calls, (std::vector<std::string>{"-b", "-c"}));
  EXPECT_EQ(push.storedTags(), (std::vector<std::string>{"b", "c"}));
}

TEST(PushManagerTest, TheRegistrationCarriesTheUserIdAsOneValue) {
  testsupport::TestApp app;
  // A member whose id (a server's text id) holds "&", "=" and "#".
  ASSERT_TRUE(hubtest::restoreMember("10001&user_id=1#x", {{"id", "10001&user_id=1#x"}, {"status", 1}}));
  PushManager::sharedManager().setPushTag();
  const auto asked = [&] { return app.server().requestsFor("notice!register"); };
  // The registration request is waited for on the loop for at most 10 seconds.
  ASSERT_TRUE(app.loop().runUntil([&] { return !asked().empty(); }, 10.0));
  ASSERT_EQ(asked().size(), 1u);
  EXPECT_EQ(asked()[0].param("user_id"), "10001&user_id=1#x");
}

}  // namespace
}  // namespace shelltest
