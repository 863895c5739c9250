/*
 * Exercises the notification centre's registration lifetimes and delivery rules through its public
 * calls. An observer registers either under an owner with addObserver, and is ended by the owner's
 * death or by removeObserver, or through observe, which returns a Token that ends the registration
 * when it is reset or destroyed. post delivers synchronously to the current observers of a name,
 * optionally filtered by sender. The tests fix how removals, additions and nested posts behave
 * during a delivery, how concurrent use from several threads behaves, and that defaultCenter is
 * the AppContext's centre.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/AppContext.h"
#include "platform/base/NotificationCenter.h"
#include "tests/support/TestApp.h"

namespace {

using base::Notification;
using base::NotificationCenter;

// The registration does not keep a shared_ptr owner alive. Resetting the last outside reference
// drops the count to 0 without any removeObserver call, and later posts skip the handler, so heard
// stays 1.
TEST(NotificationCenter, OwnerDeathEndsItsRegistration) {
  NotificationCenter center;
  int heard = 0;
  auto owner = std::make_shared<int>(1);
  center.addObserver(owner, "downloadFinished", [&](const Notification&) { ++heard; });
  center.post("downloadFinished");
  EXPECT_EQ(heard, 1);
  EXPECT_EQ(center.observerCount("downloadFinished"), 1u);

  owner.reset();
  EXPECT_EQ(center.observerCount("downloadFinished"), 0u);
  center.post("downloadFinished");
  EXPECT_EQ(heard, 1);

  // removeObserver on a live owner ends it too.
  auto other = std::make_shared<int>(2);
  center.addObserver(other, "downloadFinished", [&](const Notification&) { ++heard; });
  // removeObserver takes the raw pointer and matches the registration that was made with the
  // shared_ptr.
  center.removeObserver(other.get());
  center.post("downloadFinished");
  EXPECT_EQ(heard, 1);
  EXPECT_EQ(center.observerCount("downloadFinished"), 0u);
}

// The centre keeps the owner alive for as long as its handler runs. Inside the handler the test
// drops the only outside reference, yet destroyed still reads false there, and it turns true only
// once post has returned.
TEST(NotificationCenter, OwnerStaysAliveWhileItsHandlerRuns) {
  struct Screen {
    explicit Screen(bool* d) : destroyed(d) {}
    ~Screen() { *destroyed = true; }
    bool* destroyed;
  };
  NotificationCenter center;
  bool destroyed = false;
  // Starts true so that a handler that never ran also fails the first expectation.
  bool destroyedInsideHandler = true;
  auto screen = std::make_shared<Screen>(&destroyed);
  center.addObserver(screen, "checkVer", [&](const Notification&) {
    screen.reset();  // the last outside reference goes while the handler runs
    destroyedInsideHandler = destroyed;
  });
  center.post("checkVer");
  EXPECT_FALSE(destroyedInsideHandler);
  EXPECT_TRUE(destroyed);
}

// A removal made during a post takes effect for the rest of that same post. An observer added
// during a post is first reached by the next post. Here a's handler removes b and adds c, so only
// "a" is heard. Addresses of local ints serve as owners.
TEST(NotificationCenter, RemovalAndAdditionDuringAPost) {
  NotificationCenter center;
  std::vector<std::string> heard;
  int a = 0, b = 0, c = 0;
  center.addObserver(&a, "startDownload", [&](const Notification&) {
    heard.push_back("a");
    center.removeObserver(&b);  // b comes later in this post: it hears nothing
    center.addObserver(&c, "startDownload", [&](const Notification&) { heard.push_back("c"); });
  });
  center.addObserver(&b, "startDownload", [&](const Notification&) { heard.push_back("b"); });
  center.post("startDownload");
  EXPECT_EQ(heard, (std::vector<std::string>{"a"}));

  // The observer added during the post hears the next one.
  heard.clear();
  // With a gone and b already removed, only c remains, so the second post yields just "c".
  center.removeObserver(&a);
  center.post("startDownload");
  EXPECT_EQ(heard, (std::vector<std::string>{"c"}));

  // A token registration may end itself and a later one inside a handler.
  NotificationCenter::Token first, second;
  int firstHeard = 0, secondHeard = 0;
  // first's handler resets both tokens in the middle of the post. second is ordered after first,
  // so it never runs, and the second post finds nobody. The result is counts of 1 and 0 and an
  // observerCount of 0. The tokens are declared before observe so that the lambda can capture them
  // by reference.
  first = center.observe("loadUserCourse", [&](const Notification&) {
    ++firstHeard;
    first.reset();
    second.reset();
  });
  second = center.observe("loadUserCourse", [&](const Notification&) { ++secondHeard; });
  center.post("loadUserCourse");
  center.post("loadUserCourse");
  EXPECT_EQ(firstHeard, 1);
  EXPECT_EQ(secondHeard, 0);
  EXPECT_EQ(center.observerCount("loadUserCourse"), 0u);
}

// removeObserver with a name ends only that name's registration for the owner.
TEST(NotificationCenter, RemoveObserverByNameKeepsItsOtherNames) {
  NotificationCenter center;
  int observer = 0, isEnable3G = 0, startDownload = 0;
  center.addObserver(&observer, "isEnable3G", [&](const Notification&) { ++isEnable3G; });
  center.addObserver(&observer, "startDownload", [&](const Notification&) { ++startDownload; });
  center.removeObserver(&observer, "isEnable3G");
  center.post("isEnable3G");
  center.post("startDownload");
  EXPECT_EQ(isEnable3G, 0);
  EXPECT_EQ(startDownload, 1);
  // A null observer names nobody: token registrations survive it.
  auto token = center.observe("startDownload", [&](const Notification&) { ++startDownload; });
  // A null pointer matches no token registration. The next post reaches both the owner
  // registration on startDownload and the token, so the count goes from 1 to 3.
  center.removeObserver(nullptr);
  center.post("startDownload");
  EXPECT_EQ(startDownload, 3);
}

// A sender passed to observe limits delivery to posts from that exact sender. Without one, every
// post is heard, including a post with a null sender.
TEST(NotificationCenter, SenderFilter) {
  NotificationCenter center;
  int senderA = 0, senderB = 0;
  int fromA = 0, fromAny = 0;
  auto onlyA = center.observe("reachabilityChanged", [&](const Notification&) { ++fromA; }, &senderA);
  auto any = center.observe("reachabilityChanged", [&](const Notification&) { ++fromAny; });

  struct Case {
    const void* sender;
    int fromA;
    int fromAny;
  };
  // Cumulative expectations. Posts from A, B, null and A give fromA 1, 1, 1, 2 and fromAny 1, 2,
  // 3, 4.
  const Case cases[] = {{&senderA, 1, 1}, {&senderB, 1, 2}, {nullptr, 1, 3}, {&senderA, 2, 4}};
  for (const auto& c : cases) {
    center.post("reachabilityChanged", c.sender);
    EXPECT_EQ(fromA, c.fromA);
    EXPECT_EQ(fromAny, c.fromAny);
  }
}

// Delivery is synchronous and depth first. The inner post made in outer-1's handler reaches its
// observer before outer-2 runs. The Notification handed over carries the name that was posted.
TEST(NotificationCenter, NestedPostIsDeliveredBeforeTheOuterGoesOn) {
  NotificationCenter center;
  std::vector<std::string> order;
  auto outerFirst = center.observe("outer", [&](const Notification&) {
    order.push_back("outer-1");
    center.post("inner");
  });
  auto inner = center.observe("inner", [&](const Notification& n) { order.push_back("inner:" + n.name); });
  auto outerSecond = center.observe("outer", [&](const Notification&) { order.push_back("outer-2"); });
  center.post("outer");
  EXPECT_EQ(order, (std::vector<std::string>{"outer-1", "inner:inner", "outer-2"}));
}

// post(Notification) passes sender and userInfo through to the handler. The userInfo values are
// std::any, so the reader must any_cast to exactly the stored type, and at() throws if the key is
// absent.
TEST(NotificationCenter, CarriesObjectAndUserInfo) {
  NotificationCenter center;
  int sender = 0;
  std::string url;
  int64_t type = 0;
  const void* seen = nullptr;
  auto token = center.observe("playMedia", [&](const Notification& n) {
    seen = n.sender;
    url = std::any_cast<std::string>(n.userInfo.at("MediaURL"));
    type = std::any_cast<int64_t>(n.userInfo.at("MediaType"));
  });
  Notification n;
  n.name = "playMedia";
  n.sender = &sender;
  n.userInfo["MediaURL"] = std::string("http://127.0.0.1/a.mp4");
  // Stored as int64_t rather than int because any_cast<int64_t> throws on an int.
  n.userInfo["MediaType"] = int64_t{2};
  center.post(n);
  EXPECT_EQ(seen, &sender);
  EXPECT_EQ(url, "http://127.0.0.1/a.mp4");
  EXPECT_EQ(type, 2);
}

// A Token ends its registration when it is destroyed or reset. A moved-from token goes inactive
// while the moved-to one keeps the registration. A token may be reset after its centre has been
// destroyed.
TEST(NotificationCenter, TokensEndRegistrationsAndMayOutliveTheCentre) {
  int heard = 0;
  NotificationCenter::Token moved;
  {
    auto center = std::make_unique<NotificationCenter>();
    {
      auto token = center->observe("checkVer", [&](const Notification&) { ++heard; });
      EXPECT_TRUE(token.active());
      center->post("checkVer");
    }
    // The first token left its scope, so this post adds nothing and heard stays 1.
    center->post("checkVer");
    EXPECT_EQ(heard, 1);

    auto token = center->observe("checkVer", [&](const Notification&) { ++heard; });
    // After the move only moved holds the registration. The observerCount of 1 shows the move
    // neither duplicated nor ended it.
    moved = std::move(token);
    EXPECT_FALSE(token.active());
    center->post("checkVer");
    EXPECT_EQ(heard, 2);
    EXPECT_EQ(center->observerCount("checkVer"), 1u);
  }
  // The centre is gone; resetting its token must not touch it.
  moved.reset();
  EXPECT_FALSE(moved.active());

  // A stale token does not end a registration of a newer centre that may
  // sit at the same address.
  NotificationCenter::Token stale;
  {
    // old's storage is freed before fresh is built, so both may share an address. Resetting stale
    // must leave fresh's registration in place, so the post still raises heard from 2 to 3.
    NotificationCenter old;
    stale = old.observe("x", [](const Notification&) {});
  }
  NotificationCenter fresh;
  auto live = fresh.observe("x", [&](const Notification&) { ++heard; });
  stale.reset();
  fresh.post("x");
  EXPECT_EQ(heard, 3);
}

// Four threads add and remove owner registrations on their own names while posting both "tick" and
// their own name. Only the token observes "tick", so heard reaches 4 * 500 = 2000. Afterwards
// every per-thread name has a count of 0. Odd iterations remove the owner explicitly, and even
// ones drop it when the shared_ptr leaves scope at the end of the iteration.
TEST(NotificationCenter, ConcurrentPostsAndRegistrations) {
  NotificationCenter center;
  std::atomic<int> heard{0};
  auto token = center.observe("tick", [&](const Notification&) { ++heard; });
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 500; ++i) {
        auto owner = std::make_shared<int>(i);
        center.addObserver(owner, "tick" + std::to_string(t), [](const Notification&) {});
        center.post("tick");
        center.post("tick" + std::to_string(t));
        if (i % 2) center.removeObserver(owner.get());
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(heard.load(), 4 * 500);
  for (int t = 0; t < 4; ++t) EXPECT_EQ(center.observerCount("tick" + std::to_string(t)), 0u);
}

// While ctx exists, defaultCenter returns the same object as ctx.notifications(). The context is
// built from a temporary home, a virtual clock and default settings.
TEST(NotificationCenter, DefaultCenterIsTheContexts) {
  testsupport::TempDir home;
  base::AppContext::Options o;
  o.home = home.path();
  o.virtualClock = true;
  o.settings = base::Settings();
  base::AppContext ctx(std::move(o));
  EXPECT_EQ(&NotificationCenter::defaultCenter(), &ctx.notifications());
}

}  // namespace
