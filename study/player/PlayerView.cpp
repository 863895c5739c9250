#include "study/player/PlayerView.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "core/model/Course.h"
#include "core/net/DataManager.h"
#include "core/store/StudyDao.h"
#include "platform/base/Log.h"
#include "platform/base/Value.h"
#include "platform/media/OutputVolume.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerItem.h"
#include "platform/ui/Application.h"
#include "platform/ui/Describe.h"
#include "platform/ui/Event.h"
#include "platform/ui/Touch.h"
#include "study/player/LessonMedia.h"
#include "study/player/StudyTime.h"

namespace {

base::RunLoop& mainLoop() { return base::RunLoop::main(); }

constexpr int64_t kSecondUs = 1'000'000;
// A second played to within this is whole: the clock's rounding of the
// media's whole microseconds can leave it that short at its due time.
constexpr int64_t kSnapUs = 2;

// Whether the view or one of its ancestors is turned a quarter.
bool turned(const ui::View& view) {
  for (const ui::View* v = &view; v; v = v->superview()) {
    const double angle = std::fabs(v->transform().rotationAngle());
    if (std::fabs(angle - M_PI / 2) < 0.01) return true;
  }
  return false;
}

}  // namespace

PlayerView::PlayerView(ui::Rect frame) : ui::View(frame) { setBackgroundColor(ui::Color::blackColor()); }

PlayerView::~PlayerView() {
  cancelPendingHides();
  if (sessionTimer) sessionTimer->invalidate();
  if (player && playTimeObserver) player->removeTimeObserver(*playTimeObserver);
  if (playerItem && statusObserver_) playerItem->removeStatusObserver(*statusObserver_);
}

// --- loading

void PlayerView::initWithURL(const std::string& address) {
  std::weak_ptr<ui::View> weak = sharedView();
  endToken_ = base::NotificationCenter::defaultCenter().observe(
      media::kPlayerItemDidPlayToEndTime, [weak](const base::Notification& n) {
        auto self = std::dynamic_pointer_cast<PlayerView>(weak.lock());
        if (self && self->playerItem && n.sender == self->playerItem.get()) self->playerItemDidReachEnd();
      });
  ui::Application::shared().idleTimerDisabled = true;
  isFirstLoading = false;

  if (playerItem && statusObserver_) playerItem->removeStatusObserver(*statusObserver_);
  auto previous = playerItem;
  playerItem = media::PlayerItem::withURL(address);
  statusObserver_ = playerItem->addStatusObserver(
      [weak](media::ItemStatus status) {
        if (auto self = std::dynamic_pointer_cast<PlayerView>(weak.lock())) self->itemStatusChanged(static_cast<int>(status));
      },
      true);
  if (player && player->currentItem()) {
    player->replaceCurrentItem(playerItem);
  } else {
    player = media::Player::withItem(playerItem);
  }
  // What the item going away played (now that it stands still) counts on.
  if (previous) takePlayed(*previous);
  markUs_ = 0;
}

void PlayerView::itemStatusChanged(int status) {
  if (status != static_cast<int>(media::ItemStatus::ReadyToPlay) || isFirstLoading) return;
  isFirstLoading = true;
  if (auto d = delegate.get()) d->readyToPlay(totalTime());
  if (!player) return;  // the owner stopped the view while told
  std::weak_ptr<ui::View> weak = sharedView();
  ui::Weak<PlayerViewDelegate> told = delegate;
  playTimeObserver = player->addPeriodicTimeObserver(kTickInterval, [weak, told](double) {
    auto self = std::dynamic_pointer_cast<PlayerView>(weak.lock());
    if (!self) return;
    self->syncDuration();
    // The sign is hidden a moment after each tick; a stopped view cancels it.
    auto id = std::make_shared<base::RunLoop::TaskId>(0);
    *id = mainLoop().postAfter(kTickInterval, [weak, told, id] {
      if (auto me = std::dynamic_pointer_cast<PlayerView>(weak.lock())) me->pendingHides_.erase(*id);
      if (auto d = told.get()) d->showLoadingMessage(false);
    });
    self->pendingHides_.insert(*id);
  });
}

