/*
 * Builds and drives the embedded lesson player. A PlayerView fills the root, with a large play
 * cover, a top bar (back and title, shown only in full screen), a bottom tool bar and a loading
 * sign laid over it. As the PlayerView's delegate, the controller turns its reports into time
 * labels, seek-bar moves and calls to its own delegate: readyToPlay sets the total, each tick
 * moves the thumb, and the end of the media asks for the next class. toolbarTimer is a one-shot
 * countdown that hides the bars through tapGesture. loadScorm must run before playing, and
 * stopPlayer unloads.
 */
#include "study/player/PlayerViewController.h"

#include <cmath>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "core/model/Course.h"
#include "core/model/ImsmanifestXML.h"
#include "core/net/DataManager.h"
#include "core/store/StudyDao.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/Touch.h"
#include "study/player/LessonMedia.h"
#include "study/player/LoadingSign.h"

namespace {

const ui::Color kOrange = ui::Color::rgb(255, 128, 0);

// A custom-type button named by the outlet string, showing the image loaded by that name.
std::shared_ptr<ui::Button> imageButton(const std::string& outlet, const std::string& image) {
  auto b = ui::Button::make(ui::ButtonType::Custom);
  b->name = outlet;
  b->setImage(ui::Image::named(image));
  return b;
}

// Both time labels read 00:00/00:00 until readyToPlay supplies the total.
std::shared_ptr<ui::Label> timeText(const std::string& outlet) {
  auto l = std::make_shared<ui::Label>();
  l->name = outlet;
  l->font = ui::Font::system(11);
  l->textColor = ui::Color::whiteColor();
  l->setText("00:00/00:00");
  return l;
}

}  // namespace

// Stopping the player view books the study seconds completed so far and unloads the media.
PlayerViewController::~PlayerViewController() {
  if (toolbarTimer) toolbarTimer->invalidate();
  pending_.cancelAll();
  if (playerView) playerView->stop();
}

void PlayerViewController::loadView() {
  // Starts at screen width and 180 high; layoutControls later re-fits every child to whatever
  // bounds the root ends up with.
  auto root = std::make_shared<ui::View>(ui::Rect{0, 0, ui::Screen::main().size().width, 180});
  root->setBackgroundColor(ui::Color::blackColor());
  root->name = "player";
  setView(root);
  playerView = std::make_shared<PlayerView>();
  playerView->name = "mainView";
  root->addSubview(playerView);

  playView = std::make_shared<ui::View>();
  playView->name = "playView";
  // The cover must stay playView's first subview, because viewDidLoad and layoutControls find it
  // at index 0.
  auto cover = imageButton("playCover", "btn_play_large");
  cover->setTitle("播放");
  playView->addSubview(cover);
  root->addSubview(playView);

  topBlackView = std::make_shared<ui::View>();
  topBlackView->setBackgroundColor(ui::Color::white(0, 0.3));
  topView = std::make_shared<ui::View>();
  topView->name = "topView";
  backButton = imageButton("backButton", "go_back");
  backButton->setBackgroundColor(ui::Color::white(0, 0.5));
  titleLabel = std::make_shared<ui::Label>();
  titleLabel->name = "titleLabel";
  titleLabel->textColor = ui::Color::whiteColor();
  titleLabel->font = ui::Font::system(15);
  topView->addSubview(backButton);
  topView->addSubview(titleLabel);
  root->addSubview(topBlackView);
  root->addSubview(topView);

  blackView = std::make_shared<ui::View>();
  blackView->setBackgroundColor(ui::Color::white(0, 0.3));
  toolView = std::make_shared<ui::View>();
  toolView->name = "toolView";
  playButton = imageButton("playButton", "btn_play_blue");
  // playButton's tag holds the play state that palyOrPause reads. nextButton's kNextTag marks it
  // as forward, and preButton keeps its default tag, so nextClass reads it as back.
  playButton->tag = kPaused;
  preButton = imageButton("preButton", "btn_pre_blue");
  nextButton = imageButton("nextButton", "btn_next_blue");
  nextButton->tag = kNextTag;
  for (auto& b : {preButton, nextButton}) b->setBackgroundColor(ui::Color::white(0, 0.5));
  seekBar = std::make_shared<ui::Slider>();
  seekBar->name = "seekBar";
  seekBar->setThumbImage(ui::Image::named("ico_item0"));
  timeLabel = timeText("timeLabel");
  timeLabel1 = timeText("timeLabel1");
  definitionButton = ui::Button::make(ui::ButtonType::Custom);
  definitionButton->name = "definitionButton";
  definitionButton->layer().borderColor = kOrange;
  definitionButton->layer().borderWidth = 1.0;
  definitionButton->setTitle("标清");
  definitionButton->setHidden(true);
  listButton = imageButton("listButton", "btn_list_blue");
  sizeButton = imageButton("sizeButton", "btn_fullsrc_blue");
  sizeButton->tag = kSmall;
  for (auto v : std::vector<std::shared_ptr<ui::View>>{playButton, preButton, nextButton, seekBar, timeLabel,
                                                       timeLabel1, definitionButton, listButton, sizeButton})
    toolView->addSubview(v);
  root->addSubview(blackView);
  root->addSubview(toolView);

  // layoutControls centres it and showLoadingMessage toggles it.
  loadingView = player::makeLoadingSign({0, 0, 80, 80});
  root->addSubview(loadingView);
}

void PlayerViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  // A width of 0 hides the large time label in the small size, where only timeLabel1 shows.
  timeLabelWidth = 0;
  playerView->delegate = this;
  loadingView->layer().cornerRadius = 10;
  loadingView->clipsToBounds = true;
  topView->setHidden(true);
  topBlackView->setHidden(true);

  std::weak_ptr<ui::ViewController> weak = sharedController();
  // Each target holds only a weak reference, so a control firing after the controller is gone does
  // nothing. The cast to Button suits only buttons, so the seek bar gets its own lambdas below.
  auto on = [weak](auto action) {
    return [weak, action](ui::Control& c) {
      if (auto self = ui::lockAs<PlayerViewController>(weak)) action(*self, static_cast<ui::Button&>(c));
    };
  };
  playButton->addTarget(ui::TouchUpInside, on([](PlayerViewController& s, ui::Button&) { s.palyOrPause(); }));
  preButton->addTarget(ui::TouchUpInside, on([](PlayerViewController& s, ui::Button& b) { s.nextClass(b); }));
  nextButton->addTarget(ui::TouchUpInside, on([](PlayerViewController& s, ui::Button& b) { s.nextClass(b); }));
  listButton->addTarget(ui::TouchUpInside, on([](PlayerViewController& s, ui::Button&) { s.showCourseList(); }));
  sizeButton->addTarget(ui::TouchUpInside, on([](PlayerViewController& s, ui::Button&) { s.changeSize(); }));
  backButton->addTarget(ui::TouchUpInside, on([](PlayerViewController& s, ui::Button&) { s.goBack(); }));
  definitionButton->addTarget(ui::TouchUpInside,
                              on([](PlayerViewController& s, ui::Button&) { s.definitionPush(); }));
  if (auto* cover = playView->subviews().empty() ? nullptr : dynamic_cast<ui::Button*>(playView->subviews()[0].get()))
    cover->addTarget(ui::TouchUpInside, on([](PlayerViewController& s, ui::Button&) { s.startPlayVideo(); }));
  // ValueChanged fires throughout a drag. Lifting the finger inside or outside, or a cancel, ends
  // the drag once.
  seekBar->addTarget(ui::ValueChanged, [weak](ui::Control&) {
    if (auto self = ui::lockAs<PlayerViewController>(weak)) self->seekBarValueChanged();
  });
  seekBar->addTarget(ui::TouchUpInside | ui::TouchUpOutside | ui::TouchCancel, [weak](ui::Control&) {
    if (auto self = ui::lockAs<PlayerViewController>(weak)) self->seekBarValueChangedEnd();
  });
  auto tap = std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
    if (auto self = ui::lockAs<PlayerViewController>(weak)) self->tapGesture();
  });
  // The delegate filters touches (gestureRecognizerShouldReceiveTouch), so taps on buttons or the
  // slider do not toggle the bars.
  tap->delegate = this;
  playerView->addGestureRecognizer(tap);
  layoutControls();
}

