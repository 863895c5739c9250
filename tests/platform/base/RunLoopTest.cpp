/*
 * Drives a TestApp's run loop, mostly on a virtual clock where runFor moves time forward and runs
 * work as it falls due. It checks the order of delayed work, cancelling by id, ScheduledTasks,
 * repeating, suspended and unretained Timers, and runUntil, which waits in wall time for other
 * threads without moving virtual time. It also covers the dispatch helpers and SerialQueue
 * ordering and exclusion.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/AppContext.h"
#include "platform/base/Dispatch.h"
#include "platform/base/RunLoop.h"
#include "tests/support/TestApp.h"

using base::RunLoop;
using base::Timer;

namespace {

class RunLoopTest : public ::testing::Test {
 protected:
  // The second option is true here and false in RealClockLoop, where real time must pass. With it
  // set, now() moves only as the loop is run, which the exact clock checks below rely on.
  testsupport::TestApp app{testsupport::TestApp::Options{false, true}};
  RunLoop& loop() { return app.loop(); }
};

// Work runs by due time, and work due at the same time runs in posting order. post() runs at the
// next turn. runFor(0.1) runs only "now". runFor(0.4) reaches 0.5, running a and d at 0.2, then b,
// c and e at 0.5, with e last because it was posted last.
TEST_F(RunLoopTest, DelayedWorkRunsInDueOrderAndFifoAtEqualTimes) {
  std::vector<std::string> order;
  double start = loop().now();
  loop().postAfter(0.5, [&] { order.push_back("b@0.5"); });
  loop().postAfter(0.2, [&] { order.push_back("a@0.2"); });
  loop().postAfter(0.5, [&] { order.push_back("c@0.5"); });
  loop().post([&] { order.push_back("now"); });
  loop().postAfter(0.2, [&] {
    order.push_back("d@0.2");
    // Posted while running at 0.2: due at 0.2 + 0.3 = 0.5, after b and c.
    loop().postAfter(0.3, [&] { order.push_back("e@0.5"); });
  });

  loop().runFor(0.1);
  EXPECT_EQ(order, (std::vector<std::string>{"now"}));
  loop().runFor(0.4);
  EXPECT_EQ(order, (std::vector<std::string>{"now", "a@0.2", "d@0.2", "b@0.5", "c@0.5", "e@0.5"}));
  EXPECT_DOUBLE_EQ(loop().now(), start + 0.5);
}

// runFor sets the clock to each item's due time before running it, then moves on to the end of the
// whole span.
TEST_F(RunLoopTest, WorkSeesTheClockAtItsDueTime) {
  double start = loop().now();
  double seen = 0;
  loop().postAfter(1.25, [&] { seen = loop().now(); });
  loop().runFor(10);
  EXPECT_DOUBLE_EQ(seen, start + 1.25);
  EXPECT_DOUBLE_EQ(loop().now(), start + 10);
}

TEST_F(RunLoopTest, CancelledWorkNeverRuns) {
  bool ran = false;
  auto id = loop().postAfter(0.1, [&] { ran = true; });
  // cancel returns true only for an id that is still pending, so a second cancel returns false.
  EXPECT_TRUE(loop().cancel(id));
  EXPECT_FALSE(loop().cancel(id));
  loop().runFor(1);
  EXPECT_FALSE(ran);
}

// ScheduledTasks cancels its pending work on cancelAll or destruction. "stopped", due at 0.5, is
// cancelled, and "gone" dies with its owner. "again" runs because cancelAll leaves the object
// usable.
TEST_F(RunLoopTest, AnOwnersScheduledWorkIsCancelledWhenItStopsOrGoes) {
  std::vector<std::string> ran;
  base::ScheduledTasks kept;
  kept.after(0.1, [&] { ran.push_back("ran"); });
  kept.after(0.5, [&] { ran.push_back("stopped"); });
  loop().runFor(0.2);
  kept.cancelAll();
  {
    base::ScheduledTasks gone;
    gone.after(0.1, [&] { ran.push_back("gone"); });
  }
  kept.after(0.1, [&] { ran.push_back("again"); });  // usable after stopping
  loop().runFor(1);
  EXPECT_EQ(ran, (std::vector<std::string>{"ran", "again"}));
}

// A 1.0 s repeating timer does not fire by 0.99 and fires exactly at 1.0. It fires again at 2 and
// 3, where the handler invalidates it, so runFor(10) adds nothing more.
TEST_F(RunLoopTest, RepeatingTimerFiresEachIntervalUntilInvalidated) {
  int fired = 0;
  auto t = Timer::scheduled(loop(), 1.0, true, [&](Timer& timer) {
    if (++fired == 3) timer.invalidate();
  });
  loop().runFor(0.99);
  EXPECT_EQ(fired, 0);
  loop().runFor(0.01);
  EXPECT_EQ(fired, 1);
  loop().runFor(10);
  EXPECT_EQ(fired, 3);
  EXPECT_FALSE(t->isValid());
}

TEST_F(RunLoopTest, TimerFireDateSuspendsAndResumes) {
  int fired = 0;
  auto t = Timer::scheduled(loop(), 1.0, true, [&](Timer&) { ++fired; });
  // distantFuture suspends the timer without invalidating it.
  t->setFireDate(Timer::distantFuture());
  loop().runFor(100);
  EXPECT_EQ(fired, 0);
  EXPECT_TRUE(t->isValid());

  // A date in the past fires at the next turn, then every interval again.
  t->setFireDate(loop().now() - 5);
  loop().drain();
  EXPECT_EQ(fired, 1);
  loop().runFor(2);
  EXPECT_EQ(fired, 3);
  t->invalidate();
  loop().runFor(5);
  EXPECT_EQ(fired, 3);
}

TEST_F(RunLoopTest, OneShotTimerKeptAliveByTheLoopFiresOnce) {
  int fired = 0;
  // The returned timer is discarded, yet the loop holds it until its single fire.
  Timer::scheduled(loop(), 0.5, false, [&](Timer&) { ++fired; });  // nobody keeps it
  loop().runFor(3);
  EXPECT_EQ(fired, 1);
}

// runUntil keeps running posted work and checks the predicate, waiting on the wall clock for up to
// 5 s. The worker's post, about 50 ms later, sets delivered. The item due at virtual 0.5 stays
// unrun and now() is unchanged.
TEST_F(RunLoopTest, RunUntilWaitsForOtherThreadsWithoutMovingVirtualTime) {
  double start = loop().now();
  std::atomic<bool> answered{false};
  bool delivered = false;
  std::thread worker([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    loop().post([&] { delivered = true; });
    answered = true;
  });
  bool delayedRan = false;
  loop().postAfter(0.5, [&] { delayedRan = true; });
  EXPECT_TRUE(loop().runUntil([&] { return delivered; }, 5.0));
  worker.join();
  EXPECT_FALSE(delayedRan);
  EXPECT_DOUBLE_EQ(loop().now(), start);
}

TEST_F(RunLoopTest, RunUntilGivesUpAfterItsWallTimeout) {
  // A predicate that never holds makes runUntil return false after about 0.05 s of real time.
  EXPECT_FALSE(loop().runUntil([] { return false; }, 0.05));
}

// main() posts to the current loop and after() uses its clock, so 1 comes before 2, and
// runFor(0.1) reaches the 0.1 due time. The test thread counts as the main thread.
TEST_F(RunLoopTest, DispatchMainAndAfterUseTheCurrentLoop) {
  std::vector<int> order;
  dispatch::after(0.1, [&] { order.push_back(2); });
  dispatch::main([&] { order.push_back(1); });
  loop().runFor(0.1);
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_TRUE(dispatch::isMainThread());
}

// global() runs the work on another thread. main() called there posts back to this loop, and
// runUntil waits for that post.
TEST_F(RunLoopTest, GlobalWorkPostsBackToTheMainLoop) {
  std::atomic<bool> onWorker{false};
  bool back = false;
  dispatch::global([&] {
    onWorker = !dispatch::isMainThread();
    dispatch::main([&] { back = true; });
  });
  ASSERT_TRUE(loop().runUntil([&] { return back; }, 5));
  EXPECT_TRUE(onWorker);
}

TEST(RealClockLoop, RunForWaitsRealTime) {
  testsupport::TestApp app{testsupport::TestApp::Options{false, false}};
  bool ran = false;
  app.loop().postAfter(0.02, [&] { ran = true; });
  app.loop().runFor(0.05);
  EXPECT_TRUE(ran);
}

// async units run in order before a later sync. A sync issued from inside the queue returns false
// without running its unit. isCurrent is true only inside a unit.
TEST(SerialQueue, RunsUnitsInOrderAndRefusesNestedSync) {
  dispatch::SerialQueue queue("test.db");
  std::vector<int> order;
  for (int i = 0; i < 5; ++i) queue.async([&order, i] { order.push_back(i); });
  bool nestedResult = true;
  bool nestedRan = false;
  EXPECT_TRUE(queue.sync([&] {
    EXPECT_TRUE(queue.isCurrent());
    nestedResult = queue.sync([&] { nestedRan = true; });
    order.push_back(99);
  }));
  EXPECT_FALSE(nestedResult);
  EXPECT_FALSE(nestedRan);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 99}));
  EXPECT_FALSE(queue.isCurrent());
}

// Eight threads each make 200 sync calls, 1600 units in all. inside would exceed 1 if two units
// ever overlapped.
TEST(SerialQueue, SyncFromManyThreadsRunsEachUnitAlone) {
  dispatch::SerialQueue queue("test.counter");
  int counter = 0;
  int inside = 0;
  bool overlapped = false;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i)
        queue.sync([&] {
          if (++inside != 1) overlapped = true;
          ++counter;
          --inside;
        });
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 1600);
  EXPECT_FALSE(overlapped);
}

}  // namespace
