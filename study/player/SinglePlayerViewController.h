#pragma once
// The full-screen, landscape-only player of the download list (scene
// "SinglePlayerViewController") for the lessons of a video course: it plays
// the chosen lesson from its downloaded file (or streams it when the file
// is missing), resumes each lesson at its stored position and stores its
// duration and position, and moves to another lesson by the chapter panel
// or, at the end of one, to the next playable lesson. Every lesson it
// reaches gets its study visit, so its time counts as the first one's.
//
//   hub.currentCourse = course; hub.mediaID = key;   // the opener's part
//   auto player = std::dynamic_pointer_cast<SinglePlayerViewController>(
//       ui::Storyboard::named("Main")->instantiate("SinglePlayerViewController"));
//   player->course = course;
//   player->ims = lesson;
//   navigation->presentViewController(player, true);
//
// THREADS: main thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/IndexPath.h"
#include "shell/BaseViewController.h"
#include "study/player/ChapterListView.h"
#include "study/player/DefinitionView.h"
#include "study/player/PlayerView.h"

class Course;
class ImsmanifestXML;

namespace ui {
class Button;
class Label;
class Slider;
}  // namespace ui

class SinglePlayerViewController : public BaseViewController,
                                   public ChapterListViewDelegate,
                                   public DefinitionDelegate,
                                   public PlayerViewDelegate,
                                   public ui::AlertViewDelegate {
 public:
  static constexpr const char* kSceneIdentifier = "SinglePlayerViewController";
  static constexpr const char* kLastLessonText = "已经是最后一讲";
  static constexpr const char* kNetworkFailedText = "网络连接失败! ";
  static constexpr double kResumeDelay = 0.2;
  static constexpr double kControlsTimeout = 10.0;
  static constexpr double kSeekBarRelease = 1.0;
  static constexpr double kBarHeight = 40;

  ~SinglePlayerViewController() override;

  std::shared_ptr<Course> course;
  std::shared_ptr<ImsmanifestXML> ims;

  bool _ifPlay = false;
  std::string _totalTime;
  std::optional<ui::IndexPath> _indexPath;
  std::vector<std::shared_ptr<ImsmanifestXML>> _listArray;
  std::shared_ptr<base::Timer> _timer;
  std::shared_ptr<ImsmanifestXML> _imsXML;
  std::shared_ptr<DefinitionView> _definitionView;
  ChapterListView::Shown _chapterList;
  bool barsShown = true;

  std::shared_ptr<PlayerView> _playerView;
  std::shared_ptr<ui::View> _loadingView, _topView, _bottomView;
  std::shared_ptr<ui::Button> _backButton, _playButton, _definitionButton, _listButton;
  std::shared_ptr<ui::Label> _titleLabel, _timeLabel;
  std::shared_ptr<ui::Slider> _seekBar;
  double definitionButtonWidth = 0;

  bool sendsStudyRecordItself() const override { return true; }
  bool shouldAutorotate() const override { return true; }
  unsigned supportedInterfaceOrientations() const override { return ui::OrientationMaskLandscape; }

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidLayoutSubviews() override;

  void loadMainView();
  // Loads and plays the lesson (after the network question when needed).
  void loadMainData(const std::shared_ptr<ImsmanifestXML>& lesson);
  void startPlayNextClass();
  void seekToTime();
  void changeTimeStamp(const std::string& position);

  // --- actions
  void goBack();
  void playAction();
  void tapClickAction();
  void showCourseListAction();
  void showDefinitionView();
  void seekBarValueChanged();
  void seekBarValueChangedEnd();
  void startPlay(bool play);

  // --- delegates
  void readyToPlay(double duration) override;
  void currentDuration(double current, double duration) override;
  void showLoadingMessage(bool show) override;
  void currentPlayerStop() override;
  void definitionButtonClick(int64_t tag) override;
  void selectCourse(const ui::IndexPath& indexPath) override;
  void alertViewClickedButtonAtIndex(ui::AlertView& alertView, int64_t buttonIndex) override;

 private:
  bool isNetWork();
  std::string keyOf(const ImsmanifestXML& lesson) const;
  void startTimer();
  void stopTimer();
  void closeChapterList();
  void teardown();
  void after(double seconds, std::function<void(SinglePlayerViewController&)> work);
  std::shared_ptr<ImsmanifestXML> lessonAt(const ui::IndexPath& path) const;
  std::shared_ptr<ImsmanifestXML> refused_;  // the lesson waiting for the cellular answer
  base::ScheduledTasks pending_;
  bool tornDown_ = false;
};
