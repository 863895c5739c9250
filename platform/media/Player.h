#pragma once
// The media player: plays one item at a time on the main run loop's clock
// (nothing is decoded; the position moves with the clock while playing).
//
//   auto player = media::Player::withItem(media::PlayerItem::withURL(url));
//   auto id = player->addPeriodicTimeObserver(0.1, [](double t) { show(t); });
//   player->seekToTime(30);   // kept until the item is ready, then applied
//   player->play();
//   loop.runFor(3600);        // an hour of playback on the virtual clock
//   player->removeTimeObserver(id);
//
// - play() is setRate(1), pause() setRate(0). The position moves only while
//   the rate is above 0 and the item is ready.
// - A periodic time observer is called every `interval` seconds of media
//   time while the position advances (not while paused, stalled, loading or
//   at the end), and once after each seek completes, paused or not.
// - Reaching the end while playing: the position stays at the duration, the
//   rate becomes 0 and kPlayerItemDidPlayToEndTime is posted (PlayerItem.h).
//   Playing again at the end ends again at once.
// - seekToTime clamps to [0, duration]. Made before the item is ready, it
//   takes effect when it becomes ready. The seek completes at the loop's next
//   turn: its completion runs with true then, or with false when a later
//   seek or a change of item took its place first.
// - replaceCurrentItem keeps the rate: a new item plays once it is ready. An
//   item belongs to one player at a time.
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "platform/media/PlayerItem.h"

namespace base {
class RunLoop;
}

namespace media {

class Player : public std::enable_shared_from_this<Player> {
 public:
  using TimeObserver = std::function<void(double seconds)>;
  using SeekCompletion = std::function<void(bool finished)>;

  static std::shared_ptr<Player> withItem(std::shared_ptr<PlayerItem> item);
  Player();
  ~Player();
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  std::shared_ptr<PlayerItem> currentItem() const { return item_; }
  // The item, or none. Refused (logged) for an item another player holds.
  void replaceCurrentItem(std::shared_ptr<PlayerItem> item);

  void play() { setRate(1.0); }
  void pause() { setRate(0.0); }
  double rate() const { return rate_; }
  // Rates below 0 count as 0.
  void setRate(double rate);

  // Seconds; 0 without an item.
  double currentTime() const;
  void seekToTime(double seconds, SeekCompletion completion = {});

  uint64_t addPeriodicTimeObserver(double interval, TimeObserver observer);
  void removeTimeObserver(uint64_t id);
  size_t timeObserverCount() const { return observers_.size(); }

 private:
  friend class PlayerItem;
  struct Observer {
    double interval;
    std::shared_ptr<TimeObserver> callback;
    int64_t lastReportedUs = -1;
    int64_t nextTargetUs = 0;
    uint64_t task = 0;
  };

  void itemStatusChanged(PlayerItem& item);
  // The rate the item's position moves at now.
  double effectiveRate() const;
  // Cancels and re-plans the observers' ticks and the end.
  void plan();
  void planObserver(uint64_t id, Observer& o, double now);
  void tick(uint64_t id);
  void reachEnd();
  void finishSeek();
  void cancelTasks();
  void applySeek(int64_t us, SeekCompletion completion);
  void report(Observer& o, int64_t us);

  base::RunLoop* loop_;
  std::shared_ptr<PlayerItem> item_;
  double rate_ = 0;
  std::map<uint64_t, Observer> observers_;
  uint64_t nextObserverId_ = 1;
  uint64_t endTask_ = 0;
  uint64_t seekTask_ = 0;
  SeekCompletion seekCompletion_;
  SeekCompletion pendingSeekCompletion_;  // a seek waiting for the item
};

}  // namespace media
