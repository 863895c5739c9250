/*
 * Drives a lesson player that keeps a media track, a PDF slide deck and a side outline in step by
 * playback position. loadCourseWithCourse fills them from a downloaded course package, or plays
 * the media from a remote address, and after a delay starts playback and builds the slide
 * thumbnails. The player view reports readiness and progress, which move the seek bar, the time
 * label, the captions and the stored study position. Slide, play and list notifications go through
 * setPPTAndListWithPos so the deck and the outline follow. The bars and side panes move by layout
 * constraint constants that viewDidLayoutSubviews turns into frames, and a timer hides the
 * controls. teardown runs once, from viewWillDisappear or the destructor, and every deferred
 * callback checks a weak reference and tornDown_ before it touches the controller.
 */
#include "study/player/ThreeScreenPlayViewController.h"

#include <cmath>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "core/model/Course.h"
#include "core/model/ImsmanifestXML.h"
#include "core/net/DataManager.h"
#include "core/store/FileManager.h"
#include "core/store/StudyDao.h"
#include "core/util/UtilManager.h"
#include "platform/base/AppContext.h"
#include "platform/base/Files.h"
#include "platform/base/Log.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/Strings.h"
#include "platform/base/Value.h"
#include "platform/pdf/Document.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Slider.h"
#include "platform/ui/StrokeLabel.h"
#include "platform/ui/SwipeGestureRecognizer.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/Touch.h"
#include "shell/AppDelegate.h"
#include "study/player/LessonMedia.h"
#include "study/player/LoadingSign.h"

namespace {

// The layout (the screen's nib), in landscape points.
constexpr double kBarHeight = 40;
// Used as the left offset and again as the right margin (W - 2 * kSlideX), so the slide area is
// centred horizontally.
constexpr double kSlideX = 44;      // the slide area's x offset
// Height of the caption strip between the slide area and the tool bar; the slide area's height
// gives this up too.
constexpr double kCaptionHeight = 26;
// Side button size. Its negative is the buttons' constant while the bars are hidden: menuButton x
// = W - (-30) - 30 = W and listButton x = -30, so both sit just off screen.
constexpr double kSideButton = 30;
constexpr double kMenuButtonY = 60;
constexpr double kListButtonY = 105;
constexpr double kPptButtonY = 150;
// The panes rest off screen at these widths; showView moves them in by exactly their frame width.
constexpr double kMenuPaneWidth = 120;
constexpr double kLeftPaneWidth = 220;

// Title and message of the cellular-network alert raised by isContinuePlay.
constexpr const char* kNetworkTitle = "网络提醒";
constexpr const char* kNetworkMessage = "现在是2G/3G/4G网络,播放视频将消耗您的流量,是否继续播放?";

// Menu actions are compared in lower case, so "Play" and "PLAY" both count as "play".
std::string lower(const std::string& s) { return base::strings::toLower(s); }

// Reads an integer from a notification's userInfo, accepting int32, int64 (clamped to int32), int,
// or a string passed to base::int32Value as a JSON string. A missing key or any other stored type
// gives 0.
int32_t intOf(const base::Notification& n, const char* key) {
  auto it = n.userInfo.find(key);
  if (it == n.userInfo.end()) return 0;
  if (auto* v = std::any_cast<int32_t>(&it->second)) return *v;
  if (auto* v = std::any_cast<int64_t>(&it->second)) return base::clampToInt32(*v);
  if (auto* v = std::any_cast<int>(&it->second)) return *v;
  if (auto* v = std::any_cast<std::string>(&it->second)) return base::int32Value(nlohmann::json(*v));
  return 0;
}

// Only a std::string value counts; a missing key or any other type gives nullopt, which matches
// none of the names tested in loadInfoWithPos.
std::optional<std::string> textOf(const base::Notification& n, const char* key) {
  auto it = n.userInfo.find(key);
  if (it == n.userInfo.end()) return std::nullopt;
  if (auto* v = std::any_cast<std::string>(&it->second)) return *v;
  return std::nullopt;
}

}  // namespace

// The constraints are made here, before any view exists, because viewDidLayoutSubviews, showView
// and showOrHiddenToolBar read and write their constant. The side buttons start at kSideInset
// (bars shown) and the pane offsets at 0 (panes closed).
ThreeScreenPlayViewController::ThreeScreenPlayViewController() {
  auto constraint = [](const char* name, double constant) {
    auto c = std::make_shared<ui::LayoutConstraint>();
    c->identifier = name;
    c->constant = constant;
    return c;
  };
  menuRightLayout = constraint("menuRightLayout", kSideInset);
  listLeftLayout = constraint("listLeftLayout", kSideInset);
  pptLeftLayout = constraint("pptLeftLayout", kSideInset);
  leftViewLayout = constraint("leftViewLayout", 0);
  rightViewLayout = constraint("rightViewLayout", 0);
}

// Observers go first so no notification arrives mid-teardown; teardown returns at once if
// viewWillDisappear already ran it.
ThreeScreenPlayViewController::~ThreeScreenPlayViewController() {
  base::NotificationCenter::defaultCenter().removeObserver(this);
  teardown();
}

// --- the layout ----------------------------------------------------------------