void PlayerViewController::viewDidLayoutSubviews() { layoutControls(); }

void PlayerViewController::layoutControls() {
  // The right-hand group is sized from the right edge. With W 375 and a quality button 45 wide,
  // right = 375-5-30-5-30-5-45 = 255.
  const double W = view()->bounds().width(), H = view()->bounds().height();
  playerView->setFrame({0, 0, W, H});
  playView->setFrame({0, 0, W, H});
  if (!playView->subviews().empty()) playView->subviews()[0]->setFrame({W / 2 - 30, H / 2 - 30, 60, 60});
  topBlackView->setFrame({0, 0, W, kBarHeight});
  topView->setFrame({0, 0, W, kBarHeight});
  backButton->setFrame({5, 5, 30, 30});
  titleLabel->setFrame({45, 0, std::max(0.0, W - 55), kBarHeight});
  blackView->setFrame({0, H - kBarHeight, W, kBarHeight});
  toolView->setFrame({0, H - kBarHeight, W, kBarHeight});
  double x = 5;
  // Previous, play and next sit at x 5, 40 and 75, leaving x = 110 for the seek bar.
  for (auto* b : {preButton.get(), playButton.get(), nextButton.get()}) {
    b->setFrame({x, 5, 30, 30});
    x += 35;
  }
  const double right = W - 5 - 30 - 5 - 30 - 5 - definitionButtonWidth;
  sizeButton->setFrame({W - 35, 5, 30, 30});
  listButton->setFrame({W - 70, 5, 30, 30});
  definitionButton->setFrame({right, 8, definitionButtonWidth, 24});
  definitionButton->setHidden(definitionButtonWidth <= 0);
  // In the small size timeLabel1 takes 70 points left of `right`: with right 255 it spans
  // 185..255, and the seek bar is 255-0-70-110-5 = 70 wide.
  const double smallTime = timeLabel1->isHidden() ? 0 : 70;
  timeLabel->setFrame({right - timeLabelWidth, 0, timeLabelWidth, kBarHeight});
  timeLabel->setHidden(timeLabelWidth <= 0);
  // Hidden in full screen, so smallTime is 0 and the seek bar runs up to the 95-wide timeLabel.
  timeLabel1->setFrame({right - smallTime - timeLabelWidth, 0, smallTime, kBarHeight});
  seekBar->setFrame({x, 5, std::max(0.0, right - timeLabelWidth - smallTime - x - 5), 30});
  loadingView->setCenter({W / 2, H / 2});
}

// --- loading

bool PlayerViewController::decideLocal() {
  // Returns whether the current lesson plays from a local file. With no course or lesson it
  // reports not local and leaves scormNO and filepath as they were.
  auto course = DataManager::sharedManager().currentCourse;
  if (!course || !currentIms) return isLocalFile = false;
  auto source = lessonmedia::sourceOf(*course, *currentIms);
  scormNO = course->courseNO + "/" + currentIms->lessonFolder();
  filepath = source.path;
  return isLocalFile = source.local;
}

