// The registry of actions in flight: a key is held from the start of its
// action until the action's hold is released or gone (a request's callbacks
// dropped unrun), whichever thread lets it go; a start refused meanwhile
// tells the touch that asked.

#include <gtest/gtest.h>

#include <thread>

#include <nlohmann/json.hpp>

#include "core/model/Login.h"
#include "core/net/DataManager.h"
#include "core/util/InFlight.h"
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

// A member who signed out with an action out never refuses the next
// member's same action; the first member's hold still lets its own key go.
TEST_F(InFlightTest, AKeyBelongsToTheMemberSignedInWhenItsActionStarted) {
  auto& inFlight = InFlight::shared();
  const std::string refusal = "not sent: the same is still waiting for its answer";
  auto& hub = DataManager::sharedManager();
  hub.login = Login::initWithDictionary(nlohmann::json{{"id", 10001}, {"status", 1}});
  auto first = inFlight.start("course!unelective 1004", refusal);
  ASSERT_TRUE(first);

  hub.login = Login::initWithDictionary(nlohmann::json{{"id", 10002}, {"status", 1}});
  EXPECT_FALSE(inFlight.isOut("course!unelective 1004"));
  auto second = inFlight.start("course!unelective 1004", refusal);
  ASSERT_TRUE(second) << "another member's action is not this member's";
  EXPECT_FALSE(inFlight.start("course!unelective 1004", refusal));

  first->release();
  EXPECT_TRUE(inFlight.isOut("course!unelective 1004")) << "the first member's release frees its own key only";
  hub.login = Login::initWithDictionary(nlohmann::json{{"id", 10001}, {"status", 1}});
  EXPECT_FALSE(inFlight.isOut("course!unelective 1004"));
  hub.login = nullptr;
  EXPECT_FALSE(inFlight.isOut("course!unelective 1004"));
}

}  // namespace
