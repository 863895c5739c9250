#pragma once
// Private to platform/net: how requests, the client engine and queues refer
// to each other. Not for use outside this folder.

#include <cstdint>
#include <memory>

#include "platform/base/Origin.h"
#include "platform/net/HttpClient.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/RequestQueue.h"

namespace net {

struct HttpRequest::Link {
  std::weak_ptr<HttpClient::Engine> engine;
  uint64_t transferId = 0;
  std::weak_ptr<RequestQueue::Impl> queue;
  RequestQueue* queueOwner = nullptr;
  // Whose request it is: its callbacks run under that origin, and until
  // they have run (or it is cancelled) it counts as that origin's work.
  base::Origin origin = nullptr;
  std::shared_ptr<base::OriginWork> underWay;
};

namespace internal {

struct RequestAccess {
  static std::shared_ptr<HttpRequest::Link>& link(HttpRequest& request) { return request.link_; }
  static void markDone(HttpRequest& request) {
    request.done_ = true;
    request.started_ = false;
  }
};

// Engine side: stop a transfer (network thread does the work; no delivery).
void cancelTransfer(const std::shared_ptr<HttpClient::Engine>& engine, uint64_t transferId);

// Queue side (main thread).
// The request ended (about to call back): it leaves the queue's count.
void queueDetach(RequestQueue::Impl& queue, const HttpRequest* request);
// Start waiting requests while there is room.
void queuePump(const std::shared_ptr<RequestQueue::Impl>& queue);

}  // namespace internal
}  // namespace net
