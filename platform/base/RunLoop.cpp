/*
 * A loop of timed tasks. queue_ holds each task under a key of its due time and posting sequence,
 * and index_ maps each TaskId to that key, so cancel erases an entry without a search. Posting and
 * cancelling lock the mutex and notify the condition variable. drain, runFor, runUntil and run
 * execute due tasks on the calling thread, each task taken out under the lock and run with the
 * lock let go. Under a virtual clock the loops move the clock to the next due time instead of
 * sleeping. A Timer queues itself at its fire date through a task that holds a shared pointer to
 * it.
 */
#include "platform/base/RunLoop.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/base/AppContext.h"
#include "platform/base/Log.h"
#include "platform/base/Origin.h"

namespace base {

namespace {
// Guards against work that keeps re-posting itself for "now" forever.
constexpr size_t kMaxDrainPerTurn = 1000000;
}  // namespace

// owner_ starts as the constructing thread, and each running call claims the loop for its own
// thread again.
RunLoop::RunLoop(std::shared_ptr<Clock> clock) : clock_(std::move(clock)), owner_(std::this_thread::get_id()) {}

RunLoop::~RunLoop() {
  // Pending work may hold timers whose destructors cancel their entries:
  // take the queue out first so those calls find nothing.
  std::map<Key, Entry> pending;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // std::mutex is not recursive, so the entries are destroyed only after the lock is let go. A
    // destructor that calls cancel then takes the lock and finds an empty index.
    pending.swap(queue_);
    index_.clear();
  }
  pending.clear();
}

RunLoop& RunLoop::main() { return AppContext::current().mainLoop(); }

RunLoop* RunLoop::mainIfAny() {
  auto* ctx = AppContext::currentIfAny();
  return ctx ? ctx->mainLoopIfAlive() : nullptr;
}

void ScheduledTasks::after(double seconds, RunLoop::Task task) {
  // A step of what set it going, as dispatch::after's (a cancelled one stops
  // counting as it is dropped).
  ids_.push_back(RunLoop::main().postAfter(seconds, carryingOriginAfter(seconds, std::move(task))));
}

void ScheduledTasks::cancelAll() {
  // With no live main loop, the ids are simply forgotten. Ids of tasks that have already run make
  // cancel return false.
  if (auto* loop = RunLoop::mainIfAny())
    for (auto id : ids_) loop->cancel(id);
  ids_.clear();
}

RunLoop::TaskId RunLoop::post(Task task) { return postAt(clock_->now(), std::move(task)); }

RunLoop::TaskId RunLoop::postAfter(double seconds, Task task) {
  // A negative delay is treated as now.
  if (seconds < 0) seconds = 0;
  return postAt(clock_->now() + seconds, std::move(task));
}

RunLoop::TaskId RunLoop::postAt(double when, Task task) {
  TaskId id;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    id = nextId_++;
    Key key{when, nextSeq_++};
    queue_.emplace(key, Entry{id, std::move(task)});
    index_.emplace(id, key);
  }
  // The notify wakes a sleeping loop so it can work out its wait again for a task that may now be
  // due sooner.
  wake_.notify_all();
  return id;
}

bool RunLoop::cancel(TaskId id) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = index_.find(id);
  // An unknown id, or one whose task has already been taken to run, gives false.
  if (it == index_.end()) return false;
  queue_.erase(it->second);
  index_.erase(it);
  return true;
}

bool RunLoop::runOneDue(double now) {
  Task task;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (queue_.empty()) return false;
    auto it = queue_.begin();
    // When the first entry is not yet due, nothing runs.
    if (it->first.due > now) return false;
    task = std::move(it->second.task);
    index_.erase(it->second.id);
    queue_.erase(it);
  }
  workRun_.fetch_add(1, std::memory_order_relaxed);
  // The task runs without the lock, so it may post or cancel. An empty task still counts as run.
  if (task) task();
  return true;
}

void RunLoop::claimThread() { owner_ = std::this_thread::get_id(); }