void PlayerViewController::loadScorm(const std::shared_ptr<ImsmanifestXML>& lesson, const ui::IndexPath& indexPath) {
  if (!lesson) return;
  // Forces the view to load so the outlets exist before they are used below.
  view();  // loaded
  defaultIndexPath = indexPath;
  currentIms = lesson;
  auto course = DataManager::sharedManager().currentCourse;
  // Only courses with definition 1 get a quality title and a preselection; kFirstTag offsets the
  // quality into the definition view's tags.
  if (course && course->definition == 1) {
    const int64_t quality = lessonmedia::playQuality();
    if (auto title = lessonmedia::qualityTitle(quality)) definitionButton->setTitle(*title);
    if (definitionView) definitionView->showDefinitionView(false, quality + DefinitionView::kFirstTag);
  }
  titleLabel->setText(lesson->title);
  // Without an open course the title is shown but nothing is loaded.
  if (!course) return;
  auto source = lessonmedia::sourceOf(*course, *lesson);
  scormNO = course->courseNO + "/" + lesson->lessonFolder();
  filepath = source.path;
  isLocalFile = source.local;
  // timeLabel1 is hidden only in full screen, so the quality button gets width here only in full
  // screen, for a streamed course that offers qualities.
  definitionButtonWidth = course->definition != 0 && !isLocalFile && timeLabel1->isHidden() ? 45 : 0;
  layoutControls();
  playerView->isLocalFile = isLocalFile;
  // Loads without playing; readyToPlay follows once the item is ready.
  playerView->initWithURL(source.address);
}

void PlayerViewController::setTimeWith(const std::optional<nlohmann::json>& row) {
  const double duration = lessonmedia::storedDuration(row);
  const double start = lessonmedia::resumePosition(row);
  // Resumes a stored lesson: play, start the bar countdown, then seek to the stored position.
  startPlay(true);
  startTimer();
  playerView->seekToTimeWithSeconds(static_cast<int32_t>(start));
  // Maps seconds onto the slider's range. With min 0, max 120, start 30 and duration 120 the thumb
  // goes to 30. A duration of 0 leaves the thumb where it is.
  if (duration > 0)
    seekBar->setValue(start * (seekBar->maximumValue - seekBar->minimumValue) / duration + seekBar->minimumValue);
}

void PlayerViewController::stopPlayer() {
  stopTimer();
  // Drops a pending seek-bar release so it cannot reach the view after it is stopped.
  pending_.cancelAll();
  if (playerView) playerView->stop();
}

bool PlayerViewController::isPlaying() const { return playerView && playerView->isPlaying(); }

// --- playing

void PlayerViewController::setPlayImage(bool playing) {
  playButton->tag = playing ? kPlaying : kPaused;
  playButton->setImage(ui::Image::named(playing ? "btn_pause_blue" : "btn_play_blue"));
}

void PlayerViewController::startPlay(bool play) {
  setPlayImage(play);
  if (play) playerView->play();
  else playerView->pause();
}

// Only playing hides the cover; pausing just changes the image and the state.
void PlayerViewController::startPlayer(bool play) {
  if (!play) {
    startPlay(false);
    return;
  }
  playView->setHidden(true);
  startTimer();
  startPlay(true);
}

void PlayerViewController::palyOrPause() {
  // Stopping first makes resumed playback restart the hide countdown from now. A pause leaves no
  // countdown, so the bars stay as they are.
  stopTimer();
  if (playButton->tag == kPaused) {
    startPlay(true);
    startTimer();
  } else {
    startPlay(false);
  }
}

void PlayerViewController::startPlayVideo() {
  if (auto* d = delegate.get()) d->buttonClicked();
}

// --- the media's reports

void PlayerViewController::readyToPlay(double duration) {
  // The bars stay until the next countdown starts.
  stopTimer();
  totalTime = lessonmedia::clockText(duration);
  auto course = DataManager::sharedManager().currentCourse;
  // Stores the length in the study row under mediaID and the enrolment, which is an empty id when
  // no course is open.
  StudyDao::sharedInstance().updateScormStudyDuration(duration, mediaID, course ? course->user_course_id : "");
  timeLabel->setText("00:00/" + totalTime);
  timeLabel1->setText("00:00/" + totalTime);
  // With the maximum equal to the duration, the slider's value reads in seconds, which
  // seekBarValueChangedEnd relies on.
  seekBar->maximumValue = duration;
}

void PlayerViewController::showTimes(double position) {
  const std::string text = lessonmedia::clockText(position) + "/" + totalTime;
  timeLabel->setText(text);
  timeLabel1->setText(text);
}

