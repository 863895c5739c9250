// The registry of actions in flight: a key is held from the start of its
// action until the action's hold is released or gone (a request's callbacks
// dropped unrun), whichever thread lets it go; a start refused meanwhile
// tells the touch that asked.

#include <gtest/gtest.h>

#include <thread>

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

}  // namespace
