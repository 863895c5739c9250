/*
 * Builds and runs the landscape download-list player. loadView makes the view tree in code, and
 * viewDidLoad wires the controls through weak-pointer closures and finds the passed lesson in the
 * course's chapter list. loadMainData starts the media and schedules seekToTime, which resumes
 * from the stored study row. The PlayerView's reports update the time label, the seek bar and the
 * study rows, and a stopped lesson moves on through startPlayNextClass to selectCourse. teardown
 * stops the timer, the pending tasks and the media once, and work queued through after() is
 * skipped after it.
 */
#include "study/player/SinglePlayerViewController.h"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "core/model/Course.h"
#include "core/model/ImsmanifestXML.h"
#include "core/net/DataManager.h"
#include "core/store/CommonDao.h"
#include "core/store/StudyDao.h"
#include "core/util/ShowManager.h"
#include "core/util/UtilManager.h"
#include "platform/base/Value.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "study/player/LessonMedia.h"
#include "study/player/LoadingSign.h"

namespace {
const ui::Color kOrange = ui::Color::rgb(255, 128, 0);
// Play button tags: kPaused means the next press plays, and kPlaying means it pauses.
constexpr int64_t kPlaying = 0;
constexpr int64_t kPaused = 1;
}  // namespace

// teardown returns at once if viewWillDisappear or goBack already ran it, so the destructor only
// acts when neither did.
SinglePlayerViewController::~SinglePlayerViewController() { teardown(); }

void SinglePlayerViewController::loadView() {
  // The fixed 568 by 320 frame is only a landscape starting size; viewDidLayoutSubviews places
  // everything again from the real bounds.
  auto root = std::make_shared<ui::View>(ui::Rect{0, 0, 568, 320});
  root->setBackgroundColor(ui::Color::blackColor());
  setView(root);
  _playerView = std::make_shared<PlayerView>();
  _playerView->name = "playerView";
  root->addSubview(_playerView);
  _topView = std::make_shared<ui::View>();
  _topView->name = "topView";
  _topView->setBackgroundColor(ui::Color::white(0, 0.3));
  _backButton = ui::Button::make(ui::ButtonType::Custom);
  _backButton->name = "backButton";
  _backButton->setImage(ui::Image::named("go_back"));
  _titleLabel = std::make_shared<ui::Label>();
  _titleLabel->name = "titleLabel";
  _titleLabel->textColor = ui::Color::whiteColor();
  _topView->addSubview(_backButton);
  _topView->addSubview(_titleLabel);
  root->addSubview(_topView);
  _bottomView = std::make_shared<ui::View>();
  _bottomView->name = "bottomView";
  _bottomView->setBackgroundColor(ui::Color::white(0, 0.3));
  _playButton = ui::Button::make(ui::ButtonType::Custom);
  _playButton->name = "playButton";
  _seekBar = std::make_shared<ui::Slider>();
  _seekBar->name = "seekBar";
  _seekBar->setThumbImage(ui::Image::named("ico_item0"));
  _timeLabel = std::make_shared<ui::Label>();
  _timeLabel->name = "timeLabel";
  _timeLabel->textColor = ui::Color::whiteColor();
  _timeLabel->font = ui::Font::system(11);
  _definitionButton = ui::Button::make(ui::ButtonType::Custom);
  _definitionButton->name = "definitionButton";
  _definitionButton->layer().borderColor = kOrange;
  _definitionButton->layer().borderWidth = 1.0;
  _definitionButton->setTitle("标清");
  _listButton = ui::Button::make(ui::ButtonType::Custom);
  _listButton->name = "listButton";
  _listButton->setImage(ui::Image::named("btn_list_blue"));
  for (auto v : std::vector<std::shared_ptr<ui::View>>{_playButton, _seekBar, _timeLabel, _definitionButton, _listButton})
    _bottomView->addSubview(v);
  root->addSubview(_bottomView);
  _loadingView = player::makeLoadingSign({0, 0, 80, 80});
  root->addSubview(_loadingView);
}

void SinglePlayerViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  loadMainView();
}

void SinglePlayerViewController::viewDidLayoutSubviews() {
  const double W = view()->bounds().width(), H = view()->bounds().height();
  _playerView->setFrame({0, 0, W, H});
  // When the bars are hidden the top bar sits a full bar height above the top edge; tapClickAction
  // animates this method to slide it in and out.
  _topView->setFrame({0, barsShown ? 0 : -kBarHeight, W, kBarHeight});
  _backButton->setFrame({5, 5, 30, 30});
  _titleLabel->setFrame({45, 0, std::max(0.0, W - 55), kBarHeight});
  // With H = 320 the bottom bar's y is 280 when shown and 320 when hidden, just below the visible
  // area.
  _bottomView->setFrame({0, H - (barsShown ? kBarHeight : 0), W, kBarHeight});
  _playButton->setFrame({5, 5, 30, 30});
  _listButton->setFrame({W - 35, 5, 30, 30});
  // Laid out right to left. With W = 568 and a 45-wide quality button, the button sits at x 483
  // and the time label at 398, and the seek bar runs from x 40 for 353 points to 393. With width 0
  // the button is hidden and the seek bar grows by 45.
  _definitionButton->setFrame({W - 40 - definitionButtonWidth, 8, definitionButtonWidth, 24});
  _definitionButton->setHidden(definitionButtonWidth <= 0);
  _timeLabel->setFrame({W - 45 - definitionButtonWidth - 80, 0, 80, kBarHeight});
  _seekBar->setFrame({40, 5, std::max(0.0, W - 45 - definitionButtonWidth - 80 - 45), 30});
  _loadingView->setCenter({W / 2, H / 2});
  // The quality picker is stretched over the whole view at every layout.
  if (_definitionView) _definitionView->setFrame(view()->bounds());
}

void SinglePlayerViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  if (auto* nav = navigationController()) nav->setNavigationBarHidden(true);
}

void SinglePlayerViewController::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  // Tears down on disappear so the media and timers stop even if something still holds the
  // controller.
  teardown();
  if (auto* nav = presentingViewController() ? presentingViewController()->navigationController() : nullptr)
    nav->setNavigationBarHidden(false);
}

void SinglePlayerViewController::teardown() {
  // Runs once: later calls from goBack, viewWillDisappear or the destructor return here.
  if (tornDown_) return;
  tornDown_ = true;
  stopTimer();
  pending_.cancelAll();
  if (_playerView) _playerView->stop();
}

// Holds only a weak pointer, so pending work does not keep the controller alive. The work is
// dropped if the controller is gone or torn down, and teardown also cancels it through pending_.
void SinglePlayerViewController::after(double seconds, std::function<void(SinglePlayerViewController&)> work) {
  std::weak_ptr<ui::ViewController> weak = sharedController();
  pending_.after(seconds, [weak, work] {
    auto self = ui::lockAs<SinglePlayerViewController>(weak);
    if (self && !self->tornDown_) work(*self);
  });
}

