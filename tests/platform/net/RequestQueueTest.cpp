// Request queues: one request at a time in order, the count as callers see
// it from inside callbacks, and cancelling (no callback ever, even one
// already posted to the main loop).

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include "SampleServer.h"
#include "platform/base/RunLoop.h"
#include "platform/net/HttpClient.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/RequestQueue.h"
#include "tests/support/TestApp.h"

namespace {

using net::HttpClient;
using net::HttpRequest;
using net::RequestQueue;

// Fixture whose "job" handler on the sample server tracks how many job requests it is serving at
// once, so tests can tell whether a queue ever let two overlap.
class RequestQueueTest : public testsupport::TestAppTest {
 protected:
  void SetUp() override {
    TestAppTest::SetUp();
    app().server().handle("job", [this](const sample::RecordedRequest& r) {
      // inFlight_ is raised before the pause and lowered after it, so two overlapping jobs would
      // both be counted at the same time.
      int now = ++inFlight_;
      int seen = maxInFlight_.load();
      // Raises maxInFlight_ to now unless another thread already stored a higher value; a failed
      // exchange reloads seen, and the loop retries only while now is still higher.
      while (now > seen && !maxInFlight_.compare_exchange_weak(seen, now)) {
      }
      // The 20 ms pause keeps each job open long enough that a second request, if one were sent in
      // parallel, would arrive while the first is still counted.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      --inFlight_;
      // The answer body is the request's n, so a callback can match the body against the tag.
      return sample::textResponse(r.param("n"));
    });
  }

  // Builds a request for job n, carrying n both as its tag and as the user info string "job n", so
  // callbacks and cancel filters can tell the requests apart.
  std::shared_ptr<HttpRequest> job(int n) {
    auto r = std::make_shared<HttpRequest>(app().baseUrl() + "/device/job.do?n=" + std::to_string(n));
    r->tag = n;
    r->userInfo["dl"] = std::string("job ") + std::to_string(n);
    return r;
  }