void ThreeScreenPlayViewController::loadView() {
  // The root is a PlayerView, which viewDidLoad recovers as playerView; 568 by 320 is the
  // landscape size the layout constants assume.
  auto root = std::make_shared<PlayerView>(ui::Rect{0, 0, 568, 320});
  root->setBackgroundColor(ui::Color::blackColor());
  setView(root);
  auto make = [](const char* name, ui::Color colour) {
    auto v = std::make_shared<ui::View>();
    v->name = name;
    v->setBackgroundColor(colour);
    return v;
  };
  auto button = [](const char* name, const char* image) {
    auto b = std::make_shared<ui::Button>();
    b->name = name;
    if (image) b->setImage(ui::Image::named(image));
    return b;
  };
  // PPTContentView fills contentView and later holds pptView, the slide view made in viewDidLoad.
  contentView = make("contentView", ui::Color::blackColor());
  PPTContentView = make("PPTContentView", ui::Color::blackColor());
  contentView->addSubview(PPTContentView);
  root->addSubview(contentView);
  // The web view stays hidden until a menu entry other than "play" or "exit" is chosen.
  webView = std::make_shared<ui::WebView>();
  webView->name = "webView";
  webView->setHidden(true);
  root->addSubview(webView);
  captionView = std::make_shared<ui::StrokeLabel>();
  captionView->name = "captionView";
  captionView->textColor = ui::Color::whiteColor();
  captionView->textAlignment = ui::TextAlignment::Center;
  captionView->font = ui::Font::system(15);
  root->addSubview(captionView);
  // Only the label's size is kept from here; the delayed step in viewDidLayoutSubviews moves it
  // into the slide's corner and unhides it.
  pptPageLabel = std::make_shared<ui::Label>(ui::Rect{0, 0, 50, 20});
  pptPageLabel->name = "pptPageLabel";
  pptPageLabel->textColor = ui::Color::whiteColor();
  pptPageLabel->textAlignment = ui::TextAlignment::Center;
  pptPageLabel->setBackgroundColor(ui::Color::white(0, 0.6));
  pptPageLabel->font = ui::Font::system(12);
  pptPageLabel->setHidden(true);
  root->addSubview(pptPageLabel);

  navView = make("navView", ui::Color::white(0, 0.6));
  goBackButton = button("goBack", "go_back");
  courseTitle = std::make_shared<ui::Label>();
  courseTitle->name = "courseTitle";
  courseTitle->textColor = ui::Color::whiteColor();
  navView->addSubview(goBackButton);
  navView->addSubview(courseTitle);
  root->addSubview(navView);
  toolView = make("toolView", ui::Color::white(0, 0.6));
  playButton = button("playButton", "button_play");
  // The play button's tag holds the play state (kPaused or kPlaying) that palyOrPause reads to
  // decide between play and pause.
  playButton->tag = kPaused;
  backwardButton = button("prevSlide", "btn_pre_blue");
  // The tags 0 and 1 reach doForwardOrBackward: 1 moves forward, any other value moves back.
  backwardButton->tag = 0;
  forwardButton = button("nextSlide", "btn_next_blue");
  forwardButton->tag = 1;
  seekBar = std::make_shared<ui::Slider>();
  seekBar->name = "seekBar";
  currentTimeLabel = std::make_shared<ui::Label>();
  currentTimeLabel->name = "currentTime";
  currentTimeLabel->textColor = ui::Color::whiteColor();
  currentTimeLabel->font = ui::Font::system(11);
  for (auto v : std::vector<std::shared_ptr<ui::View>>{playButton, backwardButton, forwardButton, seekBar, currentTimeLabel})
    toolView->addSubview(v);
  root->addSubview(toolView);

  menuButton = button("menuButton", "btn_list_blue");
  listButton = button("listButton", "menu01");
  // The tags 1 and 2 reach leftButtonClick: 1 shows the outline, any other value shows the
  // thumbnails.
  listButton->tag = 1;
  pptButton = button("pptButton", "menu02");
  pptButton->tag = 2;
  root->addSubview(menuButton);
  root->addSubview(listButton);
  root->addSubview(pptButton);

  menuViewBg = make("menuPane", ui::Color::white(0, 0.8));
  menuView = std::make_shared<ui::ScrollView>();
  menuView->name = "menuView";
  // kPaneTag marks views whose touches must not toggle the bars; see
  // gestureRecognizerShouldReceiveTouch.
  menuView->tag = kPaneTag;
  menuViewBg->addSubview(menuView);
  root->addSubview(menuViewBg);
  leftViewBg = make("leftPane", ui::Color::white(0, 0.8));
  leftViewBg->tag = kPaneTag;
  root->addSubview(leftViewBg);

  loadingView = player::makeLoadingSign({});
  root->addSubview(loadingView);
}

// Every frame is computed from the bounds and the five constraint constants. The animation blocks
// change a constant and then call this, so the frames move within the animation.
void ThreeScreenPlayViewController::viewDidLayoutSubviews() {
  BaseViewController::viewDidLayoutSubviews();
  const double W = view()->bounds().width(), H = view()->bounds().height();
  // When the web view shows, pptButton is hidden (see menuClick), so listButton moves up into
  // kMenuButtonY.
  const bool pageState = !webView->isHidden();
  navView->setFrame({0, 0, W, kBarHeight});
  goBackButton->setFrame({5, 5, 30, 30});
  courseTitle->setFrame({45, 0, std::max(0.0, W - 90), kBarHeight});
  toolView->setFrame({0, H - kBarHeight, W, kBarHeight});
  playButton->setFrame({5, 5, 30, 30});
  backwardButton->setFrame({40, 5, 30, 30});
  forwardButton->setFrame({75, 5, 30, 30});
  currentTimeLabel->setFrame({W - 125, 0, 120, kBarHeight});
  seekBar->setFrame({110, 5, std::max(0.0, W - 110 - 130), 30});
  // With 568 by 320 the slide area is 480 wide and 320 - 80 - 26 = 214 high, sitting between the
  // nav bar and the caption strip.
  contentView->setFrame({kSlideX, kBarHeight, std::max(0.0, W - 2 * kSlideX), H - 2 * kBarHeight - kCaptionHeight});
  PPTContentView->setFrame(contentView->bounds());
  // The web view reaches the bottom of the screen, over the caption and tool bar, which menuClick
  // hides whenever the web view is shown.
  webView->setFrame({kSlideX, kBarHeight, std::max(0.0, W - 2 * kSlideX), H - kBarHeight});
  captionView->setFrame({0, H - kBarHeight - kCaptionHeight, W, kCaptionHeight});
  menuButton->setFrame({W - menuRightLayout->constant - kSideButton, kMenuButtonY, kSideButton, kSideButton});
  listButton->setFrame({listLeftLayout->constant, pageState ? kMenuButtonY : kListButtonY, kSideButton, kSideButton});
  pptButton->setFrame({pptLeftLayout->constant, kPptButtonY, kSideButton, kSideButton});
  // Closed the offset is 0 and the pane sits at x = W, off screen; open it is -120, so x = W -
  // 120.
  menuViewBg->setFrame({W + rightViewLayout->constant, 0, kMenuPaneWidth, H});
  menuView->setFrame({0, 0, kMenuPaneWidth, H});
  // Closed the left pane sits at x = -220; open, the offset is -220 and x = -220 + 220 = 0.
  leftViewBg->setFrame({-kLeftPaneWidth - leftViewLayout->constant, 0, kLeftPaneWidth, H});
  if (listView) listView->setFrame({5, 0, kLeftPaneWidth - 10, H});
  if (pptListView) pptListView->setFrame({0, 0, kLeftPaneWidth, H});
  loadingView->setFrame({W / 2 - 40, H / 2 - 40, 80, 80});
  // The slide number sits inside the slide's bottom right corner once the
  // slides have settled.
  after(kPageLabelDelay, [](ThreeScreenPlayViewController& self) {
    // Each layout pass queues this step again, so the label follows the slide after every layout
    // change.
    if (!self.pptView) return;
    // The slide's bounds are turned into root coordinates, and the label is set 5 points in from
    // the right and 3 from the bottom.
    const ui::Rect slide = self.pptView->convertRectTo(self.pptView->bounds(), self.view().get());
    const ui::Size size = self.pptPageLabel->frame().size;
    self.pptPageLabel->setFrame(
        {slide.maxX() - size.width - 5, slide.maxY() - size.height - 3, size.width, size.height});
    self.pptPageLabel->setHidden(false);
  });
}

void ThreeScreenPlayViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  captionView->shadowColor = ui::Color::blackColor();
  captionView->shadowOffset = {0, 2};
  captionView->shadowBlur = 2;
  seekBar->setThumbImage(ui::Image::named("audioSliderThumb"));
  seekBar->setThumbImage(ui::Image::named("audioSliderThumb"), ui::StateHighlighted);

  // The handlers hold only a weak reference; lockAs gives null once the controller is gone, so a
  // late event does nothing.
  std::weak_ptr<ui::ViewController> weak = sharedController();
  auto on = [weak](std::function<void(ThreeScreenPlayViewController&, ui::Control&)> action) {
    return [weak, action](ui::Control& sender) {
      if (auto self = ui::lockAs<ThreeScreenPlayViewController>(weak)) action(*self, sender);
    };
  };
  auto tap = std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
    if (auto self = ui::lockAs<ThreeScreenPlayViewController>(weak)) self->tapGesture();
  });
  // As the tap recogniser's delegate, this controller filters its touches in
  // gestureRecognizerShouldReceiveTouch.
  tap->delegate = this;
  view()->addGestureRecognizer(tap);
  playerView = std::dynamic_pointer_cast<PlayerView>(view());
  playerView->delegate = this;
  playerView->isChangDuration = false;
  loadingView->layer().cornerRadius = 10;
  pptPageLabel->layer().cornerRadius = 4;
  menuView->layer().cornerRadius = 4;
  leftViewBg->layer().cornerRadius = 4;

  goBackButton->addTarget(ui::TouchUpInside, on([](auto& s, auto&) { s.goBack(); }));
  playButton->addTarget(ui::TouchUpInside, on([](auto& s, auto&) { s.palyOrPause(); }));
  // The tag is read from the sender at tap time, so both buttons share one handler.
  for (const auto& b : {forwardButton, backwardButton})
    b->addTarget(ui::TouchUpInside, on([](auto& s, ui::Control& c) { s.doForwardOrBackward(c.tag); }));
  for (const auto& b : {listButton, pptButton})
    b->addTarget(ui::TouchUpInside, on([](auto& s, ui::Control& c) { s.leftButtonClick(c.tag); }));
  menuButton->addTarget(ui::TouchUpInside, on([](auto& s, auto&) { s.showMenuButtonClick(); }));

  // Swiping right only closes the menu pane, and only while it is open; an already closed pane is
  // left alone.
  auto menuSwipe = std::make_shared<ui::SwipeGestureRecognizer>([weak](ui::GestureRecognizer&) {
    auto self = ui::lockAs<ThreeScreenPlayViewController>(weak);
    if (self && self->menuPaneOpen()) self->showView(*self->menuViewBg, false, false);
  });
  menuSwipe->direction = ui::SwipeRight;
  menuViewBg->addGestureRecognizer(menuSwipe);
  // The left pane closes with a leftward swipe, likewise only while open.
  auto leftSwipe = std::make_shared<ui::SwipeGestureRecognizer>([weak](ui::GestureRecognizer&) {
    auto self = ui::lockAs<ThreeScreenPlayViewController>(weak);
    if (self && self->leftPaneOpen()) self->showView(*self->leftViewBg, false, true);
  });
  leftSwipe->direction = ui::SwipeLeft;
  leftViewBg->addGestureRecognizer(leftSwipe);

  // The slide view fills the slide area's height and the landscape width
  // less the area's margins.
  const double slideHeight = 320 - 2 * kBarHeight - kCaptionHeight;
  // The screen size's height is taken as the landscape width: 568 - 2 * 44 = 480 wide and 214
  // high, matching the slide area.
  pptView = std::make_shared<PPTView>(ui::Rect{0, 0, ui::Screen::main().size().height - 2 * kSlideX, slideHeight});
  PPTContentView->addSubview(pptView);
  // The outline and the thumbnails share the left pane; leftButtonClick shows one and hides the
  // other.
  listView = std::make_shared<ListView>(ui::Rect{5, 0, kLeftPaneWidth - 10, 320});
  listView->name = "outline";
  listView->setBackgroundColor(ui::Color::clearColor());
  leftViewBg->addSubview(listView);
  pptListView = std::make_shared<ui::ScrollView>(ui::Rect{0, 0, kLeftPaneWidth, 320});
  pptListView->name = "thumbnails";
  pptListView->setHidden(true);
  leftViewBg->addSubview(pptListView);
  webView->delegate = this;

  // The test controller's view stays hidden over the player; showExam hides it again and resumes
  // playback.
  courseTestViewController = std::make_shared<CourseTestViewController>();
  courseTestViewController->view()->setHidden(true);
  view()->addSubview(courseTestViewController->view());
}