void SinglePlayerViewController::loadMainView() {
  // The picker's buttons are placed in the landscape frame: screen height by width.
  const ui::Size screen = ui::Screen::main().size();
  _definitionView = std::make_shared<DefinitionView>(ui::Rect{0, 0, screen.height, screen.width});
  _definitionView->delegate = this;
  view()->addSubview(_definitionView);
  _backButton->setBackgroundColor(ui::Color::white(0, 0.3));
  // Starts in the paused state. _ifPlay false means the first streamed lesson on a cellular
  // network asks before playing.
  _playButton->tag = kPaused;
  _playButton->setImage(ui::Image::named("btn_play_blue"));
  _ifPlay = false;
  _playerView->delegate = this;

  std::weak_ptr<ui::ViewController> weak = sharedController();
  // Wraps a member action in a control handler that holds only a weak pointer, so the buttons do
  // not keep the controller alive.
  auto on = [weak](void (SinglePlayerViewController::*action)()) {
    return [weak, action](ui::Control&) {
      if (auto self = ui::lockAs<SinglePlayerViewController>(weak)) ((*self).*action)();
    };
  };
  _backButton->addTarget(ui::TouchUpInside, on(&SinglePlayerViewController::goBack));
  _playButton->addTarget(ui::TouchUpInside, on(&SinglePlayerViewController::playAction));
  _listButton->addTarget(ui::TouchUpInside, on(&SinglePlayerViewController::showCourseListAction));
  _definitionButton->addTarget(ui::TouchUpInside, on(&SinglePlayerViewController::showDefinitionView));
  _seekBar->addTarget(ui::ValueChanged, on(&SinglePlayerViewController::seekBarValueChanged));
  // Release inside, release outside and cancel all end the drag, so playback resumes however the
  // finger leaves the slider.
  _seekBar->addTarget(ui::TouchUpInside | ui::TouchUpOutside | ui::TouchCancel,
                      on(&SinglePlayerViewController::seekBarValueChangedEnd));
  _playerView->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
    if (auto self = ui::lockAs<SinglePlayerViewController>(weak)) self->tapClickAction();
  }));

  // Without a course the list stays empty, so lessonAt finds nothing and _indexPath stays empty.
  if (course) _listArray = CommonDao::sharedInstance().selectScormWithCourseID(std::to_string(course->courseID));
  // Stops at the first row whose identifierref matches ims. _imsXML becomes the list's own object
  // and _indexPath its position; with no match both stay empty and the lesson still plays from
  // ims.
  for (size_t c = 0; c < _listArray.size() && !_imsXML; ++c)
    for (size_t r = 0; r < _listArray[c]->cellList.size() && !_imsXML; ++r)
      if (ims && _listArray[c]->cellList[r]->identifierref == ims->identifierref) {
        _imsXML = _listArray[c]->cellList[r];
        _indexPath = ui::IndexPath{static_cast<int64_t>(c), static_cast<int64_t>(r)};
      }
  loadMainData(ims);
}

std::string SinglePlayerViewController::keyOf(const ImsmanifestXML& lesson) const {
  // Uses course ID 0 when no course is set.
  return ImsmanifestXML::lessonKey(course ? course->courseID : 0, lesson.identifierref);
}

std::shared_ptr<ImsmanifestXML> SinglePlayerViewController::lessonAt(const ui::IndexPath& p) const {
  // Negative or past-the-end sections and rows give null rather than indexing out of range.
  if (p.section < 0 || p.section >= static_cast<int64_t>(_listArray.size())) return nullptr;
  const auto& rows = _listArray[p.section]->cellList;
  return p.row >= 0 && p.row < static_cast<int64_t>(rows.size()) ? rows[p.row] : nullptr;
}

bool SinglePlayerViewController::isNetWork() {
  auto& net = UtilManager::sharedManager();
  // A lesson with status 4, or any Wi-Fi connection, returns true without asking. On cellular it
  // shows the question and returns false; the answer arrives in alertViewClickedButtonAtIndex.
  // With no network it shows the failure text and returns false.
  if ((_imsXML && _imsXML->status == 4) || net.isEnableWIFI()) return true;
  if (net.isEnable3G()) {
    auto alert = ui::AlertView::make(std::string("网络提醒"),
                                     std::string("现在是2G/3G/4G网络,播放视频将消耗您的流量,是否继续播放?"), this,
                                     std::string("停止"), {"播放"});
    alert->show();
  } else if (!net.isEnableNetWork()) {
    ShowManager::sharedManager().showInfo(kNetworkFailedText);
  }
  return false;
}