// --- playing

void PlayerView::play() {
  if (!player) return;
  player->play();
  startTimer();
}

void PlayerView::pause() {
  if (player) player->pause();
  pauseTimer();
}

bool PlayerView::isPlaying() const { return player && player->rate() > 0; }

void PlayerView::stop() {
  ui::Application::shared().idleTimerDisabled = false;
  endToken_ = {};
  cancelPendingHides();
  if (player) player->pause();
  pauseTimer();  // a second completed up to now is booked before the unload
  removePlayerTimeObserver();
  if (player) player->replaceCurrentItem(nullptr);
  if (playerItem && statusObserver_) playerItem->removeStatusObserver(*statusObserver_);
  statusObserver_.reset();
  playerItem.reset();
  player.reset();
  stopTimer();
}

void PlayerView::seekToTimeWithSeconds(int32_t seconds) {
  if (!isLocalFile) {
    if (auto d = delegate.get()) d->showLoadingMessage(true);
  }
  if (player) player->seekToTime(seconds);
}

void PlayerView::releaseSeekBar() {
  isSeekBarValue = false;
  syncDuration();
}

double PlayerView::currentTime() const { return player ? player->currentTime() : 0; }

double PlayerView::totalTime() const {
  if (!playerItem) return 0;
  const double d = playerItem->duration();
  return std::isnan(d) ? 0 : d;
}

void PlayerView::removePlayerTimeObserver() {
  if (player && playTimeObserver) player->removeTimeObserver(*playTimeObserver);
  playTimeObserver.reset();
}

void PlayerView::cancelPendingHides() {
  if (auto* loop = base::RunLoop::mainIfAny())
    for (auto id : pendingHides_) loop->cancel(id);
  pendingHides_.clear();
}

void PlayerView::syncDuration() {
  if (isSeekBarValue || !playerItem) return;
  const auto ranges = playerItem->loadedTimeRanges();
  const double loaded = ranges.empty() ? 0 : ranges.front().duration;
  const float ratio = static_cast<float>(loaded / playerItem->duration());
  if (!(ratio > 0)) return;  // NaN (length unknown) fails too
  auto d = delegate.get();
  if (d) d->showLoadingMessage(false);
  const double now = currentTime();
  if (d) d->currentDuration(now, totalTime());
  base::Notification n;
  n.name = kLoadInfoWithPos;
  n.sender = this;
  n.userInfo["NAME"] = std::string("PLAY");
  n.userInfo["POS"] = static_cast<int32_t>(now);
  base::NotificationCenter::defaultCenter().post(n);
}

void PlayerView::playerItemDidReachEnd() {
  // The lesson is no longer playing: its clock stops with it.
  pauseTimer();
  if (auto d = delegate.get()) d->currentPlayerStop();
}

// --- the study clock
//
// The clock counts the media played, not the time that passed: what the
// item's position advanced while playing (PlayerItem::playedTime), taken at
// each fire, pause and change of item. While the media loads or a stream
// waits for data nothing is played, and a seek's jump is no playing. The
// fire comes again when a second more would have been played, so seconds
// fall on the media's own beat and the end of the media books the last one
// at most once.

void PlayerView::takePlayed(const media::PlayerItem& item) {
  const int64_t played = std::llround(item.playedTime() * 1e6);
  if (played > markUs_) carriedUs_ += played - markUs_;
  markUs_ = played;
}

void PlayerView::bookPlayed() {
  if (playerItem) takePlayed(*playerItem);
  while (carriedUs_ >= kSecondUs - kSnapUs) {
    carriedUs_ -= kSecondUs;
    addStudySecond();
  }
}

void PlayerView::planClock() {
  const int64_t left = std::max<int64_t>(kSnapUs, kSecondUs - carriedUs_);
  sessionTimer->setFireDate(mainLoop().now() + static_cast<double>(left) / 1e6);
}

