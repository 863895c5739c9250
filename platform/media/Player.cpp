/*
 * Plays an item on the main loop's clock without decoding: the item keeps the position, and the
 * player posts loop tasks for the observers' ticks, the end and seek completion. A change of rate,
 * item, status or buffering rate, or an applied seek, goes through plan(), which cancels the tick
 * and end tasks, hands the effective rate to the item and posts them again from the item's timing.
 * Seeks made while the status is Unknown wait in the item and pendingSeekCompletion_ until
 * itemStatusChanged applies them. Walks over observers copy ids first, because a callback may add
 * or remove observers.
 */
#include "platform/media/Player.h"

#include <algorithm>
#include <cmath>

#include "platform/base/Log.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"

namespace media {

namespace {

// Rounds to the nearest microsecond, e.g. 0.1 s gives 100000.
int64_t toUs(double seconds) { return static_cast<int64_t>(std::llround(seconds * 1e6)); }
// A tick lands within this of its target when the clock's rounding (not a
// stall) kept it from the exact figure.
constexpr int64_t kSnapUs = 2;
constexpr double kMinInterval = 0.001;

}  // namespace

std::shared_ptr<Player> Player::withItem(std::shared_ptr<PlayerItem> item) {
  auto player = std::make_shared<Player>();
  player->replaceCurrentItem(std::move(item));
  return player;
}

Player::Player() : loop_(&base::RunLoop::main()) {}

// The item is frozen at its current position and let go, so another player may take it.
Player::~Player() {
  // Work left on the loop would call back into this player.
  if (base::RunLoop::mainIfAny() == loop_) {
    cancelTasks();
    if (seekTask_) loop_->cancel(seekTask_);
  }
  if (item_) {
    item_->setRate(item_->now(), 0);
    item_->player_ = nullptr;
  }
}

void Player::replaceCurrentItem(std::shared_ptr<PlayerItem> item) {
  if (item == item_) return;
  // An item whose player_ is another player is refused; the current item and its seeks stay
  // untouched.
  if (item && item->player_ && item->player_ != this) {
    base::log::format("media: %s already belongs to another player", item->url().c_str());
    return;
  }
  // Both dropped completions are told false only after the new item is installed and planned, so
  // one that reads the player sees the new state.
  SeekCompletion dropped, droppedPending;
  if (seekTask_) {
    loop_->cancel(seekTask_);
    seekTask_ = 0;
    dropped = std::move(seekCompletion_);
  }
  droppedPending = std::move(pendingSeekCompletion_);
  seekCompletion_ = nullptr;
  pendingSeekCompletion_ = nullptr;
  if (item_) {
    item_->setRate(item_->now(), 0);
    item_->pendingSeekUs_.reset();
    item_->player_ = nullptr;
  }
  item_ = std::move(item);
  if (item_) item_->player_ = this;
  // -1 matches no position, so the new item's first report to each observer is not skipped as a
  // repeat of the old item's last one.
  for (auto& [id, o] : observers_) o.lastReportedUs = -1;
  plan();
  if (dropped) dropped(false);
  if (droppedPending) droppedPending(false);
}

void Player::setRate(double rate) {
  rate_ = std::max(0.0, rate);
  plan();
}

double Player::currentTime() const { return item_ ? item_->currentTime() : 0.0; }

double Player::effectiveRate() const {
  return item_ && item_->status() == ItemStatus::ReadyToPlay ? rate_ : 0.0;
}

void Player::seekToTime(double seconds, SeekCompletion completion) {
  if (!item_ || item_->status() == ItemStatus::Failed) {
    // Failure is reported at a later turn, as success is, so a completion never runs inside this
    // call.
    if (completion) loop_->post([completion] { completion(false); });
    return;
  }
  // A NaN or infinite target counts as 0.
  int64_t us = toUs(std::isfinite(seconds) ? seconds : 0.0);
  // Before the item is ready only the latest target is kept; the completion it replaces is told
  // false.
  if (item_->status() == ItemStatus::Unknown) {
    item_->pendingSeekUs_ = us;
    auto previous = std::move(pendingSeekCompletion_);
    pendingSeekCompletion_ = std::move(completion);
    if (previous) previous(false);
    return;
  }
  applySeek(us, std::move(completion));
}

void Player::applySeek(int64_t us, SeekCompletion completion) {
  // The item clamps the target to [0, duration] and moves at once; only the completion waits for
  // the posted finishSeek.
  item_->seekTo(item_->now(), us);
  SeekCompletion previous;
  // A seek still waiting for its turn is superseded: its task is cancelled and its completion told
  // false after the new one is stored.
  if (seekTask_) {
    loop_->cancel(seekTask_);
    previous = std::move(seekCompletion_);
  }
  seekCompletion_ = std::move(completion);
  seekTask_ = loop_->post([this] { finishSeek(); });
  plan();
  if (previous) previous(false);
}

void Player::finishSeek() {
  seekTask_ = 0;
  auto completion = std::move(seekCompletion_);
  seekCompletion_ = nullptr;
  // A callback may drop the last outside reference to the player; this keeps it alive until the
  // method returns.
  auto keep = weak_from_this().lock();
  int64_t pos = item_ ? item_->positionAt(item_->now()) : 0;
  // Once after the seek, whether or not the position moves afterwards.
  std::vector<uint64_t> ids;
  for (auto& [id, o] : observers_) ids.push_back(id);
  for (uint64_t id : ids) {
    auto it = observers_.find(id);
    if (it == observers_.end()) continue;
    // Recording the position makes the next tick at the same position a repeat that report skips.
    it->second.lastReportedUs = pos;
    // Copied so the callback outlives its observer if the call removes it.
    auto callback = it->second.callback;
    (*callback)(static_cast<double>(pos) / 1e6);
  }
  if (completion) completion(true);
}

void Player::itemStatusChanged(PlayerItem& item) {
  if (&item != item_.get()) return;
  // A seek made while loading is applied here; applySeek plans itself, so plan below is not
  // reached.
  if (item.status() == ItemStatus::ReadyToPlay && item.pendingSeekUs_) {
    int64_t us = *item.pendingSeekUs_;
    item.pendingSeekUs_.reset();
    auto completion = std::move(pendingSeekCompletion_);
    pendingSeekCompletion_ = nullptr;
    applySeek(us, std::move(completion));
    return;
  }
  if (item.status() == ItemStatus::Failed && pendingSeekCompletion_) {
    auto completion = std::move(pendingSeekCompletion_);
    pendingSeekCompletion_ = nullptr;
    completion(false);
  }
  plan();
}

uint64_t Player::addPeriodicTimeObserver(double interval, TimeObserver observer) {
  uint64_t id = nextObserverId_++;
  Observer o;
  // Intervals below 1 ms are raised to 1 ms, so a zero or negative interval still gives ticks
  // apart.
  o.interval = std::max(kMinInterval, interval);
  o.callback = std::make_shared<TimeObserver>(std::move(observer));
  auto& held = observers_.emplace(id, std::move(o)).first->second;
  // Only while the position moves; otherwise plan() schedules it once playback starts.
  if (effectiveRate() > 0) planObserver(id, held, item_->now());
  return id;
}

void Player::removeTimeObserver(uint64_t id) {
  auto it = observers_.find(id);
  if (it == observers_.end()) return;
  if (it->second.task) loop_->cancel(it->second.task);
  observers_.erase(it);
}

void Player::cancelTasks() {
  for (auto& [id, o] : observers_) {
    if (o.task) loop_->cancel(o.task);
    o.task = 0;
  }
  if (endTask_) loop_->cancel(endTask_);
  endTask_ = 0;
}

void Player::plan() {
  cancelTasks();
  if (!item_) return;
  double now = item_->now();
  double rate = effectiveRate();
  item_->setRate(now, rate);
  // At rate 0 (paused, not ready) the item is only frozen and nothing is posted.
  if (rate <= 0) return;
  for (auto& [id, o] : observers_) planObserver(id, o, now);
  // Infinite while the end cannot be reached (stalled buffering), and then no end task is posted.
  double end = item_->timeWhenReaching(now, item_->durationUs_);
  if (std::isfinite(end)) endTask_ = loop_->postAt(end, [this] { reachEnd(); });
}

void Player::planObserver(uint64_t id, Observer& o, double now) {
  // Ticks fall on whole multiples of the interval in media time.
  int64_t interval = std::max<int64_t>(1, toUs(o.interval));
  int64_t pos = item_->positionAt(now);
  // With interval 0.1 s (100000 µs) and position 250000 the target is 300000; at exactly 300000 it
  // is 400000; never beyond the duration.
  o.nextTargetUs = std::min((pos / interval + 1) * interval, item_->durationUs_);
  // At the duration no tick is planned; reachEnd reports the end.
  if (o.nextTargetUs <= pos) return;  // at the end: the end reports
  double due = item_->timeWhenReaching(now, o.nextTargetUs);
  if (!std::isfinite(due)) {
    // A stalled stream: look again after one interval of clock time.
    due = now + o.interval;
  }
  o.task = loop_->postAt(due, [this, id] { tick(id); });
}

void Player::report(Observer& o, int64_t us) {
  if (us == o.lastReportedUs) return;
  o.lastReportedUs = us;
  auto callback = o.callback;
  (*callback)(static_cast<double>(us) / 1e6);
}

void Player::tick(uint64_t id) {
  auto it = observers_.find(id);
  if (it == observers_.end() || !item_) return;
  // Kept alive across the callback, which may drop the last outside reference.
  auto keep = weak_from_this().lock();
  Observer& o = it->second;
  o.task = 0;
  double now = item_->now();
  int64_t pos = item_->positionAt(now);
  // At rates that do not turn the interval into whole microseconds of
  // clock time the position lands a microsecond off its mark.
  if (std::llabs(pos - o.nextTargetUs) <= kSnapUs) pos = o.nextTargetUs;
  report(o, pos);
  // The callback may have removed the observer or changed the player (which
  // planned the ticks again).
  it = observers_.find(id);
  // Stops when the observer is gone, the callback already re-planned it, or the position no longer
  // moves.
  if (it == observers_.end() || it->second.task || effectiveRate() <= 0) return;
  planObserver(id, it->second, item_->now());
}

void Player::reachEnd() {
  endTask_ = 0;
  if (!item_) return;
  auto keep = weak_from_this().lock();
  auto item = item_;
  double now = item->now();
  // Position and played time are first brought up to now at the current rate.
  item->reanchor(now);
  // The clock's rounding can leave the position a microsecond short of the
  // end it was planned to reach: played all the same.
  item->playedUs_ += item->durationUs_ - item->positionUs_;
  item->positionUs_ = item->durationUs_;
  // Rate 0 and plan() freeze the item at the end and cancel the remaining ticks; observers then
  // get the duration from the loop below, once each, since report skips repeats.
  rate_ = 0;
  plan();
  std::vector<uint64_t> ids;
  for (auto& [id, o] : observers_) ids.push_back(id);
  for (uint64_t id : ids) {
    auto it = observers_.find(id);
    if (it != observers_.end()) report(it->second, item->durationUs_);
  }
  base::Notification n;
  n.name = kPlayerItemDidPlayToEndTime;
  n.sender = item.get();
  n.object = item;
  base::NotificationCenter::defaultCenter().post(n);
}

}  // namespace media