size_t RunLoop::drain() {
  claimThread();
  size_t ran = 0;
  while (ran < kMaxDrainPerTurn && runOneDue(clock_->now())) ++ran;
  if (ran == kMaxDrainPerTurn) log::line("RunLoop: work keeps posting itself; drain stopped");
  return ran;
}

void RunLoop::runFor(double seconds) {
  claimThread();
  if (clock_->isVirtual()) {
    auto* vclock = static_cast<VirtualClock*>(clock_.get());
    // For example, with now 10, seconds 5 and tasks due at 11 and 20: the loop drains, advances to
    // 11 and drains, sees 20 > 15 and stops, then the clock moves to 15 and drains once more.
    const double target = clock_->now() + (seconds > 0 ? seconds : 0);
    for (;;) {
      drain();
      double next = nextDueTime();
      // next < 0 means the queue is empty.
      if (next < 0 || next > target) break;
      vclock->advanceTo(next);
    }
    vclock->advanceTo(target);
    drain();
    return;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    drain();
    auto nowSteady = std::chrono::steady_clock::now();
    if (nowSteady >= deadline) break;
    std::unique_lock<std::mutex> lock(mutex_);
    auto wait = std::chrono::duration_cast<std::chrono::steady_clock::duration>(deadline - nowSteady);
    if (!queue_.empty()) {
      double untilNext = queue_.begin()->first.due - clock_->now();
      // continue ends this body, which lets the lock go, and goes back to drain the task that is
      // already due.
      if (untilNext <= 0) continue;
      auto d = std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(untilNext));
      if (d < wait) wait = d;
    }
    // A post or quit wakes the wait early. A spurious wake only sends the loop round again.
    wake_.wait_for(lock, wait);
  }
}

bool RunLoop::runUntil(const std::function<bool()>& predicate, double wallTimeout) {
  claimThread();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(wallTimeout);
  for (;;) {
    drain();
    if (predicate()) return true;
    auto nowSteady = std::chrono::steady_clock::now();
    if (nowSteady >= deadline) return false;
    std::unique_lock<std::mutex> lock(mutex_);
    auto wait = std::chrono::duration_cast<std::chrono::steady_clock::duration>(deadline - nowSteady);
    // The 50 ms cap rechecks a predicate that depends on other threads' state even when nothing is
    // posted.
    if (wait > std::chrono::milliseconds(50)) wait = std::chrono::milliseconds(50);
    if (!queue_.empty()) {
      double untilNext = queue_.begin()->first.due - clock_->now();
      if (untilNext <= 0) continue;
      // A virtual due time does not match wall time, so under a virtual clock only the 50 ms cap
      // applies. runUntil never advances a virtual clock itself.
      if (!clock_->isVirtual()) {
        auto d = std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(untilNext));
        if (d < wait) wait = d;
      }
    }
    wake_.wait_for(lock, wait);
  }
}

void RunLoop::run() {
  claimThread();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The flag is cleared on entry, so a quit() made before run() starts does not end this run.
    quit_ = false;
  }
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (quit_) return;
    }
    if (clock_->isVirtual()) {
      // A virtual clock never moves by itself: run what is due, then move to
      // the next due time, waiting for other threads when nothing is queued.
      drain();
      double next = nextDueTime();
      if (next >= 0) {
        static_cast<VirtualClock*>(clock_.get())->advanceTo(next);
        continue;
      }
      std::unique_lock<std::mutex> lock(mutex_);
      // With a virtual clock and an empty queue, the loop polls every 50 ms for a post or a quit.
      wake_.wait_for(lock, std::chrono::milliseconds(50));
      continue;
    }
    drain();
    std::unique_lock<std::mutex> lock(mutex_);
    // quit_ is checked again under the lock that the wait then holds. quit() sets the flag under
    // that same lock, so its notify cannot slip in between the check and the wait.
    if (quit_) return;
    if (queue_.empty()) {
      wake_.wait(lock);
    } else {
      double untilNext = queue_.begin()->first.due - clock_->now();
      // A due time at or before now skips the wait and goes straight back to drain. Otherwise the
      // sleep is capped at an hour.
      if (untilNext > 0)
        wake_.wait_for(lock, std::chrono::duration<double>(std::min(untilNext, 3600.0)));
    }
  }
}