void SinglePlayerViewController::loadMainData(const std::shared_ptr<ImsmanifestXML>& lesson) {
  // Also returns after teardown, so a late alert answer or resume cannot start media again.
  if (!lesson || !course || tornDown_) return;
  // Pointing the hub's mediaID at this lesson makes the study clock count time against it.
  DataManager::sharedManager().mediaID = keyOf(*lesson);
  if (course->definition == 1) {
    const int64_t quality = lessonmedia::playQuality();
    if (auto title = lessonmedia::qualityTitle(quality)) _definitionButton->setTitle(*title);
    _definitionView->showDefinitionView(false, quality + DefinitionView::kFirstTag);
  }
  _titleLabel->setText(lesson->title);
  auto source = lessonmedia::sourceOf(*course, *lesson);
  // Only a streamed lesson asks, and only until one answer to play sets _ifPlay. After that, later
  // lessons stream without asking. refused_ keeps the lesson for the answer.
  if (!_ifPlay && !source.local && !isNetWork()) {
    refused_ = lesson;
    return;
  }
  // The quality button is 45 wide only for a streamed lesson of a course whose definition is not
  // 0; width 0 hides it in layout.
  definitionButtonWidth = source.local || course->definition == 0 ? 0 : 45;
  viewDidLayoutSubviews();
  // Stops the previous media before giving the view the new address.
  _playerView->stop();
  _playerView->isLocalFile = source.local;
  _playerView->initWithURL(source.address);
  // Resumes after kResumeDelay (0.2 s) through after(), so it is skipped if the player is torn
  // down first.
  after(kResumeDelay, [](SinglePlayerViewController& self) { self.seekToTime(); });
}

void SinglePlayerViewController::alertViewClickedButtonAtIndex(ui::AlertView&, int64_t buttonIndex) {
  // Only index 1 continues. Any other answer leaves refused_ set and plays nothing.
  if (buttonIndex != 1) return;
  _ifPlay = true;
  auto lesson = refused_;
  // Cleared before the reload; with _ifPlay now true, loadMainData will not set it again.
  refused_.reset();
  loadMainData(lesson);
}

void SinglePlayerViewController::seekToTime() {
  // Prefers the list's lesson and falls back to the one passed in.
  auto current = _imsXML ? _imsXML : ims;
  if (!current || !course) return;
  auto row = StudyDao::sharedInstance().selectScormWithScoID(keyOf(*current), course->user_course_id);
  const double duration = lessonmedia::storedDuration(row);
  const double start = lessonmedia::resumePosition(row);
  startPlay(true);
  startTimer();
  // The position is cut to whole seconds, so 95.7 seeks to 95.
  _playerView->seekToTimeWithSeconds(static_cast<int32_t>(start));
  // Maps seconds onto the slider range only when a duration is stored, which avoids dividing by
  // zero. With min 0, max 600 and duration 600, start 150 gives 150.
  if (duration > 0)
    _seekBar->setValue(start * (_seekBar->maximumValue - _seekBar->minimumValue) / duration + _seekBar->minimumValue);
}

void SinglePlayerViewController::startPlay(bool play) {
  _playButton->tag = play ? kPlaying : kPaused;
  _playButton->setImage(ui::Image::named(play ? "btn_pause_blue" : "btn_play_blue"));
  if (play) _playerView->play();
  else _playerView->pause();
}

void SinglePlayerViewController::playAction() {
  // Stopping the timer first keeps the bars up while paused; playing starts a fresh countdown.
  stopTimer();
  if (_playButton->tag == kPaused) {
    startPlay(true);
    startTimer();
  } else {
    startPlay(false);
  }
}

// --- the media's reports

void SinglePlayerViewController::readyToPlay(double duration) {
  stopTimer();
  // Cached so each tick only formats the current time.
  _totalTime = lessonmedia::clockText(duration);
  auto current = _imsXML ? _imsXML : ims;
  auto open = DataManager::sharedManager().currentCourse;
  // Stored under the hub's open course enrolment rather than course's, with an empty ID when none
  // is open.
  if (current) StudyDao::sharedInstance().updateScormStudyDuration(duration, keyOf(*current), open ? open->user_course_id : "");
  _timeLabel->setText("00:00/" + _totalTime);
  // The maximum becomes the duration, so the slider value is in seconds and seekBarValueChangedEnd
  // passes it straight to the seek.
  _seekBar->maximumValue = duration;
}