// --- showing and leaving ---------------------------------------------------------

void ThreeScreenPlayViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  auto& center = base::NotificationCenter::defaultCenter();
  std::weak_ptr<ui::ViewController> weak = sharedController();
  auto observe = [&](const char* name, void (ThreeScreenPlayViewController::*handler)(const base::Notification&)) {
    center.addObserver(this, name, [weak, handler](const base::Notification& n) {
      // The slide, play, list and exam handlers are skipped once the controller is torn down.
      if (auto self = ui::lockAs<ThreeScreenPlayViewController>(weak); self && !self->tornDown_) ((*self).*handler)(n);
    });
  };
  observe(kLoadInfoWithPos, &ThreeScreenPlayViewController::loadInfoWithPos);
  observe(kLoadPDFWithSrc, &ThreeScreenPlayViewController::loadPDFWithSrc);
  observe(CourseTestViewController::kShowExam, &ThreeScreenPlayViewController::showExam);
  // Going to the background only pauses and shows the paused button; it does not tear anything
  // down.
  center.addObserver(this, ui::kApplicationDidEnterBackground, [weak](const base::Notification&) {
    if (auto self = ui::lockAs<ThreeScreenPlayViewController>(weak)) self->viewDidEnterBackground();
  });
  // isContinuePlay does its own local and torn-down checks.
  center.addObserver(this, AppDelegate::kEnable3G, [weak](const base::Notification&) {
    if (auto self = ui::lockAs<ThreeScreenPlayViewController>(weak)) self->isContinuePlay();
  });
}

// The pane offsets return to closed. The teardown that follows is one-way: tornDown_ is never
// cleared in this file, so after() and startTimer do nothing afterwards and loadCourseWithCourse
// returns early.
void ThreeScreenPlayViewController::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  leftViewLayout->constant = 0;
  rightViewLayout->constant = 0;
  base::NotificationCenter::defaultCenter().removeObserver(this);
  teardown();
}

// The timer and the queued delayed work stop before the player, so none of them runs against a
// stopped player. Clearing the delegate ends the player's reports, and the thumbnails and PDF are
// dropped to free their memory.
void ThreeScreenPlayViewController::teardown() {
  if (tornDown_) return;
  tornDown_ = true;
  stopTimer();
  pending_.cancelAll();
  if (playerView) {
    playerView->stop();
    playerView->delegate = nullptr;
  }
  if (pptListView) pptListView->removeAllSubviews();
  if (pptView) {
    pptView->releasePDF();
    pptView->removeFromSuperview();
  }
}

// Work is refused once torn down and checked again when it fires, since teardown can happen in
// between.
void ThreeScreenPlayViewController::after(double seconds, std::function<void(ThreeScreenPlayViewController&)> work) {
  if (tornDown_) return;
  std::weak_ptr<ui::ViewController> weak = sharedController();
  pending_.after(seconds, [weak, work] {
    auto self = ui::lockAs<ThreeScreenPlayViewController>(weak);
    if (self && !self->tornDown_) work(*self);
  });
}

// Dismisses through the presenting controller, otherwise through the parent; with neither, nothing
// happens.
void ThreeScreenPlayViewController::goBack() {
  if (auto* presenter = presentingViewController()) presenter->dismissViewController(true);
  else if (auto* parent = parentViewController()) parent->dismissViewController(true);
}

// --- opening a lesson --------------------------------------------------------------

std::string ThreeScreenPlayViewController::packagePath(const std::string& relative) const {
  if (courseNO.empty()) return "";
  return base::files::join(FileManager::sharedManager().QoDownloadPath(), "course/" + courseNO + "/" + relative);
}

void ThreeScreenPlayViewController::loadCourseWithCourse(const std::shared_ptr<ImsmanifestXML>& lesson, bool local) {
  // The views must exist because this can be called before the controller is shown.
  loadViewIfNeeded();
  if (!lesson || tornDown_) return;
  isLocal = local;
  imsanifest = lesson;
  auto course = DataManager::sharedManager().currentCourse;
  const std::string number = course ? course->courseNO : "";
  const std::string folder = lesson->lessonFolder();
  // Names from the server become paths only when they are plain names.
  courseNO = base::files::isSafeComponent(number) && base::files::isSafeComponent(folder) ? number + "/" + folder : "";
  courseTitle->setText(lesson->title);

  std::string address;
  // Local lessons play the package's 1.mp3. Remote ones use baseUrl/course/<number>/<folder>/1.mp3
  // with each part query-encoded.
  if (local) {
    address = packagePath("1.mp3");
  } else if (!courseNO.empty()) {
    using base::strings::encodeQueryValue;
    address = base::AppContext::current().settings().baseUrl() + "/course/" + encodeQueryValue(number) + "/" +
              encodeQueryValue(folder) + "/1.mp3";
  }
  playerView->isLocalFile = local;
  // Without an address the player is never given a source.
  if (!address.empty()) playerView->initWithURL(address);

  // Packages carry their captions in the data folder.
  for (const char* name : {"caption.srt", "data/caption.srt"}) {
    // The first caption file found wins; the package root is tried before the data folder.
    const std::string path = packagePath(name);
    if (path.empty() || !base::files::isFile(path)) continue;
    captionArray = UtilManager::loadCaptions(base::files::readFile(path).value_or(""));
    break;
  }
  // course.xml supplies the menu entries, and the PDF named by each "play" entry is opened in
  // turn.
  if (const std::string path = packagePath("data/course.xml"); !path.empty() && base::files::isFile(path)) {
    courseXMLList = ParseManager::sharedManager().loadCourseXML(base::files::readFile(path).value_or(""));
    loadCourseXMLList();
    for (const auto& entry : courseXMLList) {
      if (lower(entry->action) != "play") continue;
      pptView->initPDF(packagePath("data/" + entry->src));
      refreshPageLabel();
    }
  }
  // data.xml supplies SECTION, which fills the outline, and PAGE, the slide-to-position table used
  // by setPPTAndListWithPos and loadInfoWithPos.
  if (const std::string path = packagePath("data/data.xml"); !path.empty() && base::files::isFile(path)) {
    dictionary = ParseManager::sharedManager().loadDataXML(base::files::readFile(path).value_or(""));
    listView->initWithListView(dictionary.SECTION, "pos");
  }
  // Playback and the thumbnail build both wait kStartDelay, by which time the views have been laid
  // out.
  after(kStartDelay, [](ThreeScreenPlayViewController& self) { self.startPlayPPT(); });
  after(kStartDelay, [](ThreeScreenPlayViewController& self) { self.loadPPTListView(); });
}

