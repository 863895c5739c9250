#pragma once
// The main run loop: every screen, timer and network callback runs on it.
//
// Work is ordered by due time, first in first out at equal times. Any thread
// may post; only the loop's own thread runs work.
//
// Driving it in a test (virtual clock):
//
//   base::AppContext ctx(options);          // makes the loop
//   auto& loop = ctx.mainLoop();
//   loop.postAfter(0.5, [&] { shown = true; });
//   loop.runFor(0.4);   // virtual time +0.4 s: not yet
//   loop.runFor(0.1);   // +0.5 s: runs
//   loop.runUntil([&] { return answered; }, 5.0);  // waits for other threads,
//                                                  // virtual time stands still
//   loop.drain();       // whatever is ready now
//
// The client runs it with the real clock through run() / quit().

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/base/Clock.h"

namespace base {

class RunLoop {
 public:
  using Task = std::function<void()>;
  using TaskId = uint64_t;

  explicit RunLoop(std::shared_ptr<Clock> clock);
  ~RunLoop();
  RunLoop(const RunLoop&) = delete;
  RunLoop& operator=(const RunLoop&) = delete;

  // The loop of the current application context (see AppContext).
  static RunLoop& main();
  static RunLoop* mainIfAny();

  Clock& clock() const { return *clock_; }
  double now() const { return clock_->now(); }

  // Thread-safe. Runs at the loop's next turn, after work already due.
  TaskId post(Task task);
  // Thread-safe. Runs `seconds` from now (0 or less: at the next turn).
  TaskId postAfter(double seconds, Task task);
  // Thread-safe. Runs at absolute time `when`.
  TaskId postAt(double when, Task task);
  // Removes work not yet started. False when it already ran or is unknown.
  bool cancel(TaskId id);

  // Runs every piece of work due now, including work it posts that is due
  // now too. Returns how many ran.
  size_t drain();

  // Virtual clock: moves time forward by `seconds`, running due work in order
  // of due time and setting the clock to each due time as it goes. Real
  // clock: runs the loop for that long.
  void runFor(double seconds);

  // Runs ready work and waits for work posted by other threads until the
  // predicate holds (true) or `wallTimeout` real seconds pass (false). Never
  // moves a virtual clock.
  bool runUntil(const std::function<bool()>& predicate, double wallTimeout = 10.0);

  // The client's loop: runs until quit(), sleeping until the next due work.
  void run();
  void quit();

  // True on the thread that runs the loop (the one that made it until run()
  // or a run* call claims it).
  bool isLoopThread() const;

  // Work waiting (any due time).
  size_t pendingCount() const;
  // How many pieces of work the loop has run so far: what the screen shows
  // changes only in work the loop runs, so a count that moved by nothing but
  // the asker's own turn tells that nothing else ran since it last looked.
  uint64_t workRun() const { return workRun_.load(std::memory_order_relaxed); }
  // Due time of the earliest waiting work, or a negative value when none.
  double nextDueTime() const;

 private:
  struct Key {
    double due;
    uint64_t seq;
    bool operator<(const Key& o) const { return due < o.due || (due == o.due && seq < o.seq); }
  };
  struct Entry {
    TaskId id;
    Task task;
  };

  bool runOneDue(double now);  // false when nothing due
  void claimThread();

  std::shared_ptr<Clock> clock_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::map<Key, Entry> queue_;
  std::map<TaskId, Key> index_;
  uint64_t nextSeq_ = 0;
  TaskId nextId_ = 1;
  bool quit_ = false;
  // Claimed by the thread that runs the loop and read by any thread asking
  // isLoopThread (pool and network threads among them).
  std::atomic<std::thread::id> owner_;
  std::atomic<uint64_t> workRun_{0};
};

// Delayed work on the main loop that belongs to one owner (a screen, a
// view): cancelled together when the owner stops, and when it goes.
//
//   base::ScheduledTasks later_;
//   later_.after(0.5, [weak] { ... });
//   later_.cancelAll();              // also done by the destructor
class ScheduledTasks {
 public:
  ScheduledTasks() = default;
  ~ScheduledTasks() { cancelAll(); }
  ScheduledTasks(const ScheduledTasks&) = delete;
  ScheduledTasks& operator=(const ScheduledTasks&) = delete;

  void after(double seconds, RunLoop::Task task);
  // Cancels what has not run yet (nothing when the loop has gone).
  void cancelAll();

 private:
  std::vector<RunLoop::TaskId> ids_;
};

// A one-shot or repeating timer on a run loop. As on the phone, the loop
// keeps a scheduled timer alive until it is invalidated (a one-shot timer
// invalidates itself after firing); holders keep the pointer to move or
// invalidate it. A repeating timer fires every `interval` seconds; moving its fire date
// reschedules it from that date. A fire date far in the future suspends it; a
// past date makes it fire at the loop's next turn.
class Timer : public std::enable_shared_from_this<Timer> {
 public:
  using Callback = std::function<void(Timer&)>;

  // Scheduled on the current main loop.
  static std::shared_ptr<Timer> scheduled(double interval, bool repeats, Callback callback);
  static std::shared_ptr<Timer> scheduled(RunLoop& loop, double interval, bool repeats, Callback callback);

  ~Timer();

  void invalidate();
  bool isValid() const { return valid_; }
  double interval() const { return interval_; }
  bool repeats() const { return repeats_; }
  double fireDate() const { return fireDate_; }
  void setFireDate(double when);
  // Fires now (calls the callback on this thread); a one-shot timer is then invalid.
  void fire();

  // A date that never comes: a timer set to it is suspended.
  static constexpr double distantFuture() { return 1e18; }

 private:
  Timer(RunLoop& loop, double interval, bool repeats, Callback callback);
  void schedule();

  RunLoop& loop_;
  double interval_;
  bool repeats_;
  Callback callback_;
  double fireDate_ = 0;
  bool valid_ = true;
  RunLoop::TaskId pending_ = 0;
};

}  // namespace base