void SinglePlayerViewController::currentDuration(double current, double duration) {
  _timeLabel->setText(lessonmedia::clockText(current) + "/" + _totalTime);
  // Each tick stores the current position as the lesson's location.
  changeTimeStamp(lessonmedia::wholeSeconds(current));
  if (duration > 0)
    _seekBar->setValue((_seekBar->maximumValue - _seekBar->minimumValue) * current / duration + _seekBar->minimumValue);
}

void SinglePlayerViewController::changeTimeStamp(const std::string& position) {
  auto current = _imsXML ? _imsXML : ims;
  auto open = DataManager::sharedManager().currentCourse;
  if (!current) return;
  StudyDao::sharedInstance().updateScormStudyLessonLocation(position, keyOf(*current), open ? open->user_course_id : "");
}

void SinglePlayerViewController::showLoadingMessage(bool show) {
  // While loading, taps on the video are ignored.
  _loadingView->setHidden(!show);
  _playerView->userInteractionEnabled = !show;
}

void SinglePlayerViewController::currentPlayerStop() {
  _playerView->userInteractionEnabled = true;
  _loadingView->setHidden(true);
  // Shows the play state, then tries to move on to the next lesson.
  startPlay(false);
  startPlayNextClass();
}

void SinglePlayerViewController::startPlayNextClass() {
  closeChapterList();
  // The bars' timer restarts after 0.3 s whether or not a next lesson is found.
  after(0.3, [](SinglePlayerViewController& self) { self.startTimer(); });
  if (!_indexPath) return;  // a lesson not in the list has no next
  const int64_t s = _indexPath->section, r = _indexPath->row;
  const int64_t last = static_cast<int64_t>(_listArray.size()) - 1;
  auto rows = [this](int64_t c) { return static_cast<int64_t>(_listArray[c]->cellList.size()); };
  const bool online = UtilManager::sharedManager().isEnableNetWork();
  std::optional<ui::IndexPath> next;
  // Not on the last row of its section: only the later rows of that section are searched, and
  // offline only status-4 rows qualify. For example, a section of 3 rows at row 1 moves to row 2,
  // while row 2 goes to the next section's row 0.
  if (r < rows(s) - 1) {
    for (int64_t i = r + 1; i < rows(s) && !next; ++i)
      if (online || _listArray[s]->cellList[i]->status == 4) next = ui::IndexPath{s, i};
  } else {
    for (int64_t c = s + 1; c <= last && !next; ++c)
      for (int64_t i = 0; i < rows(c) && !next; ++i)
        if (online || _listArray[c]->cellList[i]->status == 4) next = ui::IndexPath{c, i};
    // The last-lesson text shows only when the current section is the last and nothing later
    // qualified.
    if (!next && s == last) ShowManager::sharedManager().showInfo(kLastLessonText);
  }
  if (!next) return;
  selectCourse(*next);
}

// --- another lesson

void SinglePlayerViewController::selectCourse(const ui::IndexPath& path) {
  // A path outside the list, or no course, is ignored.
  auto lesson = lessonAt(path);
  if (!lesson || !course) return;
  closeChapterList();
  _indexPath = path;
  _imsXML = lesson;
  // Its visit, as the download list records one for the first lesson.
  auto row = StudyDao::sharedInstance().selectScormWithScoID(keyOf(*lesson), course->user_course_id);
  // Reads learn_times, or 0 when there is no row, and passes it to updateScormStudyWithTimes for
  // this lesson.
  const auto times = static_cast<int32_t>(row ? base::intValue(base::objectWithKey(*row, "learn_times")) : 0);
  StudyDao::sharedInstance().updateScormStudyWithTimes(times, keyOf(*lesson), course->user_course_id);
  loadMainData(lesson);
}