void ThreeScreenPlayViewController::startPlayPPT() {
  setPlaying(true);
  startTimer();
}

// Keeps the button image, its tag and the player in agreement.
void ThreeScreenPlayViewController::setPlaying(bool playing) {
  playButton->setImage(ui::Image::named(playing ? "button_stop" : "button_play"));
  playButton->tag = playing ? kPlaying : kPaused;
  if (playing) playerView->play();
  else playerView->pause();
}

// Each entry becomes a 100 by 40 button spaced 50 points apart (the third is at y = 110), tagged
// with its index for menuClick. The "play" entries start highlighted.
void ThreeScreenPlayViewController::loadCourseXMLList() {
  menuView->removeAllSubviews();
  std::weak_ptr<ui::ViewController> weak = sharedController();
  for (size_t i = 0; i < courseXMLList.size(); ++i) {
    const auto& entry = courseXMLList[i];
    auto b = std::make_shared<ui::Button>(ui::Rect{10, 10 + 50.0 * static_cast<double>(i), 100, 40});
    b->setTitle(entry->title);
    b->titleLabel().font = ui::Font::system(15);
    b->setBackgroundImage(ui::Image::named(lower(entry->action) == "play" ? "menu_selected" : "menu"));
    b->tag = static_cast<int64_t>(i);
    b->addTarget(ui::TouchUpInside, [weak](ui::Control& sender) {
      if (auto self = ui::lockAs<ThreeScreenPlayViewController>(weak)) self->menuClick(sender.tag);
    });
    menuView->addSubview(b);
  }
  menuView->setContentSize({kMenuPaneWidth, 50.0 * static_cast<double>(courseXMLList.size())});
}

// The last "play" entry's src wins; a blank or unsafe relative path gives "", and loadPPTListView
// then builds nothing.
std::string ThreeScreenPlayViewController::deckPath() const {
  std::string src;
  for (const auto& entry : courseXMLList)
    if (lower(entry->action) == "play") src = entry->src;
  if (UtilManager::isBlankString(src) || !base::files::isSafeRelativePath(src)) return "";
  return packagePath("data/" + src);
}

// Thumbnails are 4:3 at 50 points narrower than the pane: (220 - 50) * 0.75 = 127.5, floored to
// 127.
double ThreeScreenPlayViewController::thumbnailHeight() const {
  return std::floor((pptListView->frame().width() - 50) * 0.75);
}

// Pages are numbered from 1 in the document, but each button's tag is k - 1 because goPDFpage
// takes a zero-based index.
void ThreeScreenPlayViewController::loadPPTListView() {
  const std::string deck = deckPath();
  if (deck.empty()) return;
  auto document = pdf::Document::open(deck);
  if (!document) return;
  const int n = document->pageCount();
  const double width = pptListView->frame().width() - 50, h = thumbnailHeight();
  std::weak_ptr<ui::ViewController> weak = sharedController();
  double y = 10;
  for (int k = 1; k <= n; ++k) {
    auto page = document->page(k);
    if (!page) continue;
    // Each page is rendered at scale 1 and becomes the image of a 25-point-inset button; y
    // advances by h + 10 per added page.
    pdf::Bitmap pixels = page->renderBitmap(1);
    auto b = std::make_shared<ui::Button>(ui::Rect{25, y, width, h});
    b->name = base::strings::format("thumbnail%d", k);
    b->setImage(ui::Image::withPixels(pixels.width, pixels.height, std::move(pixels.rgb)));
    b->tag = k - 1;
    b->addTarget(ui::TouchUpInside, [weak](ui::Control& sender) {
      if (auto self = ui::lockAs<ThreeScreenPlayViewController>(weak)) self->goPDFpage(sender.tag);
    });
    pptListView->addSubview(b);
    // The page number badge sits 2 points inside the thumbnail's bottom right corner.
    auto badge = std::make_shared<ui::Label>(ui::Rect{b->frame().maxX() - 37, b->frame().maxY() - 22, 35, 20});
    badge->setText(std::to_string(k));
    badge->textColor = ui::Color::whiteColor();
    badge->setBackgroundColor(ui::Color::white(0, 0.8));
    badge->textAlignment = ui::TextAlignment::Center;
    badge->layer().cornerRadius = 4;
    pptListView->addSubview(badge);
    y += h + 10;
  }
  // For 3 pages and h = 127 the scroll height is 3 * 137 + 10 = 421.
  pptListView->setContentSize({pptListView->frame().width(), n * (h + 10) + 10});
}

// Restores a stored position: it seeks the player and maps the time onto the seek bar's range. For
// a range of 0 to 600, d = 600 and t = 150, the bar is set to 150. With no stored duration the bar
// is left as it is.
void ThreeScreenPlayViewController::seekTimeTo(const std::optional<nlohmann::json>& row) {
  if (tornDown_) return;
  const double d = lessonmedia::storedDuration(row);
  const double t = lessonmedia::resumePosition(row);
  startTimer();
  playerView->seekToTimeWithSeconds(static_cast<int32_t>(t));
  if (d > 0) seekBar->setValue(t * (seekBar->maximumValue - seekBar->minimumValue) / d + seekBar->minimumValue);
}

