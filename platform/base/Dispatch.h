#pragma once
// Queues of work, after the platform's dispatch queues.
//
// - dispatch::main(fn): runs on the main run loop at its next turn.
// - dispatch::after(seconds, fn): runs on the main run loop later (on the
//   loop's clock, so virtual in tests).
// - dispatch::global(fn): runs on a small shared pool of background threads.
// - dispatch::letGo(value): destroys the value there.
// - dispatch::SerialQueue: one unit at a time, in submission order, on a
//   thread of its own.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace dispatch {

using Work = std::function<void()>;

void main(Work work);
void after(double seconds, Work work);
void global(Work work);
bool isMainThread();

// Lets what `held` holds go on the background pool, never on the calling
// thread: taking a tree of hundreds of thousands of nodes apart (a long
// list's models, a page's JSON) stalls the main loop.
//
//   dispatch::letGo(std::move(oldRows));
template <typename T>
void letGo(T&& held) {
  static_assert(!std::is_lvalue_reference_v<T>, "letGo takes what is moved to it, never a copy");
  global([held = std::forward<T>(held)]() mutable { auto gone = std::move(held); });
}

// A fixed pool of worker threads. The destructor waits for queued work.
class ThreadPool {
 public:
  explicit ThreadPool(unsigned threads);
  ~ThreadPool();
  void submit(Work work);
  // Blocks until no work is queued or running.
  void waitIdle();

 private:
  void worker();
  std::mutex mutex_;
  std::condition_variable cv_;
  std::condition_variable idle_;
  std::deque<Work> queue_;
  std::vector<std::thread> threads_;
  unsigned busy_ = 0;
  bool stop_ = false;
};

// Runs units one at a time, in order, on its own thread.
class SerialQueue {
 public:
  explicit SerialQueue(std::string label);
  ~SerialQueue();  // finishes queued units, then stops
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  const std::string& label() const { return label_; }

  void async(Work work);

  // Runs the unit on the queue and waits for it. A call made from inside a
  // unit of this same queue would wait for itself forever: it is refused,
  // logged, and answers false without running the work.
  bool sync(const Work& work);

  // True while the calling thread is running a unit of this queue.
  bool isCurrent() const;

 private:
  void worker();
  std::string label_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<Work> queue_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace dispatch
