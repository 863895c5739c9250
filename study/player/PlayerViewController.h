#pragma once
// The video player inside the course page of a video course: one lesson at
// a time, small at the top of the page or full screen, with a play button,
// previous and next, a seek bar with the time, the chapter panel, and in
// full screen a title bar and the quality button. The course page decides
// which lesson plays and whether it may; it makes a new player for every
// lesson and hears the player through PlayerViewControllerDelegate. The
// video, the position ticks and the study clock are the PlayerView's.
//
//   player->delegate = page;
//   player->mediaID = "1001_sco01";
//   player->loadScorm(lesson, path);   // does not play
//   player->startPlayer(true);
//   player->setTimeWith(studyRow);     // resumes at the stored position
//   ...
//   player->stopPlayer();              // before the page lets it go
//
// THREADS: main thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/base/RunLoop.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/Weak.h"
#include "shell/BaseViewController.h"
#include "study/player/ChapterListView.h"
#include "study/player/DefinitionView.h"
#include "study/player/PlayerView.h"

class ImsmanifestXML;

namespace ui {
class Button;
class Label;
class Slider;
}  // namespace ui

class PlayerViewControllerDelegate : public ui::Delegate {
 public:
  // 10: enter full screen; 11: leave it.
  virtual void changeSizeWith(int32_t size) {}
  // The large play cover was tapped.
  virtual void buttonClicked() {}
  // The position in seconds ("%f"), at each tick and seek-bar move.
  virtual void changeTimeStamp(const std::string& position) {}
  // YES next lesson, NO previous.
  virtual void nextClass(bool next) {}
  // A quality was chosen.
  virtual void changeDefinition() {}
  // A lesson was chosen in the chapter panel.
  virtual void selectPlayerCourse(const ui::IndexPath& indexPath) {}
};

class PlayerViewController : public BaseViewController,
                             public PlayerViewDelegate,
                             public DefinitionDelegate,
                             public ChapterListViewDelegate,
                             public ui::GestureRecognizerDelegate {
 public:
  static constexpr int64_t kPlaying = 0;  // play button tags
  static constexpr int64_t kPaused = 1;
  static constexpr int64_t kSmall = 10;  // size button tags
  static constexpr int64_t kFull = 11;
  static constexpr int64_t kNextTag = 51;
  static constexpr double kControlsTimeout = 10.0;
  static constexpr double kBarsDuration = 0.3;
  static constexpr double kSeekBarRelease = 1.0;
  static constexpr double kBarHeight = 40;

  ~PlayerViewController() override;

  ui::Weak<PlayerViewControllerDelegate> delegate;
  std::string mediaID;

  bool isShowToolView = false;  // YES while the bars are hidden
  bool isLocalFile = false;
  bool isFull = false;
  ui::IndexPath defaultIndexPath;
  std::shared_ptr<ImsmanifestXML> currentIms;
  std::string totalTime;
  std::string filepath;
  std::string scormNO;
  std::shared_ptr<base::Timer> toolbarTimer;
  std::shared_ptr<DefinitionView> definitionView;
  ChapterListView::Shown chapterList;

  // --- outlets
  std::shared_ptr<PlayerView> playerView;  // the nib's mainView
  std::shared_ptr<ui::View> loadingView, blackView, toolView, topBlackView, topView, playView;
  std::shared_ptr<ui::Slider> seekBar;
  std::shared_ptr<ui::Button> playButton, sizeButton, nextButton, preButton, listButton, backButton,
      definitionButton;
  std::shared_ptr<ui::Label> timeLabel, timeLabel1, titleLabel;
  double timeLabelWidth = 0;
  double definitionButtonWidth = 0;

  void loadView() override;
  void viewDidLoad() override;
  void viewDidLayoutSubviews() override;

  // --- what the course page calls
  void loadScorm(const std::shared_ptr<ImsmanifestXML>& lesson, const ui::IndexPath& indexPath);
  void startPlayer(bool play);
  void setTimeWith(const std::optional<nlohmann::json>& row);
  void stopPlayer();
  void openFull(const std::shared_ptr<ImsmanifestXML>& lesson);
  void closeFull();
  void tapGesture();
  bool isPlaying() const;

  // --- actions of the controls
  void palyOrPause();
  void nextClass(ui::Button& button);
  void showCourseList();
  void changeSize();
  void startPlayVideo();
  void goBack();
  void definitionPush();
  void seekBarValueChanged();
  void seekBarValueChangedEnd();

  void startPlay(bool play);
  void startTimer();
  void stopTimer();

  // --- PlayerViewDelegate
  void readyToPlay(double duration) override;
  void currentDuration(double current, double duration) override;
  void showLoadingMessage(bool show) override;
  void currentPlayerStop() override;
  // --- DefinitionDelegate, ChapterListViewDelegate
  void definitionButtonClick(int64_t tag) override;
  void selectCourse(const ui::IndexPath& indexPath) override;
  // The tap on the video leaves buttons and the seek bar alone.
  bool gestureRecognizerShouldReceiveTouch(ui::GestureRecognizer& recognizer, const ui::Touch& touch) override;

 private:
  void layoutControls();
  void setPlayImage(bool playing);
  void showTimes(double position);
  bool decideLocal();
  void closeChapterList();
  base::ScheduledTasks pending_;
};