// --- the player view's reports -------------------------------------------------------

std::string ThreeScreenPlayViewController::timeToString(double seconds) {
  // Negative, zero and NaN inputs all give 00:00:00; 3725 seconds gives 01:02:05.
  const auto t = static_cast<int64_t>(seconds > 0 ? seconds : 0);
  return base::strings::format("%02lld:%02lld:%02lld", static_cast<long long>(t / 3600),
                               static_cast<long long>(t % 3600 / 60), static_cast<long long>(t % 60));
}

// Caches the total time text and saves the duration for this lesson. The bar spans 0 to the
// duration, or 0 to 1 if the duration is NaN.
void ThreeScreenPlayViewController::readyToPlay(double duration) {
  startTimer();
  totalTime = timeToString(duration);
  auto course = DataManager::sharedManager().currentCourse;
  if (course && imsanifest)
    StudyDao::sharedInstance().updateScormStudyDuration(
        duration, ImsmanifestXML::lessonKey(course->courseID, imsanifest->identifierref), course->user_course_id);
  seekBar->minimumValue = 0;
  seekBar->maximumValue = std::isnan(duration) ? 1 : duration;
  seekBar->setValue(0);
  // readyToPlay can run more than once, and the flag keeps the seek bar's targets from being added
  // twice.
  if (!seekBarConnected_) {
    seekBarConnected_ = true;
    std::weak_ptr<ui::ViewController> weak = sharedController();
    seekBar->addTarget(ui::ValueChanged, [weak](ui::Control&) {
      if (auto self = ui::lockAs<ThreeScreenPlayViewController>(weak)) self->seekBarValueChanged();
    });
    seekBar->addTarget(ui::TouchUpInside | ui::TouchUpOutside | ui::TouchCancel, [weak](ui::Control&) {
      if (auto self = ui::lockAs<ThreeScreenPlayViewController>(weak)) self->seekBarValueChangedEnd();
    });
  }
  currentTimeLabel->setText(timeToString(seekBar->value()) + "/" + totalTime);
}

// Each progress report updates the time label, the stored location, the bar and the caption; the
// caption uses the whole seconds, truncated.
void ThreeScreenPlayViewController::currentDuration(double current, double duration) {
  currentTimeLabel->setText(timeToString(current) + "/" + totalTime);
  changeTimeStamp(lessonmedia::wholeSeconds(current));
  if (duration > 0)
    seekBar->setValue((seekBar->maximumValue - seekBar->minimumValue) * current / duration + seekBar->minimumValue);
  showCaption(static_cast<int32_t>(current));
}

// The location key is the courseID member joined to identifierref by "_"; without a current course
// the user id is empty.
void ThreeScreenPlayViewController::changeTimeStamp(const std::string& position) {
  auto course = DataManager::sharedManager().currentCourse;
  if (!imsanifest) return;
  StudyDao::sharedInstance().updateScormStudyLessonLocation(position, courseID + "_" + imsanifest->identifierref,
                                                            course ? course->user_course_id : "");
}

// While loading, the player view ignores touches.
void ThreeScreenPlayViewController::showLoadingMessage(bool show) {
  loadingView->setHidden(!show);
  playerView->userInteractionEnabled = !show;
}

void ThreeScreenPlayViewController::currentPlayerStop() {
  playButton->setImage(ui::Image::named("button_play"));
  playButton->tag = kPaused;
  playerView->userInteractionEnabled = true;
  loadingView->setHidden(true);
}

// --- controls ---------------------------------------------------------------------

void ThreeScreenPlayViewController::seekBarValueChanged() {
  playButton->setImage(ui::Image::named("button_play"));
  stopTimer();
  playerView->pause();
  currentTimeLabel->setText(timeToString(seekBar->value()) + "/" + totalTime);
  changeTimeStamp(lessonmedia::wholeSeconds(seekBar->value()));
}

// Slides and outline move before the player seeks, at the thumb's value truncated to whole
// seconds. setPPTAndListWithPos also resets currentPos, so forward PLAY reports count again after
// a move back.
void ThreeScreenPlayViewController::seekBarValueChangedEnd() {
  playButton->setImage(ui::Image::named("button_stop"));
  const auto to = static_cast<int32_t>(seekBar->value());
  setPPTAndListWithPos(to);
  playerView->seekToTimeWithSeconds(to);
  startTimer();
  playerView->play();
  playButton->tag = kPlaying;
}

// The timer is stopped first; starting playback schedules it again so the controls hide, while
// pausing leaves them on screen.
void ThreeScreenPlayViewController::palyOrPause() {
  stopTimer();
  if (playButton->tag == kPaused) {
    setPlaying(true);
    startTimer();
  } else {
    setPlaying(false);
  }
}

// At most one timer exists; while it is set, or after teardown, this does nothing.
void ThreeScreenPlayViewController::startTimer() {
  if (toolbarTimer || tornDown_) return;
  std::weak_ptr<ui::ViewController> weak = sharedController();
  toolbarTimer = base::Timer::scheduled(kControlsTimeout, false, [weak](base::Timer&) {
    auto self = ui::lockAs<ThreeScreenPlayViewController>(weak);
    if (!self) return;
    self->stopTimer();
    // When it fires, tapGesture closes any open pane and toggles the bars, and any loading sign is
    // cleared.
    self->tapGesture();
    self->loadingView->setHidden(true);
    self->playerView->userInteractionEnabled = true;
  });
}

void ThreeScreenPlayViewController::stopTimer() {
  if (toolbarTimer) toolbarTimer->invalidate();
  toolbarTimer.reset();
}