void PlayerViewController::currentDuration(double current, double duration) {
  showTimes(current);
  if (auto* d = delegate.get()) {
    char text[64];
    // The position goes to the delegate as "%f" text: 12.5 gives "12.500000".
    std::snprintf(text, sizeof text, "%f", current);
    d->changeTimeStamp(text);
  }
  if (duration > 0)
    seekBar->setValue((seekBar->maximumValue - seekBar->minimumValue) * current / duration + seekBar->minimumValue);
}

void PlayerViewController::showLoadingMessage(bool show) {
  loadingView->setHidden(!show);
  // While the sign shows, the player view takes no touches, so its drags and the tap on it are
  // off.
  playerView->userInteractionEnabled = !show;
}

void PlayerViewController::currentPlayerStop() {
  playerView->userInteractionEnabled = true;
  loadingView->setHidden(true);
  setPlayImage(false);
  // The end of the media leads on to the following class (forward).
  if (auto* d = delegate.get()) d->nextClass(true);
}

// --- seek bar

void PlayerViewController::seekBarValueChanged() {
  // Holds the position reports back, so the ticks do not pull the thumb back to the playing
  // position mid-drag.
  playerView->isSeekBarValue = true;
  startPlay(false);
  stopTimer();
  // The labels follow the thumb, not the media.
  showTimes(seekBar->value());
  if (auto* d = delegate.get()) {
    char text[64];
    std::snprintf(text, sizeof text, "%f", seekBar->value());
    d->changeTimeStamp(text);
  }
}

void PlayerViewController::seekBarValueChangedEnd() {
  startPlay(true);
  startTimer();
  // The slider value is in seconds, so it is truncated to a whole-second seek.
  playerView->seekToTimeWithSeconds(static_cast<int32_t>(seekBar->value()));
  std::weak_ptr<ui::View> weak = playerView;
  // Reports resume only after kSeekBarRelease, giving the seek time to land. If the view is gone,
  // nothing happens.
  pending_.after(kSeekBarRelease, [weak] {
    if (auto v = std::dynamic_pointer_cast<PlayerView>(weak.lock())) v->releaseSeekBar();
  });
}

// --- control bars

void PlayerViewController::startTimer() {
  // At most one countdown runs; calling again does not restart it.
  if (toolbarTimer) return;
  std::weak_ptr<ui::ViewController> weak = sharedController();
  toolbarTimer = base::Timer::scheduled(kControlsTimeout, false, [weak](base::Timer&) {
    auto self = ui::lockAs<PlayerViewController>(weak);
    if (!self) return;
    // Cleared before tapGesture, so its stopTimer does not invalidate the timer that is firing,
    // and a later startTimer can schedule anew.
    self->toolbarTimer.reset();
    self->tapGesture();
  });
}

void PlayerViewController::stopTimer() {
  if (toolbarTimer) toolbarTimer->invalidate();
  toolbarTimer.reset();
}

void PlayerViewController::tapGesture() {
  // isShowToolView is true while the bars are hidden: it takes the value of `hide`.
  const bool hide = !isShowToolView;
  auto views = std::vector<std::shared_ptr<ui::View>>{blackView, toolView, topBlackView, topView};
  isShowToolView = hide;
  if (hide) stopTimer();
  std::weak_ptr<ui::ViewController> weak = sharedController();
  ui::View::animate(
      kBarsDuration,
      [views, hide] {
        // The backing strips fade to 0.3 and the bars to full opacity, keeping the translucent
        // look.
        views[0]->setAlpha(hide ? 0 : 0.3);
        views[1]->setAlpha(hide ? 0 : 1.0);
        views[2]->setAlpha(hide ? 0 : 0.3);
        views[3]->setAlpha(hide ? 0 : 1.0);
      },
      [weak](bool) {
        auto self = ui::lockAs<PlayerViewController>(weak);
        // Once the bars are shown again, a new countdown hides them after kControlsTimeout.
        if (self && !self->isShowToolView) self->startTimer();
      });
}

bool PlayerViewController::gestureRecognizerShouldReceiveTouch(ui::GestureRecognizer&, const ui::Touch& touch) {
  auto v = touch.view.lock();
  // Touches that begin on a button or the slider are kept from the tap recogniser.
  return !(dynamic_cast<ui::Button*>(v.get()) || dynamic_cast<ui::Slider*>(v.get()));
}

