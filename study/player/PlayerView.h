#pragma once
// The media surface of the lesson players (the embedded course-page player,
// the single-video player and the three-screen player): it loads a local
// file or a stream, tells its owner when the media is ready and how long it
// is, reports the position ten times a second (to the owner, and to anyone
// as the "PLAY" form of "loadInfoWithPos"), turns finger drags on the video
// into seek offsets (horizontal) or volume steps (vertical), and runs the
// study clock that adds one second to the lesson's study row per second
// played. It has no controls of its own.
//
//   playerView->delegate = this;
//   playerView->isLocalFile = local;
//   playerView->initWithURL(address);     // loads; does not play
//   playerView->seekToTimeWithSeconds(30);
//   playerView->play();                   // plays and counts study time
//   ...
//   playerView->stop();                   // before another address, and at the end
//
// The study clock books each second under DataManager's mediaID and the
// open course's enrolment at that moment. It counts the media played: the
// position's advance while the lesson plays, from play() to pause(), stop()
// or the end of the media. Nothing counts while the media loads or a stream
// waits for data (the position stands still), and a seek's jump is not
// playing. A pause keeps the part of a second already played, so the
// seconds counted are the whole seconds played, however often the user
// pauses. A view that was stopped (or never loaded) counts nothing until it
// loads again.
//
// THREADS: main thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/View.h"
#include "platform/ui/Weak.h"

namespace media {
class Player;
class PlayerItem;
}  // namespace media

class PlayerViewDelegate : public ui::Delegate {
 public:
  // The loaded item first became ready; its duration in seconds.
  virtual void readyToPlay(double duration) {}
  // A position tick that found buffered media.
  virtual void currentDuration(double current, double duration) {}
  // A horizontal drag on the video: whole seconds from where the finger went
  // down (three points a second); `end` once when the finger lifts.
  virtual void changCurrentDuration(int32_t offset, bool forward, bool end) {}
  // Show (before a streamed seek) or hide (after each tick) the loading sign.
  virtual void showLoadingMessage(bool show) {}
  // The media played to its end.
  virtual void currentPlayerStop() {}
};

class PlayerView : public ui::View {
 public:
  // Posted at each position report: sender the view, user info "NAME" =
  // "PLAY" and "POS" = the position in whole seconds (int32_t).
  static constexpr const char* kLoadInfoWithPos = "loadInfoWithPos";
  static constexpr double kTickInterval = 0.1;
  static constexpr double kClockInterval = 1.0;
  static constexpr double kVolumeStep = 0.0225;
  static constexpr double kPointsPerSecond = 3.0;

  explicit PlayerView(ui::Rect frame = {});
  ~PlayerView() override;

  std::shared_ptr<media::Player> player;
  std::shared_ptr<media::PlayerItem> playerItem;
  std::optional<uint64_t> playTimeObserver;
  bool isFirstLoading = false;  // the current load has reported ready
  bool isMove = false;          // the current touch is a seek drag
  ui::Point startPoint;
  int32_t moveType = 0;  // 0 not yet classed, 1 volume, 2 seek
  std::shared_ptr<base::Timer> sessionTimer;

  bool isChangDuration = true;  // report seek drags
  bool isLocalFile = false;     // no loading sign on seeks
  bool isSeekBarValue = false;  // the owner's seek bar is held: no position reports
  ui::Weak<PlayerViewDelegate> delegate;

  // Loads the address (a local path, "file://" or http(s)); does not play.
  void initWithURL(const std::string& address);
  void play();
  void pause();
  // Unloads everything and ends the study clock.
  void stop();
  void seekToTimeWithSeconds(int32_t seconds);
  // The owner's seek bar lets go: position reports come again, the first at
  // once, so that the bars tell the time the video is at from that moment
  // (not the one the finger left until the next tick).
  void releaseSeekBar();
  double currentTime() const;
  double totalTime() const;
  bool isPlaying() const;

  // --- the study clock
  void startTimer();
  void pauseTimer();
  void stopTimer();
  void handleControlsTimer();

  void removePlayerTimeObserver();
  // One position report (the periodic observer's work).
  void syncDuration();
  void playerItemDidReachEnd();

  void touchesBegan(const ui::Touches& touches, const ui::Event& event) override;
  void touchesMoved(const ui::Touches& touches, const ui::Event& event) override;
  void touchesEnded(const ui::Touches& touches, const ui::Event& event) override;
  void touchesCancelled(const ui::Touches& touches, const ui::Event& event) override;
  void describe(ui::DescribeContext& context) const override;

 private:
  void itemStatusChanged(int status);
  // One second more in the study row of the lesson studied now.
  void addStudySecond();
  // Adds what the item played since the mark to what is carried, and marks.
  void takePlayed(const media::PlayerItem& item);
  // Books the whole seconds carried.
  void bookPlayed();
  // Sets the clock to fire when the current second will have been played.
  void planClock();
  void endTouch();
  void cancelPendingHides();

  std::optional<uint64_t> statusObserver_;
  base::NotificationCenter::Token endToken_;
  std::set<base::RunLoop::TaskId> pendingHides_;
  // How much of the current item's played media has been counted, and what
  // was played and not yet booked (microseconds).
  int64_t markUs_ = 0;
  int64_t carriedUs_ = 0;
  bool clockRunning_ = false;
};