// isShowToolView holds the state to apply next: true shows the bars, then it flips. After showing,
// the completion starts the timer so the bars hide again; hiding stops the timer.
void ThreeScreenPlayViewController::showOrHiddenToolBar() {
  std::weak_ptr<ui::ViewController> weak = sharedController();
  const bool show = isShowToolView;
  ui::View::animate(
      kPaneDuration,
      [weak, show] {
        auto self = ui::lockAs<ThreeScreenPlayViewController>(weak);
        if (!self) return;
        self->navView->setAlpha(show ? 1 : 0);
        self->toolView->setAlpha(show ? 1 : 0);
        self->menuRightLayout->constant = show ? kSideInset : -kSideButton;
        self->listLeftLayout->constant = show ? kSideInset : -kSideButton;
        self->pptLeftLayout->constant = show ? kSideInset : -kSideButton;
        self->viewDidLayoutSubviews();
      },
      [weak](bool) {
        auto self = ui::lockAs<ThreeScreenPlayViewController>(weak);
        if (self && !self->isShowToolView) self->startTimer();
      });
  isShowToolView = !show;
  if (!show) stopTimer();
}

// layoutIfNeeded makes the animation start from the current frames. Opening sets the offset to
// minus the pane's width; closing sets it to 0. The completion sets isShowToolView to !show before
// toggling, so opening a pane hides the bars and closing it shows them.
void ThreeScreenPlayViewController::showView(ui::View& pane, bool show, bool left) {
  view()->layoutIfNeeded();
  std::weak_ptr<ui::ViewController> weak = sharedController();
  ui::LayoutConstraint& offset = left ? *leftViewLayout : *rightViewLayout;
  const double width = pane.frame().width();
  ui::View::animate(
      kPaneDuration,
      [weak, &offset, show, width] {
        offset.constant = show ? -width : 0;
        if (auto self = ui::lockAs<ThreeScreenPlayViewController>(weak)) self->viewDidLayoutSubviews();
      },
      [weak, show](bool) {
        auto self = ui::lockAs<ThreeScreenPlayViewController>(weak);
        if (!self || self->tornDown_) return;
        self->isShowToolView = !show;
        self->showOrHiddenToolBar();
      });
}

void ThreeScreenPlayViewController::showMenuButtonClick() {
  // Only a closed menu pane opens; a second tap while it is open does nothing.
  if (rightViewLayout->constant == 0) showView(*menuViewBg, true, false);
}

void ThreeScreenPlayViewController::leftButtonClick(int64_t tag) {
  if (tag == 1) {
    listView->setHidden(false);
    pptListView->setHidden(true);
  } else {
    listView->setHidden(true);
    pptListView->setHidden(false);
    // The thumbnail list scrolls to the current slide's row, one row earlier on the last slide:
    // page 5 of 10 gives row 4, offset 4 * 137 = 548, and page 10 of 10 gives row 8.
    int32_t row = pptView->pageNumber - (pptView->pageNumber == pptView->pageCount ? 2 : 1);
    // A one-slide deck has no row before its last slide.
    row = std::max(row, 0);
    pptListView->setContentOffset({0, row * (thumbnailHeight() + 10)});
  }
  // The pane opens only if closed; when it is already open, only the shown list changes.
  if (leftViewLayout->constant == 0) showView(*leftViewBg, true, true);
}

// A tap closes an open pane, the menu pane first, and then toggles the bars.
void ThreeScreenPlayViewController::tapGesture() {
  std::weak_ptr<ui::ViewController> weak = sharedController();
  ui::View::animate(
      kPaneDuration,
      [weak] {
        auto self = ui::lockAs<ThreeScreenPlayViewController>(weak);
        if (!self) return;
        if (self->menuPaneOpen()) self->rightViewLayout->constant = 0;
        else if (self->leftPaneOpen()) self->leftViewLayout->constant = 0;
        self->viewDidLayoutSubviews();
      },
      [weak](bool) {
        auto self = ui::lockAs<ThreeScreenPlayViewController>(weak);
        if (self && !self->tornDown_) self->showOrHiddenToolBar();
      });
}

bool ThreeScreenPlayViewController::gestureRecognizerShouldReceiveTouch(ui::GestureRecognizer&, const ui::Touch& touch) {
  // Taps meant for the controls, the outline's rows and the panes do not
  // toggle the bars.
  for (auto v = touch.view.lock(); v; v = v->superview() ? v->superview()->sharedView() : nullptr) {
    if (dynamic_cast<ui::Control*>(v.get()) || dynamic_cast<ui::TableViewCell*>(v.get()) ||
        dynamic_cast<ui::TableView*>(v.get()) || v->tag == kPaneTag)
      return false;
    if (v == view()) break;
  }
  return true;
}

void ThreeScreenPlayViewController::menuClick(int64_t tag) {
  // Tags outside the menu's range are ignored.
  if (tag < 0 || tag >= static_cast<int64_t>(courseXMLList.size())) return;
  for (const auto& v : menuView->subviews())
    if (auto* b = dynamic_cast<ui::Button*>(v.get()))
      b->setBackgroundImage(ui::Image::named(b->tag == tag ? "menu_selected" : "menu"));
  const auto entry = courseXMLList[static_cast<size_t>(tag)];
  const std::string action = lower(entry->action);
  // "play" brings back the media mode and the outline's sections, and "exit" leaves the lesson.
  // Any other action pauses, shows the web view and lists the entry's pages in the outline.
  if (action == "play") {
    playerView->play();
    pptButton->setHidden(false);
    webView->setHidden(true);
    toolView->setHidden(false);
    captionView->setHidden(false);
    listView->initWithListView(dictionary.SECTION, "pos");
    playButton->setImage(ui::Image::named("button_stop"));
    playButton->tag = kPlaying;
  } else if (action == "exit") {
    goBack();
    return;
  } else {
    playerView->pause();
    pptButton->setHidden(true);
    webView->setHidden(false);
    toolView->setHidden(true);
    captionView->setHidden(true);
    const auto pages = entry->cellList;
    after(kStartDelay, [pages](ThreeScreenPlayViewController& self) {
      // An entry without pages has nothing to show: the web view stays as it is.
      if (!pages.empty() && pages.front()) self.showPage(pages.front()->src);
      self.listView->initWithListView(pages, "src");
    });
  }
  viewDidLayoutSubviews();
}

