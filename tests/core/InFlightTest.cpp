// The registry of actions in flight: a key is held from the start of its
// action until the action's hold is released or gone (a request's callbacks
// dropped unrun), whichever thread lets it go; a start refused meanwhile
// tells the touch that asked.

#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/model/Login.h"
#include "core/net/DataManager.h"
#include "core/util/InFlight.h"
#include "platform/net/Reachability.h"
#include "platform/ui/TouchRefusal.h"
#include "tests/support/TestApp.h"

namespace {

class InFlightTest : public testsupport::TestAppTest {};

TEST_F(InFlightTest, AKeyIsHeldUntilItsHoldIsReleasedOrGoneAndARefusalTellsTheTouch) {
  auto& inFlight = InFlight::shared();
  const std::string refusal = "not sent: the same is still waiting for its answer";
  ui::takeTouchRefusal();

  auto praise = inFlight.start("photo!zan 8801", refusal);
  ASSERT_TRUE(praise);
  EXPECT_TRUE(inFlight.start("photo!delete 8801", refusal)) << "another key is free";
  EXPECT_EQ(ui::takeTouchRefusal(), "");
  EXPECT_FALSE(inFlight.start("photo!zan 8801", refusal));
  EXPECT_TRUE(inFlight.refuses("photo!zan 8801", refusal));
  EXPECT_EQ(ui::takeTouchRefusal(), refusal);

  // Released once: a later release of the same hold frees no newer one.
  praise->release();
  auto again = inFlight.start("photo!zan 8801", refusal);
  ASSERT_TRUE(again);
  praise->release();
  EXPECT_TRUE(inFlight.isOut("photo!zan 8801"));

  // The last copy of a hold going (on another thread) lets the key go.
  std::thread([held = std::move(again)] {}).join();
  EXPECT_FALSE(inFlight.isOut("photo!zan 8801"));
  EXPECT_FALSE(inFlight.refuses("photo!zan 8801", refusal));
  EXPECT_EQ(ui::takeTouchRefusal(), "");
}

// A key belongs to the sign-in under which its action started: a member who
// signed out with an action out never refuses the next member's same
// action, nor their own after signing in again (A, B, A is a new sign-in);
// each hold lets only its own key go. A silent sign-in of the member
// already signed in changes nothing.
TEST_F(InFlightTest, AKeyBelongsToTheSignInUnderWhichItsActionStarted) {
  auto& inFlight = InFlight::shared();
  const std::string key = "course!unelective 1004";
  const std::string refusal = "not sent: the same is still waiting for its answer";
  auto& hub = DataManager::sharedManager();
  net::Reachability::shared().setOverride(net::NetworkStatus::WiFi);
  auto signIn = [&](const std::string& name) {
    std::optional<bool> ok;
    hub.doLogin(name, "demo1234", false, [&ok](bool done) { ok = done; });
    return app().loop().runUntil([&] { return ok.has_value(); }, 20.0) && *ok;
  };

  ASSERT_TRUE(signIn("zhangwei"));
  auto first = inFlight.start(key, refusal);
  ASSERT_TRUE(first);
  ASSERT_TRUE(signIn("zhangwei")) << "signed in again while signed in (the settings screen's silent sign-in)";
  EXPECT_TRUE(inFlight.isOut(key)) << "still the same sign-in";

  hub.signOut();
  EXPECT_FALSE(inFlight.isOut(key));
  ASSERT_TRUE(signIn("lina"));
  auto second = inFlight.start(key, refusal);
  ASSERT_TRUE(second) << "another member's action is not this member's";
  EXPECT_FALSE(inFlight.start(key, refusal));
  first->release();
  EXPECT_TRUE(inFlight.isOut(key)) << "the first member's release frees its own key only";

  hub.signOut();
  ASSERT_TRUE(signIn("zhangwei"));
  auto third = inFlight.start(key, refusal);
  EXPECT_TRUE(third) << "signed out and in again: a new sign-in, whatever the first one left out";
}

}  // namespace
