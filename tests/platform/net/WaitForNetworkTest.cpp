// The tests' wait for the network (testsupport::waitForRest): it returns once
// what the test set going has answered, however slow the answers, with the
// clock standing; it never waits for transfers that run on by design; and it
// fails, saying so, when the work does not come to rest in time.

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "SampleServer.h"
#include "platform/base/Dispatch.h"
#include "platform/base/RunLoop.h"
#include "platform/net/HttpClient.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/ImageCache.h"
#include "platform/net/RequestQueue.h"
#include "tests/support/HeldAnswer.h"
#include "tests/support/TestApp.h"

namespace {

using net::HttpClient;
using net::HttpRequest;

class WaitForNetworkTest : public testsupport::TestAppTest {
 protected:
  void SetUp() override {
    TestAppTest::SetUp();
    // Slower than a fixed pause of a few tenths of a second would allow for.
    app().server().setControl("slow", {.delaySeconds = 0.3});
    held_.emplace(app().server(), "held");
  }
  void TearDown() override {
    held_.reset();
    TestAppTest::TearDown();
  }
  std::string url(const std::string& action, int n) {
    return app().baseUrl() + "/device/" + action + ".do?n=" + std::to_string(n);
  }
  // A request of the action; `then` runs when it ends, however it ends.
  std::shared_ptr<HttpRequest> request(const std::string& action, int n, std::function<void()> then = {}) {
    auto r = std::make_shared<HttpRequest>(url(action, n));
    r->onFinished = [then](HttpRequest&) {
      if (then) then();
    };
    r->onFailed = r->onFinished;
    return r;
  }

 private:
  std::optional<testsupport::HeldAnswer> held_;
};

TEST_F(WaitForNetworkTest, WaitsForAChainOfSlowAnswersAndWhatTheyPostedForNow) {
  const double start = app().loop().now();
  std::vector<std::string> log;
  dispatch::SerialQueue serial("test.serial");
  // A slow answer starts another; its answer hands work to the pool, which
  // hands a slow step to a serial queue, which posts the last step back to
  // the main loop.
  HttpClient::shared().start(request("slow", 1, [&] {
    log.push_back("first answer");
    HttpClient::shared().start(request("slow", 2, [&] {
      log.push_back("second answer");
      dispatch::global([&] {
        serial.async([&] {
          std::this_thread::sleep_for(std::chrono::milliseconds(300));
          dispatch::main([&] { log.push_back("posted back"); });
        });
      });
    }));
  }));
  EXPECT_TRUE(waitForNetwork());
  EXPECT_EQ(log, (std::vector<std::string>{"first answer", "second answer", "posted back"}));
  EXPECT_EQ(app().loop().now(), start) << "the clock stands";
}

TEST_F(WaitForNetworkTest, TransfersThatRunOnByDesignAreNotWaitedFor) {
  // Answers held until the test ends: a queued download, a picture, a poll
  // of a repeating timer, and a request of a step due later, none answered.
  net::RequestQueue downloads;
  downloads.add(request("held", 1));
  net::ImageCache::shared().load(url("held", 2), [](const net::ImageCache::Result&) {});
  auto poll = base::Timer::scheduled(app().loop(), 0.5, true,
                                     [&](base::Timer&) { HttpClient::shared().start(request("held", 3)); });
  dispatch::after(5.0, [&] { HttpClient::shared().start(request("held", 4)); });
  ASSERT_TRUE(app().loop().runUntil([&] { return app().server().requestsFor("held").size() == 2; }, 20.0));
  EXPECT_TRUE(testsupport::waitForRest(app().loop(), 5.0));
  EXPECT_EQ(net::HttpClient::shared().activeTransfers(), 2u) << "both still on their way";
  poll->invalidate();
}

TEST_F(WaitForNetworkTest, WaitForTransfersReturnsWhenEveryTransferEndedTheAnswersWaitingOnTheLoop) {
  int answered = 0;
  for (int n = 1; n <= 2; ++n) HttpClient::shared().start(request("slow", n, [&] { ++answered; }));
  ASSERT_TRUE(HttpClient::shared().waitForTransfers(testsupport::kRestLimit));
  EXPECT_EQ(HttpClient::shared().activeTransfers(), 0u);
  EXPECT_EQ(answered, 0) << "an answer ran without the loop";
  app().loop().drain();
  EXPECT_EQ(answered, 2) << "an answer was not on the loop";
  // One that does not end: the wait runs out.
  HttpClient::shared().start(request("held", 3));
  EXPECT_FALSE(HttpClient::shared().waitForTransfers(0.3));
}

base::RunLoop* gLoop = nullptr;

TEST_F(WaitForNetworkTest, WorkThatDoesNotComeToRestFailsTheTestAndSaysSo) {
  HttpClient::shared().start(request("held", 1));
  gLoop = &app().loop();
  EXPECT_NONFATAL_FAILURE(testsupport::waitForRest(*gLoop, 0.3),
                          "the work under way (a request in flight, or a unit on the pool or a serial queue) has "
                          "not come to rest after 0.3 s");
}

}  // namespace