void PlayerView::startTimer() {
  if (!player || clockRunning_) return;
  clockRunning_ = true;
  if (playerItem) takePlayed(*playerItem);
  if (!sessionTimer || !sessionTimer->isValid()) {
    std::weak_ptr<ui::View> weak = sharedView();
    sessionTimer = base::Timer::scheduled(kClockInterval, true, [weak](base::Timer&) {
      if (auto self = std::dynamic_pointer_cast<PlayerView>(weak.lock())) self->handleControlsTimer();
    });
  }
  // What was played of the current second before a pause counts on.
  planClock();
}

void PlayerView::pauseTimer() {
  if (clockRunning_) {
    clockRunning_ = false;
    // A second completed at the very moment of the pause (the end of the
    // media falling on the clock's beat) still counts.
    bookPlayed();
  }
  if (sessionTimer) sessionTimer->setFireDate(base::Timer::distantFuture());
}

void PlayerView::stopTimer() {
  if (sessionTimer && sessionTimer->isValid()) sessionTimer->invalidate();
  sessionTimer.reset();
  clockRunning_ = false;
  carriedUs_ = 0;
  markUs_ = 0;
}

void PlayerView::handleControlsTimer() {
  if (!clockRunning_) return;
  bookPlayed();
  planClock();
}

void PlayerView::addStudySecond() { studytime::addOneSecond(); }

// --- drags on the video

void PlayerView::touchesBegan(const ui::Touches& touches, const ui::Event& event) {
  if (auto* t = event.firstTouch()) startPoint = t->locationInView(this);
  moveType = 0;
  isMove = false;
  ui::View::touchesBegan(touches, event);
}

void PlayerView::touchesMoved(const ui::Touches& touches, const ui::Event& event) {
  ui::View::touchesMoved(touches, event);
  if (!isFirstLoading) return;
  auto* t = event.firstTouch();
  if (!t) return;
  const ui::Point p = t->locationInView(this);
  const float dx = static_cast<float>(p.x - startPoint.x);
  const float dy = static_cast<float>(p.y - startPoint.y);
  if (moveType == 0) {
    if (std::fabs(dy) > std::fabs(dx)) {
      moveType = 1;
    } else {
      moveType = 2;
      isMove = true;
    }
  }
  if (moveType == 2) {
    if (isChangDuration) {
      if (auto d = delegate.get())
        d->changCurrentDuration(static_cast<int32_t>(dx / kPointsPerSecond), dx >= 0, false);
    }
    return;
  }
  auto& volume = media::OutputVolume::shared();
  double v = volume.volume();
  if (dy > 0) v = std::max(0.0, v - kVolumeStep);
  else if (dy < 0) v = std::min(1.0, v + kVolumeStep);
  volume.setVolume(v);
  startPoint = p;
}

void PlayerView::touchesEnded(const ui::Touches& touches, const ui::Event& event) {
  endTouch();
  ui::View::touchesEnded(touches, event);
}

void PlayerView::touchesCancelled(const ui::Touches& touches, const ui::Event& event) {
  endTouch();
  ui::View::touchesCancelled(touches, event);
}

void PlayerView::endTouch() {
  if (!isMove) return;
  moveType = 0;
  if (isChangDuration) {
    if (auto d = delegate.get()) d->changCurrentDuration(0, true, true);
  }
}

void PlayerView::describe(ui::DescribeContext& context) const {
  std::string line = "video";
  if (!name.empty()) line += " @" + name;
  if (!playerItem) {
    line += " (empty)";
  } else if (playerItem->status() == media::ItemStatus::Failed) {
    line += " (cannot be played)";
  } else if (!isFirstLoading) {
    line += " (loading)";
  } else {
    line += " " + lessonmedia::clockText(currentTime()) + "/" + lessonmedia::clockText(totalTime()) + (isPlaying() ? " playing" : " paused");
  }
  if (turned(*this)) line += " (landscape)";
  context.line(line);
  describeSubviews(context);
}
