/*
 * Sends work to the main run loop (at once or after a delay), to the app context's background
 * pool, or to a SerialQueue's own thread. ThreadPool and SerialQueue work the same way: a mutex
 * guards a deque, a condition variable is notified for each submission, and workers drain the
 * queue until stop_ is set and it is empty. Because of that, destruction runs any queued work
 * before joining. ThreadPool counts running units in busy_ so waitIdle can return when nothing is
 * queued or running.
 */
#include "platform/base/Dispatch.h"

#include <memory>

#include "platform/base/AppContext.h"
#include "platform/base/Log.h"
#include "platform/base/Origin.h"
#include "platform/base/RunLoop.h"

namespace dispatch {

using base::carryingOrigin;

void main(Work work) {
  base::RunLoop::main().post(carryingOrigin(std::move(work), true, base::OriginWork::MainLoop));
}

void after(double seconds, Work work) {
  base::RunLoop::main().postAfter(seconds, base::carryingOriginAfter(seconds, std::move(work)));
}

void global(Work work) {
  base::AppContext::current().pool().submit(carryingOrigin(std::move(work), true, base::OriginWork::Elsewhere));
}

bool isMainThread() {
  auto* loop = base::RunLoop::mainIfAny();
  // When mainIfAny gives null, as before any main loop exists, the answer is false.
  return loop && loop->isLoopThread();
}

// --- ThreadPool ---------------------------------------------------------------

ThreadPool::ThreadPool(unsigned threads) {
  // A count of zero becomes one, so submitted work always has a thread to run it.
  if (threads == 0) threads = 1;
  for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { worker(); });
}

ThreadPool::~ThreadPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // stop_ is set under the mutex, so a worker between its predicate check and its wait cannot
    // miss the notify.
    stop_ = true;
  }
  cv_.notify_all();
  for (auto& t : threads_) t.join();
}

void ThreadPool::submit(Work work) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(work));
  }
  cv_.notify_one();
}

void ThreadPool::waitIdle() {
  std::unique_lock<std::mutex> lock(mutex_);
  idle_.wait(lock, [this] { return queue_.empty() && busy_ == 0; });
}

void ThreadPool::worker() {
  for (;;) {
    Work work;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      cv_.wait(lock, [this] { return stop_ || !queue_.empty(); });
      // Work still queued at stop is run first; a worker returns only once stop_ is set and the
      // queue is empty.
      if (queue_.empty()) return;  // stopping with nothing left
      work = std::move(queue_.front());
      queue_.pop_front();
      // busy_ rises before the lock is released, so waitIdle never sees an empty queue while this
      // unit goes uncounted.
      ++busy_;
    }
    try {
      if (work) work();
    } catch (const std::exception& e) {
      base::log::format("background work failed: %s", e.what());
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      --busy_;
      // idle_ is notified only when the last running unit ends with nothing queued.
      if (queue_.empty() && busy_ == 0) idle_.notify_all();
    }
  }
}

// --- SerialQueue ------------------------------------------------------------

namespace {
// Set by each SerialQueue thread when its worker starts; on every other thread it stays null, so
// isCurrent answers false there.
thread_local const SerialQueue* tCurrentQueue = nullptr;
}

SerialQueue::SerialQueue(std::string label) : label_(std::move(label)) {
  thread_ = std::thread([this] { worker(); });
}

SerialQueue::~SerialQueue() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  cv_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void SerialQueue::async(Work work) {
  work = carryingOrigin(std::move(work), true, base::OriginWork::Elsewhere);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(work));
  }
  cv_.notify_one();
}

bool SerialQueue::sync(const Work& work) {
  if (isCurrent()) {
    base::log::format("%s: a unit submitted from inside a running unit of the same queue was refused",
                      label_.c_str());
    return false;
  }
  // These live on the caller's stack, which stays blocked until done is set, so the unit's
  // reference captures stay valid.
  std::mutex doneMutex;
  std::condition_variable doneCv;
  bool done = false;
  async([&] {
    // A std::exception is caught here so done is still set and the waiting caller wakes.
    try {
      if (work) work();
    } catch (const std::exception& e) {
      base::log::format("%s: unit failed: %s", label_.c_str(), e.what());
    }
    std::lock_guard<std::mutex> lock(doneMutex);
    done = true;
    doneCv.notify_all();
  });
  std::unique_lock<std::mutex> lock(doneMutex);
  doneCv.wait(lock, [&] { return done; });
  return true;
}

bool SerialQueue::isCurrent() const { return tCurrentQueue == this; }

void SerialQueue::worker() {
  tCurrentQueue = this;
  for (;;) {
    Work work;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      cv_.wait(lock, [this] { return stop_ || !queue_.empty(); });
      if (queue_.empty()) return;
      work = std::move(queue_.front());
      queue_.pop_front();
    }
    try {
      if (work) work();
    } catch (const std::exception& e) {
      base::log::format("%s: unit failed: %s", label_.c_str(), e.what());
    }
  }
}

}  // namespace dispatch
