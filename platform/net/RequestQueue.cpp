/*
 * Runs HTTP requests through an HttpClient with at most maxConcurrent under way at once. Requests
 * wait in a deque and move to the running list in the order they were added. add() appends a
 * request and calls queuePump(), which starts waiting requests until the limit is reached.
 * queueDetach() removes a request from either list. Both lists share one mutex, and the client's
 * start() is called without it held.
 */
#include "platform/net/RequestQueue.h"

#include <algorithm>
#include <deque>
#include <mutex>

#include "platform/net/HttpClient.h"
#include "platform/net/HttpInternal.h"

namespace net {

// Kept in a shared_ptr so a request's link can refer to it weakly and notice when the queue is
// gone.
struct RequestQueue::Impl {
  mutable std::mutex mutex;
  int maxConcurrent = 1;
  HttpClient* client = nullptr;
  RequestQueue* owner = nullptr;
  std::vector<std::shared_ptr<HttpRequest>> running;
  std::deque<std::shared_ptr<HttpRequest>> waiting;
};

namespace internal {

void queueDetach(RequestQueue::Impl& queue, const HttpRequest* request) {
  std::lock_guard<std::mutex> lock(queue.mutex);
  // Matched by identity in both lists, since the request may be in either.
  std::erase_if(queue.running, [&](const auto& r) { return r.get() == request; });
  std::erase_if(queue.waiting, [&](const auto& r) { return r.get() == request; });
}

void queuePump(const std::shared_ptr<RequestQueue::Impl>& queue) {
  for (;;) {
    std::shared_ptr<HttpRequest> next;
    {
      std::lock_guard<std::mutex> lock(queue->mutex);
      // Stops when the running count reaches the limit or nothing waits.
      if (static_cast<int>(queue->running.size()) >= queue->maxConcurrent || queue->waiting.empty()) return;
      next = queue->waiting.front();
      queue->waiting.pop_front();
      queue->running.push_back(next);
    }
    // Started outside the lock, so a start that reaches back into the queue does not deadlock on
    // the mutex.
    queue->client->start(next);
  }
}

}  // namespace internal

RequestQueue::RequestQueue(int maxConcurrent, HttpClient* client) : impl_(std::make_shared<Impl>()) {
  // Limits below 1 become 1, e.g. 0 or -3 run one at a time.
  impl_->maxConcurrent = maxConcurrent < 1 ? 1 : maxConcurrent;
  impl_->client = client ? client : &HttpClient::shared();
  impl_->owner = this;
}

RequestQueue::~RequestQueue() { cancelAll(); }

void RequestQueue::add(const std::shared_ptr<HttpRequest>& request) {
  if (!request || request->isCancelled() || request->isDone() || request->isStarted()) return;
  auto& link = internal::RequestAccess::link(*request);
  // A link to a live queue, this one or another, makes add() ignore the request; a link left by a
  // destroyed queue is reused.
  if (link && !link->queue.expired()) return;
  if (!link) link = std::make_shared<HttpRequest::Link>();
  link->queue = impl_;
  link->queueOwner = this;
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->waiting.push_back(request);
  }
  internal::queuePump(impl_);
}

size_t RequestQueue::operationCount() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->running.size() + impl_->waiting.size();
}

std::vector<std::shared_ptr<HttpRequest>> RequestQueue::operations() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  std::vector<std::shared_ptr<HttpRequest>> all(impl_->running.begin(), impl_->running.end());
  all.insert(all.end(), impl_->waiting.begin(), impl_->waiting.end());
  return all;
}

size_t RequestQueue::cancelIf(const std::function<bool(const HttpRequest&)>& choose) {
  size_t cancelled = 0;
  // Last first: the waiting ones go before a running one would make room for them.
  auto all = operations();
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    const auto& r = *it;
    // A null `choose` cancels nothing, and requests that are already cancelled are not counted
    // again.
    if (choose && choose(*r) && !r->isCancelled()) {
      r->cancel();
      ++cancelled;
    }
  }
  return cancelled;
}

void RequestQueue::cancelAll() {
  // Waiting ones first, so cancelling a running one starts nothing.
  std::vector<std::shared_ptr<HttpRequest>> waiting, running;
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    waiting.assign(impl_->waiting.begin(), impl_->waiting.end());
    running = impl_->running;
  }
  for (auto& r : waiting) r->cancel();
  for (auto& r : running) r->cancel();
}

// Read without the lock because it is set only in the constructor.
int RequestQueue::maxConcurrent() const { return impl_->maxConcurrent; }

}  // namespace net
