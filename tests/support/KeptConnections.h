#pragma once
// Connections to the sample server kept alive in the HTTP client, as in a
// client that has been talking to the server for a while: the next requests
// go on one of them rather than on a new connection.
//
//   testsupport::keepConnectionsAlive(app());
//   // the next request reuses a connection the server may close under it

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>

#include "SampleServer.h"
#include "platform/net/HttpClient.h"
#include "platform/net/HttpRequest.h"
#include "tests/support/TestApp.h"

namespace testsupport {

// Leaves `count` connections open, each kept alive after one answer. Fails
// the test when they did not come to rest.
inline void keepConnectionsAlive(TestApp& app, int count = 6) {
  // Each answer is held until every request is in, so that none finds a
  // connection free to reuse and each opens one of its own.
  const std::string route = "keep_alive";
  std::promise<void> allIn;
  app.server().handle(route, [](const sample::RecordedRequest&) { return sample::textResponse("1"); });
  app.server().setControl(route, sample::Control{.heldUntil = allIn.get_future().share()});
  const size_t before = app.server().requestsFor(route).size();
  auto ended = std::make_shared<int>(0);
  for (int i = 0; i < count; ++i) {
    auto request = std::make_shared<net::HttpRequest>(app.baseUrl() + "/device/" + route + ".do");
    request->onFinished = [ended](net::HttpRequest&) { ++*ended; };
    request->onFailed = [ended](net::HttpRequest& r) {
      ++*ended;
      ADD_FAILURE() << "a connection to keep was not made: " << r.response.error.describe();
    };
    net::HttpClient::shared().start(request);
  }
  const bool arrived = app.loop().runUntil(
      [&] { return app.server().requestsFor(route).size() >= before + static_cast<size_t>(count); }, kRestLimit);
  allIn.set_value();
  EXPECT_TRUE(arrived) << "the requests that open the connections did not all arrive";
  EXPECT_TRUE(app.loop().runUntil([&] { return *ended == count; }, kRestLimit)) << "their answers did not come";
  app.server().setControl(route, sample::Control{});
}

}  // namespace testsupport