  std::atomic<int> inFlight_{0};
  std::atomic<int> maxInFlight_{0};
};

TEST_F(RequestQueueTest, RunsOneRequestAtATimeInOrder) {
  RequestQueue queue;
  std::vector<std::string> order;
  for (int n = 1; n <= 4; ++n) {
    auto r = job(n);
    r->onFinished = [&](HttpRequest& x) {
      order.push_back(x.response.body + ":" + std::to_string(x.tag) + ":" +
                      std::any_cast<std::string>(x.userInfo.at("dl")));
    };
    queue.add(r);
  }
  // All four are counted right after adding, the running first one included.
  EXPECT_EQ(queue.operationCount(), 4u);
  auto ops = queue.operations();
  ASSERT_EQ(ops.size(), 4u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(ops[i]->tag, i + 1);
  // The first request starts as soon as it is added, while the others wait, each already tied to
  // this queue.
  EXPECT_TRUE(ops[0]->isStarted());
  EXPECT_FALSE(ops[1]->isStarted());
  EXPECT_EQ(ops[1]->queue(), &queue);

  ASSERT_TRUE(app().loop().runUntil([&] { return order.size() == 4; }, 10));
  // Each entry is body, tag and user info, so a request that finished out of order or with
  // another's answer would show up here.
  EXPECT_EQ(order, (std::vector<std::string>{"1:1:job 1", "2:2:job 2", "3:3:job 3", "4:4:job 4"}));
  // A peak of 1 proves the server never saw two jobs at once.
  EXPECT_EQ(maxInFlight_.load(), 1);
  EXPECT_EQ(queue.operationCount(), 0u);
}

TEST_F(RequestQueueTest, ARequestIsOutOfTheCountInsideItsOwnCallback) {
  RequestQueue queue;
  std::vector<size_t> countsSeen;
  std::shared_ptr<HttpRequest> followUp;
  bool followUpDone = false;

  auto first = job(1);
  auto second = job(2);
  first->onFinished = [&](HttpRequest&) {
    countsSeen.push_back(queue.operationCount());  // only the waiting second one
  };
  // Port 1 refuses the connection, so the second request ends through onFailed instead of
  // onFinished.
  second->url = "http://127.0.0.1:1/refused";
  second->onFailed = [&](HttpRequest&) {
    countsSeen.push_back(queue.operationCount());  // nothing left
    // Work started from inside the callback runs at once on the idle queue.
    followUp = job(3);
    followUp->onFinished = [&](HttpRequest&) { followUpDone = true; };
    queue.add(followUp);
    countsSeen.push_back(queue.operationCount());
    EXPECT_TRUE(followUp->isStarted());
  };
  queue.add(first);
  queue.add(second);
  ASSERT_TRUE(app().loop().runUntil([&] { return followUpDone; }, 10));
  // 1 while the first calls back with the second still waiting, 0 inside the second's own
  // callback, and 1 once the follow-up has been added.
  EXPECT_EQ(countsSeen, (std::vector<size_t>{1, 0, 1}));
  EXPECT_EQ(queue.operationCount(), 0u);
}

TEST_F(RequestQueueTest, CancelledRequestsLeaveTheCountAtOnceAndNeverCallBack) {
  RequestQueue queue;
  int callbacks = 0;
  std::vector<int> finished;
  std::set<int> progressOf;
  std::vector<std::shared_ptr<HttpRequest>> jobs;
  for (int n = 1; n <= 4; ++n) {
    auto r = job(n);
    r->onFinished = [&, n](HttpRequest&) {
      ++callbacks;
      finished.push_back(n);
    };
    r->onFailed = [&](HttpRequest&) { ++callbacks; };
    r->onDownloadProgress = [&, n](const net::TransferProgress&) { progressOf.insert(n); };
    jobs.push_back(r);
    queue.add(r);
  }
  // A waiting one and the running one, chosen by their user info.
  size_t n = queue.cancelIf([](const HttpRequest& r) {
    auto s = std::any_cast<std::string>(r.userInfo.at("dl"));
    // Job 1 is the one running and job 3 is waiting.
    return s == "job 1" || s == "job 3";
  });
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(queue.operationCount(), 2u);
  EXPECT_TRUE(jobs[0]->isCancelled());
  // Cancelling the running job 1 lets job 2 start at once.
  EXPECT_TRUE(jobs[1]->isStarted());  // the next one took the freed place
  ASSERT_TRUE(app().loop().runUntil([&] { return finished.size() == 2; }, 10));
  EXPECT_EQ(finished, (std::vector<int>{2, 4}));
  // Draining runs anything still posted to the loop, so a late callback from a cancelled job would
  // be counted below.
  app().loop().drain();
  EXPECT_EQ(callbacks, 2);
  // No progress was reported for the cancelled jobs 1 and 3.
  EXPECT_EQ(progressOf, (std::set<int>{2, 4}));
}

TEST_F(RequestQueueTest, ACallbackAlreadyPostedIsDroppedByCancel) {
  RequestQueue queue;
  bool called = false;
  auto r = job(1);
  r->onFinished = [&](HttpRequest&) { called = true; };
  queue.add(r);
  // Wait, without running the loop, until the answer is in and its callback
  // sits on the main loop.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Sleeps instead of running the loop, until no transfer is active and at least one task is
  // pending on the loop, or ten seconds pass.
  while ((HttpClient::shared().activeTransfers() > 0 || app().loop().pendingCount() == 0) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_GT(app().loop().pendingCount(), 0u);
  EXPECT_EQ(queue.operationCount(), 1u);  // still counted until it calls back
  // The answer has already arrived, but cancelling still drops its posted callback.
  r->cancel();
  EXPECT_EQ(queue.operationCount(), 0u);
  app().loop().drain();
  EXPECT_FALSE(called);
  // The request is not marked done, because its finishing step never ran.
  EXPECT_FALSE(r->isDone());
}

TEST_F(RequestQueueTest, DestroyingTheQueueCancelsItsRequests) {
  bool called = false;
  std::shared_ptr<HttpRequest> a = job(1), b = job(2);
  {
    RequestQueue queue;
    for (auto& r : {a, b}) {
      r->onFinished = [&](HttpRequest&) { called = true; };
      queue.add(r);
    }
  }
  // Leaving the scope destroyed the queue, which cancelled both the running and the waiting
  // request.
  EXPECT_TRUE(a->isCancelled());
  EXPECT_TRUE(b->isCancelled());
  // Waits until no transfer is active, so an answer that still came in could reach the drain
  // below.
  EXPECT_TRUE(app().loop().runUntil([&] { return HttpClient::shared().activeTransfers() == 0; }, 20));
  app().loop().drain();
  EXPECT_FALSE(called);
}

}  // namespace
