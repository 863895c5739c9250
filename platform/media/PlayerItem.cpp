/*
 * Models an item's timeline without decoding: positionUs_ holds at anchorTime_ and moves at rate_
 * on the main loop's clock, capped by the duration and, for a remote item, by a buffered end that
 * grows at bufferingRate_ from its own anchor. A change of rate, seek or buffering rate first
 * reanchors, folding elapsed time into the stored figures. Loading probes the file or the http(s)
 * address, and finishLoading sets the duration and status on the main loop. setStatus tells the
 * owning player before the status observers.
 */
#include "platform/media/PlayerItem.h"

#include <algorithm>
#include <limits>

#include "platform/base/AppContext.h"
#include "platform/base/Dispatch.h"
#include "platform/base/Files.h"
#include "platform/base/Log.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Strings.h"
#include "platform/media/MediaProbe.h"
#include "platform/media/Player.h"
#include "platform/media/RemoteSource.h"
#include "platform/net/HttpClient.h"

namespace media {

namespace {

int64_t toUs(double seconds) { return static_cast<int64_t>(std::llround(seconds * 1e6)); }

// Clock seconds between two instants, in whole microseconds (the virtual
// clock's steps are decimal, so this takes away the rounding of its large
// epoch values).
int64_t elapsedUs(double from, double to) { return to > from ? toUs(to - from) : 0; }

// E.g. 1000000 µs of clock time at rate 1.5 advances 1500000 µs.
int64_t advance(int64_t elapsed, double rate) { return static_cast<int64_t>(std::llround(static_cast<double>(elapsed) * rate)); }

bool isStreamAddress(const std::string& url) {
  return base::strings::startsWith(url, "http://") || base::strings::startsWith(url, "https://");
}

}  // namespace

std::shared_ptr<PlayerItem> PlayerItem::withURL(const std::string& address) {
  std::shared_ptr<PlayerItem> item(new PlayerItem(address));
  item->startLoading();
  return item;
}

PlayerItem::PlayerItem(std::string url)
    : url_(std::move(url)), loop_(&base::RunLoop::main()), cancelled_(std::make_shared<std::atomic<bool>>(false)) {
  if (auto p = base::files::pathOfFileAddress(url_)) path_ = *p;
  anchorTime_ = bufferAnchorTime_ = loop_->now();
}

// Probing work reads this shared flag, so a probe still running for a destroyed item can stop.
PlayerItem::~PlayerItem() { cancelled_->store(true); }

void PlayerItem::startLoading() {
  // The result is delivered through a weak reference, so a pending probe does not keep the item
  // alive and is dropped if the item is gone.
  std::weak_ptr<PlayerItem> weak = weak_from_this();
  base::RunLoop* loop = loop_;
  auto deliver = [loop, weak](ProbeResult r) {
    loop->post([weak, r] {
      if (auto self = weak.lock()) self->finishLoading(r.ok, toUs(r.duration), r.error);
    });
  };
  if (isLocal()) {
    // A header read: quick enough to do here, reported at the next turn as a
    // loaded item reports its status.
    deliver(probeFile(path_, cancelled_.get()));
    return;
  }
  if (!isStreamAddress(url_)) {
    ProbeResult r;
    r.error = url_ + ": not a file or http(s) address";
    deliver(r);
    return;
  }
  net::HttpClient* client = &net::HttpClient::shared();
  // A remote probe runs on a global queue and holds the cancel flag and client, not the item.
  dispatch::global([client, url = url_, cancelled = cancelled_, deliver] {
    if (cancelled->load()) return;
    RemoteSource source(*client, url, cancelled.get());
    deliver(probeSource(source, cancelled.get()));
  });
}

void PlayerItem::finishLoading(bool ok, int64_t durationUs, const std::string& error) {
  // Only the first result counts; the status never changes after Ready or Failed.
  if (status_ != ItemStatus::Unknown) return;
  if (!ok) {
    error_ = error;
    base::log::format("media: cannot play %s", error.c_str());
    setStatus(ItemStatus::Failed);
    return;
  }
  durationUs_ = durationUs;
  double t = now();
  // Anchors restart at readiness, so time spent loading is neither played nor buffered.
  anchorTime_ = bufferAnchorTime_ = t;
  bufferStartUs_ = bufferEndUs_ = 0;
  setStatus(ItemStatus::ReadyToPlay);
}

void PlayerItem::setStatus(ItemStatus status) {
  status_ = status;
  // The player first, so that what observers read (position, a seek made
  // before) is already settled.
  if (player_) player_->itemStatusChanged(*this);
  // Copied so an observer may add or remove observers; one removed during the walk is skipped.
  auto observers = statusObservers_;
  for (auto& [id, observer] : observers) {
    if (statusObservers_.count(id)) (*observer)(status);
  }
}

uint64_t PlayerItem::addStatusObserver(StatusObserver observer, bool initial) {
  uint64_t id = nextObserverId_++;
  auto held = std::make_shared<StatusObserver>(std::move(observer));
  statusObservers_.emplace(id, held);
  if (initial) (*held)(status_);
  return id;
}

void PlayerItem::removeStatusObserver(uint64_t id) { statusObservers_.erase(id); }

double PlayerItem::now() const { return loop_->now(); }

double PlayerItem::duration() const {
  return status_ == ItemStatus::ReadyToPlay ? static_cast<double>(durationUs_) / 1e6
                                            : std::numeric_limits<double>::quiet_NaN();
}

double PlayerItem::currentTime() const { return static_cast<double>(positionAt(now())) / 1e6; }

double PlayerItem::playedTime() const {
  // Forward motion folded in at each reanchor plus motion since the last anchor; seek jumps are
  // not counted.
  return static_cast<double>(playedUs_ + positionAt(now()) - positionUs_) / 1e6;
}

int64_t PlayerItem::bufferedEndAt(double t) const {
  if (isLocal()) return durationUs_;
  // E.g. a buffered end of 10 s, 4 s elapsed and buffering rate 2 give 18 s, capped at the
  // duration.
  return std::min(durationUs_, bufferEndUs_ + advance(elapsedUs(bufferAnchorTime_, t), bufferingRate_));
}

int64_t PlayerItem::positionAt(double t) const {
  if (rate_ <= 0 || status_ != ItemStatus::ReadyToPlay) return positionUs_;
  int64_t p = positionUs_ + advance(elapsedUs(anchorTime_, t), rate_);
  // Playback stops at the buffered end but never moves back below the stored position.
  p = std::min(p, std::max(positionUs_, bufferedEndAt(t)));
  return std::min(p, durationUs_);
}

std::vector<TimeRange> PlayerItem::loadedTimeRanges() const {
  if (status_ != ItemStatus::ReadyToPlay) return {};
  int64_t end = bufferedEndAt(now());
  int64_t start = isLocal() ? 0 : bufferStartUs_;
  if (end <= start) return {};
  return {TimeRange{static_cast<double>(start) / 1e6, static_cast<double>(end - start) / 1e6}};
}

void PlayerItem::reanchor(double t) {
  if (!isLocal()) {
    bufferEndUs_ = bufferedEndAt(t);
    bufferAnchorTime_ = t;
  }
  const int64_t position = positionAt(t);
  // Counted before any seek moves positionUs_, so only played motion is added.
  playedUs_ += position - positionUs_;
  positionUs_ = position;
  anchorTime_ = t;
}

void PlayerItem::setRate(double t, double rate) {
  reanchor(t);
  rate_ = rate;
}

void PlayerItem::seekTo(double t, int64_t us) {
  reanchor(t);
  us = std::clamp<int64_t>(us, 0, durationUs_);
  positionUs_ = us;
  if (!isLocal() && (us < bufferStartUs_ || us > bufferEndUs_)) {
    // Outside what is buffered: buffering starts again from there.
    bufferStartUs_ = bufferEndUs_ = us;
  }
}

double PlayerItem::timeWhenReaching(double t, int64_t us) const {
  // Worked out from the anchors rather than from `t`, so that instants
  // planned one after another do not gather the clock's rounding.
  constexpr double kNever = std::numeric_limits<double>::infinity();
  if (rate_ <= 0 || status_ != ItemStatus::ReadyToPlay) return kNever;
  // Already there: due now.
  if (positionAt(t) >= us) return t;
  // E.g. anchor 100 s, position 2 s, target 5 s and rate 2 give 101.5 s.
  double byPlaying = anchorTime_ + static_cast<double>(us - positionUs_) / 1e6 / rate_;
  if (isLocal() || bufferedEndAt(t) >= us) return std::max(t, byPlaying);
  if (bufferingRate_ <= 0) return kNever;
  double byBuffering = bufferAnchorTime_ + static_cast<double>(us - bufferEndUs_) / 1e6 / bufferingRate_;
  // Due when both playing and buffering have reached the target, never before `t`.
  return std::max({t, byPlaying, byBuffering});
}

void PlayerItem::setBufferingRate(double rate) {
  double t = now();
  reanchor(t);
  bufferingRate_ = std::max(0.0, rate);
  // The player re-plans ticks and the end against the new buffering rate.
  if (player_) player_->plan();
}

}  // namespace media