// The tag is unused; the current lesson is reloaded so its source is built again.
void SinglePlayerViewController::definitionButtonClick(int64_t) { loadMainData(_imsXML ? _imsXML : ims); }

void SinglePlayerViewController::showDefinitionView() {
  // Reframed before showing, since the bounds may have changed since the last layout.
  _definitionView->setFrame(view()->bounds());
  _definitionView->showDefinitionView(true, lessonmedia::playQuality() + DefinitionView::kFirstTag);
}

void SinglePlayerViewController::showCourseListAction() {
  // The timer stays off while the panel is open and restarts when it closes. An open panel is
  // closed first, and a lesson not in the list is passed as -1, -1.
  stopTimer();
  closeChapterList();
  std::weak_ptr<ui::ViewController> weak = sharedController();
  _chapterList = ChapterListView::show(*view(), this, _indexPath.value_or(ui::IndexPath{-1, -1}), [weak] {
    if (auto self = ui::lockAs<SinglePlayerViewController>(weak)) self->closeChapterList();
  });
}

void SinglePlayerViewController::closeChapterList() {
  // No open panel means nothing to close and no timer restart.
  if (!_chapterList.panel) return;
  std::weak_ptr<ui::ViewController> weak = sharedController();
  ChapterListView::close(_chapterList, [weak] {
    if (auto self = ui::lockAs<SinglePlayerViewController>(weak); self && !self->tornDown_) self->startTimer();
  });
}

// --- seek bar and bars

void SinglePlayerViewController::seekBarValueChanged() {
  // The flag tells the PlayerView the bar is being dragged. Playback pauses, and the label and
  // stored position follow the thumb.
  _playerView->isSeekBarValue = true;
  startPlay(false);
  stopTimer();
  _timeLabel->setText(lessonmedia::clockText(_seekBar->value()) + "/" + _totalTime);
  changeTimeStamp(lessonmedia::wholeSeconds(_seekBar->value()));
}

void SinglePlayerViewController::seekBarValueChangedEnd() {
  startPlay(true);
  startTimer();
  // Seeks to whole seconds and releases the flag 1 s later through after().
  _playerView->seekToTimeWithSeconds(static_cast<int32_t>(_seekBar->value()));
  after(kSeekBarRelease, [](SinglePlayerViewController& self) { self._playerView->releaseSeekBar(); });
}

void SinglePlayerViewController::startTimer() {
  // Keeps one timer at a time and starts none after teardown.
  if (_timer || tornDown_) return;
  std::weak_ptr<ui::ViewController> weak = sharedController();
  _timer = base::Timer::scheduled(kControlsTimeout, false, [weak](base::Timer&) {
    auto self = ui::lockAs<SinglePlayerViewController>(weak);
    if (!self) return;
    // Cleared before the toggle so a new timer can be started from it.
    self->_timer.reset();
    self->tapClickAction();
  });
}

void SinglePlayerViewController::stopTimer() {
  if (_timer) _timer->invalidate();
  _timer.reset();
}

void SinglePlayerViewController::tapClickAction() {
  // Hiding stops the timer. When the animation ends with the bars shown, the countdown starts
  // again.
  barsShown = !barsShown;
  if (!barsShown) stopTimer();
  std::weak_ptr<ui::ViewController> weak = sharedController();
  ui::View::animate(
      0.3, [weak] {
        if (auto self = ui::lockAs<SinglePlayerViewController>(weak)) self->viewDidLayoutSubviews();
      },
      [weak](bool) {
        auto self = ui::lockAs<SinglePlayerViewController>(weak);
        if (self && self->barsShown) self->startTimer();
      });
}

void SinglePlayerViewController::goBack() {
  // Torn down before dismissing so the media stops at once.
  teardown();
  dismissViewController(true);
}