// --- full screen

void PlayerViewController::changeSize() {
  const auto tag = sizeButton->tag;
  // The delegate gets the tag before it switches, that is, the size being left.
  if (auto* d = delegate.get()) d->changeSizeWith(static_cast<int32_t>(tag));
  if (tag == kSmall) openFull(currentIms);
  else closeFull();
}

void PlayerViewController::goBack() {
  // Tells the delegate kFull, the same as leaving full screen with the size button.
  if (auto* d = delegate.get()) d->changeSizeWith(kFull);
  closeFull();
}

void PlayerViewController::openFull(const std::shared_ptr<ImsmanifestXML>& lesson) {
  view();
  // Any earlier quality view is replaced, so only one is ever attached.
  if (definitionView) definitionView->removeFromSuperview();
  definitionView = std::make_shared<DefinitionView>(view()->bounds());
  definitionView->delegate = this;
  // Added last, so it lies above every other control.
  view()->addSubview(definitionView);
  isFull = true;
  sizeButton->tag = kFull;
  sizeButton->setImage(ui::Image::named("btn_closesrc_blue"));
  topView->setHidden(false);
  topBlackView->setHidden(false);
  timeLabelWidth = 95;
  timeLabel1->setHidden(true);
  if (lesson) currentIms = lesson;
  // Refreshes isLocalFile (and the paths) for the possibly new lesson before sizing the quality
  // button.
  decideLocal();
  auto course = DataManager::sharedManager().currentCourse;
  // No course, no quality choices or a local file means no quality button.
  definitionButtonWidth = !course || course->definition == 0 || isLocalFile ? 0 : 45;
  layoutControls();
}

void PlayerViewController::closeFull() {
  isFull = false;
  sizeButton->tag = kSmall;
  sizeButton->setImage(ui::Image::named("btn_fullsrc_blue"));
  topBlackView->setHidden(true);
  topView->setHidden(true);
  timeLabel1->setHidden(false);
  definitionButtonWidth = 0;
  timeLabelWidth = 0;
  // The quality view exists only in full screen, so definitionPush does nothing after this.
  if (definitionView) definitionView->removeFromSuperview();
  definitionView.reset();
  layoutControls();
}

// --- quality

void PlayerViewController::definitionPush() {
  if (!definitionView) return;
  // Re-fitted to the current bounds, which may have changed since openFull.
  definitionView->setFrame(view()->bounds());
  definitionView->showDefinitionView(true, lessonmedia::playQuality() + DefinitionView::kFirstTag);
}

// The chosen index is not used; the delegate decides what to change.
void PlayerViewController::definitionButtonClick(int64_t) {
  if (auto* d = delegate.get()) d->changeDefinition();
}

// --- chapter panel, previous and next

void PlayerViewController::showCourseList() {
  // The bars stay while the panel is open. Any open panel is closed first, so only one shows.
  stopTimer();
  closeChapterList();
  std::weak_ptr<ui::ViewController> weak = sharedController();
  chapterList = ChapterListView::show(*view(), this, defaultIndexPath, [weak] {
    if (auto self = ui::lockAs<PlayerViewController>(weak)) self->closeChapterList();
  });
}

void PlayerViewController::closeChapterList() {
  if (!chapterList.panel) return;
  std::weak_ptr<ui::ViewController> weak = sharedController();
  ChapterListView::close(chapterList, [weak] {
    // The hide countdown resumes once the panel has gone.
    if (auto self = ui::lockAs<PlayerViewController>(weak)) self->startTimer();
  });
}

void PlayerViewController::selectCourse(const ui::IndexPath& indexPath) {
  if (auto* d = delegate.get()) d->selectPlayerCourse(indexPath);
}

void PlayerViewController::nextClass(ui::Button& button) {
  // Only nextButton carries kNextTag, so any other button (previous) asks to go back.
  if (auto* d = delegate.get()) d->nextClass(button.tag == kNextTag);
}