void RunLoop::quit() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  wake_.notify_all();
}

bool RunLoop::isLoopThread() const { return std::this_thread::get_id() == owner_; }

size_t RunLoop::pendingCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return queue_.size();
}

double RunLoop::nextDueTime() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // -1 means nothing is queued, and callers test next < 0.
  if (queue_.empty()) return -1;
  return queue_.begin()->first.due;
}

// --- Timer ------------------------------------------------------------------

std::shared_ptr<Timer> Timer::scheduled(double interval, bool repeats, Callback callback) {
  return scheduled(RunLoop::main(), interval, repeats, std::move(callback));
}

std::shared_ptr<Timer> Timer::scheduled(RunLoop& loop, double interval, bool repeats, Callback callback) {
  std::shared_ptr<Timer> timer(new Timer(loop, interval, repeats, std::move(callback)));
  // An interval of zero or less fires at the current time.
  timer->fireDate_ = loop.now() + (interval > 0 ? interval : 0);
  timer->schedule();
  return timer;
}

Timer::Timer(RunLoop& loop, double interval, bool repeats, Callback callback)
    : loop_(loop), interval_(interval), repeats_(repeats), callback_(std::move(callback)) {}

Timer::~Timer() {
  if (pending_) loop_.cancel(pending_);
}

void Timer::schedule() {
  if (pending_) {
    loop_.cancel(pending_);
    pending_ = 0;
  }
  // Any queued entry is cancelled first, so rescheduling never leaves two. An invalid timer, or
  // one dated at or past distantFuture, is not queued at all.
  if (!valid_ || fireDate_ >= distantFuture()) return;
  // The loop keeps the timer alive while it is scheduled, as the platform's
  // run loop retained its timers.
  auto self = shared_from_this();
  pending_ = loop_.postAt(fireDate_, [self] {
    // pending_ is cleared before fire so that fire's check sees no entry and schedules the next
    // one.
    self->pending_ = 0;
    self->fire();
  });
}

void Timer::setFireDate(double when) {
  if (!valid_) return;
  fireDate_ = when;
  schedule();
}

void Timer::fire() {
  if (!valid_) return;
  // Keeps the timer alive through the callback even when the callback drops the last outside
  // reference to it.
  auto keep = shared_from_this();
  if (repeats_) {
    // The next fire is counted from this one so callbacks do not drift;
    // fires missed while the date lay in the past are skipped, not repeated.
    double step = interval_ > 0 ? interval_ : 0.0001;
    double now = loop_.now();
    double next = fireDate_ + step;
    // For example, with fireDate 10, step 2 and now 15.5, next is 12 and (15.5 - 12) / 2 = 1.75
    // rounds up to 2, so next becomes 16. The 1e-9 makes an exact hit such as now 16 go on to 18,
    // so next always lies after now.
    if (next <= now) next += std::ceil((now - next) / step + 1e-9) * step;
    if (next <= now) next = now + step;
    fireDate_ = next;
    auto cb = callback_;  // the callback may invalidate (and clear) the timer
    if (cb) cb(*this);
    // If the callback called setFireDate, that already queued an entry, and pending_ != 0 keeps it
    // from being queued twice.
    if (valid_ && pending_ == 0) schedule();
  } else {
    // A one-shot timer is marked invalid before its callback runs, and moving callback_ out
    // releases the callback's captures when this call returns.
    valid_ = false;
    if (pending_) {
      loop_.cancel(pending_);
      pending_ = 0;
    }
    auto cb = std::move(callback_);
    if (cb) cb(*this);
  }
}

void Timer::invalidate() {
  valid_ = false;
  if (pending_) {
    loop_.cancel(pending_);
    pending_ = 0;
  }
  // Clearing the callback releases what it captured. Since the task holding the timer was
  // cancelled, the timer can then be freed.
  callback_ = nullptr;
}

}  // namespace base