// --- the synchronisation ---------------------------------------------------------------

void ThreeScreenPlayViewController::setPPTAndListWithPos(int32_t pos) {
  // currentPos records the last synced position; loadInfoWithPos compares PLAY reports against it.
  currentPos = pos;
  pptView->setViewPagePos(pos, dictionary.PAGE);
  listView->setPos(pos);
  // A move back (the seek bar) shows the slide's number at once, not only at
  // the next position that is dropped or passes.
  if (pptView->pageCount > 0) refreshPageLabel();
}

void ThreeScreenPlayViewController::refreshPageLabel() {
  pptPageLabel->setText(base::strings::format("%d/%d", pptView->pageNumber, pptView->pageCount));
}

void ThreeScreenPlayViewController::loadInfoWithPos(const base::Notification& n) {
  const std::optional<std::string> name = textOf(n, "NAME");
  if (name == "PPT") {
    const int32_t k = intOf(n, "PAGEID");
    if (k >= 1 && k <= static_cast<int32_t>(dictionary.PAGE.size())) {
      // PAGEID is 1-based in PAGE, so PAGEID 1 reads PAGE[0]; an index out of range does nothing
      // but refresh the label.
      const int32_t pos = dictionary.PAGE[static_cast<size_t>(k - 1)]->pos;
      playerView->seekToTimeWithSeconds(pos);
      setPPTAndListWithPos(pos);
    }
  } else if (name == "PLAY") {
    const int32_t pos = intOf(n, "POS");
    // Play reports only move things forward; one at or before currentPos is dropped.
    if (pos <= currentPos) return;
    setPPTAndListWithPos(pos);
  } else if (name == "LIST") {
    const int32_t pos = intOf(n, "POS");
    setPPTAndListWithPos(pos);
    playerView->seekToTimeWithSeconds(pos);
  }
  // The label refreshes after every notification, including ones that were dropped.
  refreshPageLabel();
}

void ThreeScreenPlayViewController::showPage(const std::string& src) {
  // Only the package's own files, inside its data folder.
  if (!base::files::isSafeRelativePath(src)) {
    base::log::line("package page refused: " + src);
    return;
  }
  const std::string path = packagePath("data/" + src);
  if (path.empty()) return;
  webView->loadRequest(ui::URLRequest(base::files::fileAddressOf(path)));
}

void ThreeScreenPlayViewController::loadPDFWithSrc(const base::Notification& n) {
  if (auto src = textOf(n, "SRC")) showPage(*src);
}

// Only file addresses below the package's data folder load, with a checked remainder: for data
// "/d/data", a url path of "/d/data/p1.html" leaves "p1.html". Remote and other addresses are
// refused and logged.
bool ThreeScreenPlayViewController::shouldStartLoadWithRequest(ui::WebView&, const ui::URLRequest& request,
                                                               ui::WebViewNavigationType) {
  const std::string data = packagePath("data");
  auto path = base::files::pathOfFileAddress(request.url);
  const bool inside = path && !data.empty() && base::strings::startsWith(*path, data + "/") &&
                      base::files::isSafeRelativePath(path->substr(data.size() + 1));
  if (!inside) base::log::line("package page refused: " + request.url);
  return inside;
}

void ThreeScreenPlayViewController::showCaption(int32_t seconds) {
  std::string text;
  for (const auto& cue : captionArray) {
    // The first cue whose range contains the second wins, with both ends inclusive; if none does,
    // the caption is cleared.
    if (cue && cue->startPos <= seconds && cue->endPos >= seconds) {
      text = cue->captionText;
      break;
    }
  }
  captionView->setText(text);
}

void ThreeScreenPlayViewController::showExam(const base::Notification&) {
  courseTestViewController->view()->setHidden(true);
  playerView->play();
}

// The tag is the zero-based page index set in loadPPTListView; the loading sign is cleared after
// kThumbnailSeekDelay.
void ThreeScreenPlayViewController::goPDFpage(int64_t tag) {
  pptView->setViewPageWithNotification(static_cast<int32_t>(tag));
  after(kThumbnailSeekDelay, [](ThreeScreenPlayViewController& self) {
    self.loadingView->setHidden(true);
    self.playerView->userInteractionEnabled = true;
  });
}

// The deck takes a zero-based index, and pageNumber counts from 1: on page 3, forward passes 3
// (page 4) and back passes 1 (page 2). At either end nothing moves, and the timer stays stopped so
// the controls remain.
void ThreeScreenPlayViewController::doForwardOrBackward(int64_t tag) {
  stopTimer();
  bool moved = false;
  if (tag == 1) {
    if (pptView->pageNumber < pptView->pageCount) {
      pptView->setViewPageWithNotification(pptView->pageNumber);
      moved = true;
    }
  } else if (pptView->pageNumber >= 2) {
    pptView->setViewPageWithNotification(pptView->pageNumber - 2);
    moved = true;
  }
  if (moved) startTimer();
}

// --- the network and the background ----------------------------------------------------

void ThreeScreenPlayViewController::viewDidEnterBackground() {
  playButton->setImage(ui::Image::named("button_play"));
  playButton->tag = kPaused;
  playerView->pause();
}

// Local lessons use no network, so they are never asked. Otherwise playback pauses before the
// alert appears.
void ThreeScreenPlayViewController::isContinuePlay() {
  if (isLocal || tornDown_) return;
  viewDidEnterBackground();
  auto alert = ui::AlertView::make(std::string(kNetworkTitle), std::string(kNetworkMessage), this, std::string("停止"),
                                   {"播放"});
  alert->tag = kCellularAlert;
  alert->show();
}

void ThreeScreenPlayViewController::alertViewClickedButtonAtIndex(ui::AlertView& alertView, int64_t buttonIndex) {
  // Alerts with another tag are ignored. Index 1 resumes playback; any other index leaves the
  // lesson.
  if (alertView.tag != kCellularAlert || tornDown_) return;
  if (buttonIndex == 1) setPlaying(true);
  else goBack();
}
