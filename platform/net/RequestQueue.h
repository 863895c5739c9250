#pragma once
// A queue of HTTP requests that runs at most `maxConcurrent` of them at a
// time (one by default), in the order they were added.
//
//   net::RequestQueue queue;                 // running from creation
//   request->tag = 11;
//   request->userInfo["dl"] = job;
//   queue.add(request);                      // starts at once when idle
//   queue.operationCount();                  // waiting + running
//   queue.cancelIf([&](const net::HttpRequest& r) { return r.tag == 11; });
//
// Counting rules, relied on by callers that start further work from inside
// a callback:
// - A request counts from add() until its onFinished / onFailed starts: inside
//   its own callback it is no longer counted. The next waiting request starts
//   after that callback returns (or at once, when the callback added one to the
//   idle queue).
// - A cancelled request leaves the count at once and never calls back; the
//   next waiting one starts in its place.
//
// Threads: use a queue from the main thread. Destroying the queue cancels
// everything in it.

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "platform/net/HttpRequest.h"

namespace net {

class HttpClient;

class RequestQueue {
 public:
  // `client` nullptr: HttpClient::shared() of the current context.
  explicit RequestQueue(int maxConcurrent = 1, HttpClient* client = nullptr);
  ~RequestQueue();
  RequestQueue(const RequestQueue&) = delete;
  RequestQueue& operator=(const RequestQueue&) = delete;

  // Appends the request; it starts at once when fewer than maxConcurrent run.
  // A request already started, cancelled or in a queue is ignored.
  void add(const std::shared_ptr<HttpRequest>& request);

  // Requests waiting or running.
  size_t operationCount() const;
  // The same requests: running ones first, then waiting ones, each in the
  // order they were added.
  std::vector<std::shared_ptr<HttpRequest>> operations() const;

  // Cancels every request for which `choose` answers true; the number cancelled.
  size_t cancelIf(const std::function<bool(const HttpRequest&)>& choose);
  void cancelAll();

  int maxConcurrent() const;

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace net
