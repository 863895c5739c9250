#pragma once
// The three-screen player (scene "ThreeScreenPlayViewController"), in
// landscape: a lesson's voice (its downloaded "1.mp3" or the stream), its
// slides (one PDF deck of the package), an outline or the slide thumbnails
// in a left pane, the captions under the slides, and a menu pane built from
// the package's course file that switches between the slides and the
// package's own web pages. Slides, outline and captions follow the voice;
// the voice follows a slide move, a thumbnail, the forward and back buttons
// and an outline row. The screen's root view is the player view.
//
// Openers (the course page, the download list) present it and then, in the
// presentation's completion, call setCourseID, loadCourseWithCourse and
// seekTimeTo (ThreeScreenLesson); they have made the course
// DataManager::currentCourse and the lesson DataManager::mediaID.
//
// Files, all under the user folder's "course/<course>/<lesson>/": "1.mp3"
// (local play), "caption.srt" (or "data/caption.srt"), "data/course.xml"
// (the menu and the deck), "data/data.xml" (slide starts, the outline, the
// course test) and the deck and pages in "data/". A missing file leaves its
// part out: no captions, no menu or slides, no outline.
//
// Protocol (all on the main thread, delivered synchronously, heard only
// while the screen is on show): "loadInfoWithPos" with "NAME" "PLAY" (the
// player view, each position report: slides and outline follow, at most
// once per second and never backwards), "PPT" (a slide the learner moved
// to: the voice seeks to its start) or "LIST" (an outline section: the
// voice seeks there); "loadPDFWithSrc" (an outline page: the web view shows
// it); "showExam" (the course test ended: it hides and the voice plays on).
//
// THREADS: main thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/model/Caption.h"
#include "core/package/CourseXML.h"
#include "core/package/ParseManager.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/WebView.h"
#include "shell/BaseViewController.h"
#include "study/player/CourseTestViewController.h"
#include "study/player/LessonScreens.h"
#include "study/player/ListView.h"
#include "study/player/PPTView.h"
#include "study/player/PlayerView.h"

class ImsmanifestXML;
namespace base {
struct Notification;
}
namespace ui {
class Button;
class Label;
class ScrollView;
class Slider;
class StrokeLabel;
}  // namespace ui

