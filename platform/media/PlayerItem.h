#pragma once
// One piece of media for the player: a local file or a server address. Its
// length is read from the real file (MediaProbe.h); nothing is decoded.
//
//   auto item = media::PlayerItem::withURL(url);   // loading starts at once
//   item->addStatusObserver([](media::ItemStatus s) { ... }, true);
//   auto player = media::Player::withItem(item);
//
// Status starts Unknown and becomes ReadyToPlay (the length is known) or
// Failed (missing, cut or not media, or the server could not be read) once,
// on the main run loop: a local file at the loop's next turn, a remote one
// when its byte-range reads on a background thread are done (tests wait for
// it with runUntil).
//
// Addresses: "file:///path" (percent escapes decoded) or "/path" for a local
// file, "http://..." or "https://..." for a stream read through the HTTP
// client with Range requests; anything else fails.
//
// Time is the main run loop's clock (virtual in tests) and is kept in whole
// microseconds, so positions such as 12.9 s or 13.0 s are exact. A local item
// is loaded whole once ready; a stream buffers ahead from its position at
// bufferingRate() media seconds per clock second, and its position never
// passes what is buffered (a seek outside the buffered range starts it again
// there).
//
// Main thread only (the background reads post back to it).

#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace base {
class RunLoop;
}

namespace media {

class Player;

enum class ItemStatus { Unknown = 0, ReadyToPlay = 1, Failed = 2 };

// A span of media time, in seconds.
struct TimeRange {
  double start = 0;
  double duration = 0;
  double end() const { return start + duration; }
};

// Posted on the default notification centre when the player's position
// reaches the end of an item while playing: sender the item, object the
// item's shared pointer.
inline constexpr const char* kPlayerItemDidPlayToEndTime = "PlayerItemDidPlayToEndTime";

class PlayerItem : public std::enable_shared_from_this<PlayerItem> {
 public:
  static constexpr double kDefaultBufferingRate = 20.0;

  static std::shared_ptr<PlayerItem> withURL(const std::string& address);
  ~PlayerItem();
  PlayerItem(const PlayerItem&) = delete;
  PlayerItem& operator=(const PlayerItem&) = delete;

  const std::string& url() const { return url_; }
  // The local file's path; empty for a stream.
  const std::string& path() const { return path_; }
  bool isLocal() const { return !path_.empty(); }

  ItemStatus status() const { return status_; }
  // Why it failed (empty otherwise).
  const std::string& error() const { return error_; }
  // Seconds; NaN until ready.
  double duration() const;
  // Seconds from the start.
  double currentTime() const;
  // Media seconds played: what the position advanced while playing, in all.
  // Loading, a stalled stream and a seek's jump add nothing; reaching the
  // end adds what was left up to it.
  double playedTime() const;
  // What is loaded: the whole item when local and ready; for a stream the
  // buffered span around the position; none before ready or when nothing is
  // buffered yet.
  std::vector<TimeRange> loadedTimeRanges() const;

  // Media seconds a stream buffers per second of clock time (0: it stays as
  // it is). Ignored for local items.
  double bufferingRate() const { return bufferingRate_; }
  void setBufferingRate(double rate);

  using StatusObserver = std::function<void(ItemStatus)>;
  // Calls `observer` with each new status, and at once with the current one
  // when `initial`. Answers an id for removeStatusObserver.
  uint64_t addStatusObserver(StatusObserver observer, bool initial = false);
  void removeStatusObserver(uint64_t id);
  size_t statusObserverCount() const { return statusObservers_.size(); }

 private:
  friend class Player;
  struct Probe;  // the background read of a stream

  explicit PlayerItem(std::string url);
  void startLoading();
  void finishLoading(bool ok, int64_t durationUs, const std::string& error);
  void setStatus(ItemStatus status);

  // --- the timeline (used by Player)
  int64_t positionAt(double now) const;
  int64_t bufferedEndAt(double now) const;
  // Moves the anchors to `now`, keeping the position.
  void reanchor(double now);
  // The rate the position moves at (0 unless attached, ready and playing).
  void setRate(double now, double rate);
  void seekTo(double now, int64_t us);
  // Clock time at which the position reaches `us` (infinity: never).
  double timeWhenReaching(double now, int64_t us) const;
  double now() const;

  std::string url_;
  std::string path_;
  base::RunLoop* loop_ = nullptr;
  ItemStatus status_ = ItemStatus::Unknown;
  std::string error_;
  std::shared_ptr<std::atomic<bool>> cancelled_;

  int64_t durationUs_ = 0;
  int64_t positionUs_ = 0;
  int64_t playedUs_ = 0;  // played up to the anchor
  double anchorTime_ = 0;
  double rate_ = 0;
  double bufferingRate_ = kDefaultBufferingRate;
  int64_t bufferStartUs_ = 0;
  int64_t bufferEndUs_ = 0;
  double bufferAnchorTime_ = 0;
  std::optional<int64_t> pendingSeekUs_;

  Player* player_ = nullptr;
  uint64_t nextObserverId_ = 1;
  std::map<uint64_t, std::shared_ptr<StatusObserver>> statusObservers_;
};

}  // namespace media