class ThreeScreenPlayViewController : public BaseViewController,
                                      public ThreeScreenLesson,
                                      public PlayerViewDelegate,
                                      public ui::GestureRecognizerDelegate,
                                      public ui::AlertViewDelegate,
                                      public ui::WebViewDelegate {
 public:
  static constexpr const char* kSceneIdentifier = "ThreeScreenPlayViewController";
  static constexpr const char* kLoadInfoWithPos = "loadInfoWithPos";
  static constexpr const char* kLoadPDFWithSrc = "loadPDFWithSrc";
  static constexpr double kStartDelay = 0.2;
  static constexpr double kPageLabelDelay = 0.7;
  static constexpr double kThumbnailSeekDelay = 2.0;
  static constexpr double kControlsTimeout = 10.0;
  static constexpr double kPaneDuration = 0.3;
  static constexpr double kSideInset = 13;
  static constexpr int64_t kPaneTag = 100;
  static constexpr int64_t kCellularAlert = 10;
  static constexpr int64_t kPlaying = 0;
  static constexpr int64_t kPaused = 1;

  ThreeScreenPlayViewController();
  ~ThreeScreenPlayViewController() override;

  // --- views (the layout's outlets)
  std::shared_ptr<ui::View> navView, toolView;
  std::shared_ptr<ui::Slider> seekBar;
  std::shared_ptr<ui::Label> currentTimeLabel, courseTitle, pptPageLabel;
  std::shared_ptr<ui::Button> playButton, goBackButton, forwardButton, backwardButton;
  std::shared_ptr<ui::View> loadingView;
  std::shared_ptr<ui::StrokeLabel> captionView;
  std::shared_ptr<ui::View> contentView, PPTContentView;
  std::shared_ptr<ui::WebView> webView;
  std::shared_ptr<ui::View> menuViewBg;
  std::shared_ptr<ui::ScrollView> menuView;
  std::shared_ptr<ui::Button> menuButton, listButton, pptButton;
  std::shared_ptr<ui::View> leftViewBg;
  std::shared_ptr<ui::LayoutConstraint> menuRightLayout, listLeftLayout, pptLeftLayout, leftViewLayout,
      rightViewLayout;
  std::shared_ptr<ui::ScrollView> pptListView;

  // --- state
  bool isShowToolView = false;  // the bars and side buttons are hidden
  bool isLocal = false;
  std::shared_ptr<base::Timer> toolbarTimer;
  std::string totalTime;
  std::vector<std::shared_ptr<Caption>> captionArray;
  std::vector<std::shared_ptr<CourseXML>> courseXMLList;
  ParseManager::DataXML dictionary;
  std::shared_ptr<PlayerView> playerView;
  std::shared_ptr<PPTView> pptView;
  std::shared_ptr<ListView> listView;
  std::string courseNO;  // course number "/" lesson folder
  int32_t currentPos = 0;
  std::shared_ptr<CourseTestViewController> courseTestViewController;
  std::shared_ptr<ImsmanifestXML> imsanifest;
  std::string courseID;

  bool sendsStudyRecordItself() const override { return true; }
  bool shouldAutorotate() const override { return true; }
  unsigned supportedInterfaceOrientations() const override { return ui::OrientationMaskLandscape; }
  bool prefersStatusBarHidden() const override { return true; }

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidLayoutSubviews() override;

  // --- the openers' calls
  void setCourseID(const std::string& id) override { courseID = id; }
  void loadCourseWithCourse(const std::shared_ptr<ImsmanifestXML>& lesson, bool local) override;
  void seekTimeTo(const std::optional<nlohmann::json>& row) override;

  // --- actions
  void goBack();
  void palyOrPause();
  void doForwardOrBackward(int64_t tag);
  void leftButtonClick(int64_t tag);
  void showMenuButtonClick();
  void menuClick(int64_t tag);
  void goPDFpage(int64_t tag);
  void tapGesture();
  void seekBarValueChanged();
  void seekBarValueChangedEnd();

  // --- the synchronisation
  void loadInfoWithPos(const base::Notification& notification);
  void setPPTAndListWithPos(int32_t pos);
  void loadPDFWithSrc(const base::Notification& notification);
  void showCaption(int32_t seconds);
  void showExam(const base::Notification& notification);

  // --- player view
  void readyToPlay(double duration) override;
  void currentDuration(double current, double duration) override;
  void showLoadingMessage(bool show) override;
  void currentPlayerStop() override;

  // --- the rest
  void changeTimeStamp(const std::string& position);
  static std::string timeToString(double seconds);
  void startTimer();
  void stopTimer();
  void showOrHiddenToolBar();
  void showView(ui::View& pane, bool show, bool left);
  void isContinuePlay();
  void viewDidEnterBackground();
  // The rows of the thumbnails and their height.
  double thumbnailHeight() const;
  bool leftPaneOpen() const { return leftViewLayout->constant < 0; }
  bool menuPaneOpen() const { return rightViewLayout->constant < 0; }

  bool gestureRecognizerShouldReceiveTouch(ui::GestureRecognizer& recognizer, const ui::Touch& touch) override;
  void alertViewClickedButtonAtIndex(ui::AlertView& alertView, int64_t buttonIndex) override;
  bool shouldStartLoadWithRequest(ui::WebView& webView, const ui::URLRequest& request,
                                  ui::WebViewNavigationType navigationType) override;

 private:
  void loadCourseXMLList();
  void loadPPTListView();
  void startPlayPPT();
  void setPlaying(bool playing);
  void refreshPageLabel();
  void showPage(const std::string& src);
  std::string packagePath(const std::string& relative) const;
  std::string deckPath() const;
  void after(double seconds, std::function<void(ThreeScreenPlayViewController&)> work);
  void teardown();
  base::ScheduledTasks pending_;
  bool tornDown_ = false;
  bool seekBarConnected_ = false;
};
