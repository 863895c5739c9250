/*
 * The course detail page, which loads a course and builds its header, a four-page horizontal
 * pager, an elect/unelect footer, and a rating sheet. viewDidLoad defers loadData, which records
 * whether the user is elected in the shared DataManager and, for a single course, refetches the
 * course record first. loadCourse then reads the stored record, loadAllView builds every view, and
 * refreshView fetches the course's manifest, stores its lessons and passes them to the chapter
 * list. The header, player and pager slide between fixed y offsets as pages scroll. Leaving by
 * goBack or by removal from the parent runs leave once, which stops the player, uploads study
 * records and tears the views down.
 */
#include "courses/CourseDetailViewController.h"

#include <cmath>
#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "core/model/Course.h"
#include "core/model/ImsmanifestXML.h"
#include "core/net/DataManager.h"
#include "core/package/ParseManager.h"
#include "core/store/CommonDao.h"
#include "core/store/FileManager.h"
#include "core/store/ScormDao.h"
#include "core/store/SqliteManager.h"
#include "core/store/StudyDao.h"
#include "core/util/ShowManager.h"
#include "core/util/UtilManager.h"
#include "courses/CourseTheme.h"
#include "courses/ExaminationCenterController.h"
#include "platform/base/AppContext.h"
#include "platform/base/Dispatch.h"
#include "platform/base/Files.h"
#include "platform/base/Log.h"
#include "platform/base/Strings.h"
#include "platform/base/Value.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Bundle.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/TextView.h"

namespace {

using json = nlohmann::json;

// The courseware type whose lessons play in the embedded player.
constexpr int32_t kVideoCourse = 1;
// How far the header moves up so that only its lower 130 points show.
constexpr double kHeaderWithoutPlayer = -116;
// kHeaderFolded is the header's y while a video course's list is scrolled up. The two offsets
// below move the header and the player above the screen while the notes page is scrolled up.
constexpr double kHeaderFolded = -66;
constexpr double kHeaderOutOfSight = -246;
constexpr double kPlayerOutOfSight = -202;
// Room left between the note page and the keyboard.
constexpr double kNoteKeyboardGap = 50;

// If the Main storyboard has the scene and it instantiates as T, that controller is used;
// otherwise a default-built T is. Either way the caller always receives a controller.
template <typename T>
std::shared_ptr<T> sceneOr(const std::string& identifier) {
  auto board = ui::Storyboard::named("Main");
  if (board && board->hasScene(identifier))
    if (auto screen = std::dynamic_pointer_cast<T>(board->instantiate(identifier))) return screen;
  return std::make_shared<T>();
}

// Only y changes; x and size are kept. A null view is ignored, so the animation closures can pass
// a header or player that does not exist.
void setY(const std::shared_ptr<ui::View>& view, double y) {
  if (!view) return;
  ui::Rect f = view->frame();
  view->setFrame({f.x(), y, f.width(), f.height()});
}

// The rows of the query; `read` (when given) says whether it ran: a query
// that failed is no empty answer.
std::vector<json> queryRows(const SqlStatement& statement, bool* read = nullptr) {
  // Each row passes through base::nonull before it is kept.
  std::vector<json> rows;
  const bool ran = SqliteManager::sharedManager().executeQueryWithSql(
      statement, [&rows](const json& row) { rows.push_back(base::nonull(row)); });
  if (read) *read = ran;
  return rows;
}

}  // namespace

CourseDetailViewController::~CourseDetailViewController() {
  base::NotificationCenter::defaultCenter().removeObserver(this);
}

// --- opening and loading -------------------------------------------------------

void CourseDetailViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  setTitle(ui::Bundle::main().localizedString("CourseDetail"));
  view()->setBackgroundColor(ui::Color::whiteColor());
  setGoBackButton(*this, &CourseDetailViewController::goBack);
  rightItem = std::make_shared<ui::Button>(ui::Rect{0, 0, 25, 25});
  rightItem->name = "rightItem";
  // The button holds a weak pointer, so it never keeps a closed page alive, and a tap after the
  // page is gone does nothing.
  std::weak_ptr<ui::ViewController> weak = sharedController();
  rightItem->addTarget(ui::TouchUpInside, [weak](ui::Control&) {
    if (auto self = ui::lockAs<CourseDetailViewController>(weak)) self->doExam();
  });
  navigationItem().setRightBarButtonItem(ui::BarButtonItem::withCustomView(rightItem));

  // An empty enrolment id becomes "-1". The enrolment lookup in loadData may replace it.
  if (userCourseID.empty()) userCourseID = "-1";
  isHide = false;
  dataArray.clear();
  scormArray.clear();
  loadingSpinner_ = ShowManager::sharedManager().showWithInfo(kLoadingText, view());
  // loadData runs on a later turn of the main queue, after viewDidLoad has returned and the
  // spinner is up. A page released before then loads nothing.
  dispatch::after(0, [weak] {
    if (auto self = ui::lockAs<CourseDetailViewController>(weak)) self->loadData();
  });
}

void CourseDetailViewController::loadData() {
  auto& hub = DataManager::sharedManager();
  hub.enrolmentUnread = false;
  EnrolmentActions::shared().showPage(this, courseID);
  // Push types 2, 3, 5 and 6 count as elected, and 1 as not. Type 4 asks the database. Any other
  // type leaves isChoose as the previous page left it, while enrolmentUnread was already cleared
  // above.
  switch (pushType) {
    case 2:
    case 3:
    case 5:
    case 6:
      hub.isChoose = true;
      break;
    case 1:
      hub.isChoose = false;
      break;
    case 4: {
      // Elected when the user holds an elective enrolment in the course.
      // A read that failed (the member's database damaged or unreadable,
      // told as it failed) tells neither: the page offers no elect.
      bool read = false;
      auto rows = queryRows({"select * from user_course, course where user_course.course_id = ? and "
                             "user_course.user_course_type = 1 and course.id = user_course.course_id",
                             {courseID}},
                            &read);
      // When several enrolments match, the last row's id is the one kept.
      for (const json& row : rows) {
        auto enrolled = Course::initWithDictionary(row, 3);
        userCourseID = enrolled->user_course_id;
      }
      hub.isChoose = !rows.empty();
      hub.enrolmentUnread = !read;
      break;
    }
    default:
      break;
  }
  // A course not opened on its own is built from the stored record alone, with no fresh answer.
  if (!isSingleCourse) {
    loadCourse();
    return;
  }
  std::weak_ptr<ui::ViewController> weak = sharedController();
  const std::string url = base::AppContext::current().settings().baseUrl() + "/device/course.do?course_id=" +
                          base::strings::encodeQueryValue(courseID);
  hub.parseJsonData(url, "course.json", false, jsontype::kCourse,
                    [weak](const std::optional<JsonList>& list, DataManager::AnswerOrigin origin) {
                      auto self = ui::lockAs<CourseDetailViewController>(weak);
                      if (!self) return;
                      // "course.json" holds the last course page's answer, whichever course
                      // that was: only this request's own answer is this course's record.
                      std::vector<std::shared_ptr<Course>> fresh;
                      if (list && origin == DataManager::AnswerOrigin::Fresh) {
                        fresh = jsonlist::all<std::shared_ptr<Course>>(*list);
                        DataManager::sharedManager().insertCourse(fresh, "0", 0);
                      }
                      // Called on failure too, with nothing fresh, so the page is always built,
                      // from whatever record is stored.
                      self->loadCourse(fresh);
                    });
}

void CourseDetailViewController::loadCourse(const std::vector<std::shared_ptr<Course>>& fresh) {
  // Every course shown carries this page's enrolment and assignment ids, whatever the stored row
  // said.
  auto show = [this](std::shared_ptr<Course> shown) {
    shown->user_course_id = userCourseID;
    shown->assign_id = assignID;
    dataArray.push_back(std::move(shown));
  };
  for (const json& row : queryRows({"select * from course where id = ?", {courseID}})) {
    auto shown = Course::initWithDictionary(row, 0);
    // The logo is taken from the row directly, on top of what the row decoder set.
    shown->logo = base::textOf(base::objectWithKey(row, "logo"));
    show(shown);
  }
  // A record that came but could not be stored (a full disk) is this
  // course's all the same: the page shows it rather than nothing.
  if (dataArray.empty())
    for (const auto& c : fresh)
      if (c && c->deleted == 0 && std::to_string(c->courseID) == courseID) {
        show(c);
        break;
      }
  // The views must exist before refreshView, which passes the manifest's lessons to the chapter
  // list built here.
  loadAllView();
  refreshView();
}

void CourseDetailViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  ui::Application::shared().setStatusBarHidden(false);
  auto& center = base::NotificationCenter::defaultCenter();
  std::weak_ptr<ui::ViewController> weak = sharedController();
  // Observers are added on each appearance and removed in viewWillDisappear, so they never pile up
  // across appearances.
  center.addObserver(this, ui::kKeyboardWillShow, [weak](const base::Notification& n) {
    if (auto self = ui::lockAs<CourseDetailViewController>(weak)) self->keyboardWillShow(n);
  });
  center.addObserver(this, ui::kKeyboardWillHide, [weak](const base::Notification& n) {
    if (auto self = ui::lockAs<CourseDetailViewController>(weak)) self->keyboardWillHide(n);
  });
  observePlaying();
}

void CourseDetailViewController::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  base::NotificationCenter::defaultCenter().removeObserver(this);
  // A lesson screen (or anything else) covering the page: the embedded
  // lesson stops counting until the user plays it again.
  if (playerViewController && playerViewController->isPlaying()) playerViewController->startPlayer(false);
}

void CourseDetailViewController::viewDidDisappear(bool animated) {
  BaseViewController::viewDidDisappear(animated);
  // The status bar is hidden only when the isHide flag was set, and the flag is cleared for the
  // next disappearance.
  if (isHide) ui::Application::shared().setStatusBarHidden(true);
  isHide = false;
}

void CourseDetailViewController::didMoveToParentViewController(ui::ViewController* parent) {
  BaseViewController::didMoveToParentViewController(parent);
  // This covers a removal that does not go through goBack, such as an interactive pop. The left_
  // flag in leave keeps a pop through goBack from running it twice.
  if (!parent && isViewLoaded()) leave();
}

// --- layout and pages ------------------------------------------------------------

double CourseDetailViewController::pageWidth() const { return scrollView ? scrollView->bounds().width() : 0; }

void CourseDetailViewController::loadHeaderView() {
  headerViewController = std::make_shared<HeaderViewController>();
  const double w = view()->bounds().width();
  headerViewController->view()->setFrame({0, kHeaderTop, w, HeaderViewController::kHeight});
  headerViewController->delegate = this;
  view()->addSubview(headerViewController->view());
}

void CourseDetailViewController::loadAllView() {
  // Only the first stored row is used. With no row, course is null and every step below copes with
  // null.
  course = dataArray.empty() ? nullptr : dataArray.front();
  base::log::line("courseNO = " + (course ? course->courseNO : std::string("(null)")));
  DataManager::sharedManager().currentCourse = course;
  loadHeaderView();

  const double W = view()->bounds().width();
  const double H = view()->bounds().height();
  const bool video = course && course->coursewareType == kVideoCourse;
  // The pager's height leaves room for the header top, the footer, and either the player (video
  // course) or the data strip (any other). So the height is H − kHeaderTop − kFooterHeight −
  // kPlayerHeight for a video course.
  const double covered = video ? kPlayerHeight : kDataHeight;
  footHeight = kFooterHeight;
  scrollView = std::make_shared<ui::ScrollView>(
      ui::Rect{0, HeaderViewController::kHeight + kHeaderTop, W, H - kHeaderTop - footHeight - covered});
  scrollView->name = "pages";
  const double w = scrollView->bounds().width();
  const double h = scrollView->bounds().height();
  scrollView->delegate = this;
  // Page 0 is the course info, page 1 the chapters, page 2 the evaluations and page 3 the notes,
  // each one pager width wide.
  scrollView->setContentSize({4 * w, h});
  scrollView->pagingEnabled = true;
  scrollView->showsHorizontalScrollIndicator = false;
  scrollView->showsVerticalScrollIndicator = false;
  view()->addSubview(scrollView);
  // Opens on page 1, the chapter list.
  scrollView->setContentOffset({W, 0});

  courseInfoView = std::make_shared<CourseInfoView>(ui::Rect{0, 0, w, h});
  courseInfoView->scrollDelegate = this;
  scrollView->addSubview(courseInfoView);

  chapterViewController = sceneOr<ChapterViewController>("ChapterViewController");
  chapterViewController->setCourseID(courseID);
  chapterViewController->scrollDelegate = this;
  chapterViewController->view()->setFrame({w, 0, w, h});
  scrollView->addSubview(chapterViewController->view());

  // The course id string is read as an integer for the evaluation, note and rating pages.
  const int64_t numericID = base::intValue(json(courseID));
  evaluationViewController = sceneOr<EvaluationViewController>("EvaluationViewController");
  evaluationViewController->courseID = numericID;
  evaluationViewController->view()->setFrame({2 * w, 0, w, h});
  evaluationViewController->scrollDelegate = this;
  scrollView->addSubview(evaluationViewController->view());

  noteViewController = sceneOr<NoteViewController>("NoteViewController");
  noteViewController->courseID = numericID;
  noteViewController->delegate = this;
  // The notes page is kDataHeight shorter than the others. keyboardWillHide restores this same
  // frame.
  noteViewController->view()->setFrame({3 * w, 0, w, h - kDataHeight});
  scrollView->addSubview(noteViewController->view());

  footButton = ui::Button::make(ui::ButtonType::System, {0, H - footHeight, W, footHeight});
  footButton->name = "footButton";
  footButton->titleLabel().font = ui::Font::system(18);
  footButton->titleLabel().numberOfLines = 0;
  footButton->setTitleColor(ui::Color::whiteColor());
  setFooterTitle();
  footButton->setBackgroundColor(courses::kThemeColor);
  std::weak_ptr<ui::ViewController> weak = sharedController();
  footButton->addTarget(ui::TouchUpInside, [weak](ui::Control&) {
    if (auto self = ui::lockAs<CourseDetailViewController>(weak)) self->buttonClick();
  });
  footButton->tag = 0;
  view()->addSubview(footButton);

  // The mask and the sheet lie on the navigation container's view, so that
  // they also cover the navigation bar.
  ui::View* host = navigationController() ? navigationController()->view().get() : view().get();
  maskView = std::make_shared<ui::View>(ui::Rect{0, 0, W, H + kHeaderTop});
  maskView->name = "maskView";
  maskView->setBackgroundColor(ui::Color::blackColor());
  maskView->setAlpha(0.3);
  maskView->setHidden(true);
  // A tap on it closes the sheet unsent.
  maskView->closesOnTap = true;
  maskView->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
    if (auto self = ui::lockAs<CourseDetailViewController>(weak)) self->tapGesture();
  }));
  host->addSubview(maskView);

  // The rating sheet waits below the bottom edge, hidden, while it is
  // closed; open, it is centred, and while its comment is edited it rises
  // until it lies wholly above the keyboard.
  evaluationSubmitViewController = std::make_shared<EvaluationSubmitViewController>();
  evaluationSubmitViewController->courseID = numericID;
  auto sheet = evaluationSubmitViewController->view();
  // The centre's y puts the sheet's top edge at H + kHeaderTop, just below the mask, which covers
  // from 0 to H + kHeaderTop.
  sheet->setCenter({W / 2, 2 * (H / 2) + sheet->bounds().height() / 2 + kHeaderTop});
  sheet->layer().cornerRadius = 4;
  sheet->layer().shadowColor = ui::Color::blackColor();
  sheet->layer().shadowOffset = {0, 3};
  sheet->layer().shadowOpacity = 1.0;
  evaluationSubmitViewController->delegate = this;
  evaluationSubmitViewController->showStarView(true);
  sheet->setHidden(true);
  host->addSubview(sheet);

  sizeView = std::make_shared<ui::View>(ui::Rect{0, 0, W, H});
  sizeView->name = "sizeView";
  sizeView->setBackgroundColor(ui::Color::blackColor());
  sizeView->setHidden(true);
  view()->addSubview(sizeView);

  // The player is made only for a video course. A non-video course instead moves the header up and
  // starts the pager below the data strip.
  if (video) loadPlayerView();
  if (course && course->isTest) rightItem->setImage(ui::Image::named("button_exam"));
  headerViewController->loadInfo(course);
  courseInfoView->loadInfo(course);
  if (!video) {
    setY(headerViewController->view(), kHeaderWithoutPlayer);
    if (playerViewController) setY(playerViewController->view(), kHeaderWithoutPlayer);
    setY(scrollView, kHeaderTop + kDataHeight);
  }
  // The spinner from viewDidLoad is dismissed only once every view is built.
  ShowManager::sharedManager().dismiss(loadingSpinner_);
}

// This runs at build time and again whenever the elected state changes, so the title always
// follows isChoose.
void CourseDetailViewController::setFooterTitle() {
  if (!footButton) return;
  auto& hub = DataManager::sharedManager();
  footButton->setTitle(ui::Bundle::main().localizedString(hub.isChoose ? "QuitCourse" : "JoinCourse"));
  // Neither elect nor unelect for an enrolment that could not be read.
  footButton->setHidden(hub.enrolmentUnread);
}

// The note keyboard is dismissed first. For index 2 with pages 375 wide, the pager animates to the
// rect starting at x 750.
void CourseDetailViewController::scrollMove(int32_t index) {
  if (noteViewController) noteViewController->resignKeyBoard();
  if (!scrollView) return;
  const double w = pageWidth();
  scrollView->scrollRectToVisible({index * w, 0, w, scrollView->bounds().height()}, true);
}

void CourseDetailViewController::scrollViewDidEndDecelerating(ui::ScrollView& scroller) {
  if (&scroller != scrollView.get() || pageWidth() <= 0) return;
  // The page is the offset divided by the page width, truncated toward zero; for example, 750 /
  // 375 gives page 2, the evaluations. The header's line follows the page, and any page but the
  // notes (3) dismisses the note keyboard.
  const auto page = static_cast<int32_t>(scroller.contentOffset().x / pageWidth());
  if (headerViewController) headerViewController->moveLineView(page);
  if (page != 3 && noteViewController) noteViewController->resignKeyBoard();
}

void CourseDetailViewController::scrollDown(bool down) {
  // Folding applies only to video courses, whose header sits over the player.
  if (!course || course->coursewareType != kVideoCourse) return;
  auto header = headerViewController ? headerViewController->view() : nullptr;
  auto pages = scrollView;
  ui::View::animate(kFoldDuration, [header, pages, down] {
    setY(header, down ? kHeaderTop : kHeaderFolded);
    // Scrolled up, the pager starts right under the player. Pulled down, it goes back below the
    // full header.
    setY(pages, down ? HeaderViewController::kHeight + kHeaderTop : kHeaderTop + kPlayerHeight);
  });
}

// There are three layouts. Scrolled up, the header and player leave the top and the pager fills
// from kHeaderTop. Pulled down, a video course shows the full header, and any other course uses
// the header-without-player layout of loadAllView.
void CourseDetailViewController::scrollNoteDown(bool down) {
  const bool video = course && course->coursewareType == kVideoCourse;
  auto header = headerViewController ? headerViewController->view() : nullptr;
  auto player = playerViewController ? playerViewController->view() : nullptr;
  auto pages = scrollView;
  ui::View::animate(kFoldDuration, [header, player, pages, down, video] {
    if (!down) {
      setY(header, kHeaderOutOfSight);
      setY(player, kPlayerOutOfSight);
      setY(pages, kHeaderTop);
    } else if (video) {
      setY(header, kHeaderTop);
      setY(player, kHeaderTop);
      setY(pages, HeaderViewController::kHeight + kHeaderTop);
    } else {
      setY(header, kHeaderWithoutPlayer);
      setY(player, kHeaderWithoutPlayer);
      setY(pages, kHeaderTop + kDataHeight);
    }
  });
}

void CourseDetailViewController::keyboardWillShow(const base::Notification& notification) {
  if (!noteViewController || !scrollView) return;
  auto end = notification.userInfo.find("frameEnd");
  auto duration = notification.userInfo.find("animationDuration");
  if (end == notification.userInfo.end()) return;
  const auto* frame = std::any_cast<ui::Rect>(&end->second);
  // A duration that is missing or not a double falls back to the keyboard's default duration.
  const double seconds = duration != notification.userInfo.end() && std::any_cast<double>(&duration->second)
                             ? *std::any_cast<double>(&duration->second)
                             : ui::Keyboard::shared().animationDuration;
  // With no end frame of type Rect, or an empty one, the notes page is left as it is.
  if (!frame || frame->height() <= 0) return;
  auto note = noteViewController->view();
  // Only the notes page's height shrinks, and its y is kept. For example, a 667-point view with a
  // 258-point keyboard gives 667 − 258 − 50 = 359.
  const double height = view()->bounds().height() - frame->height() - kNoteKeyboardGap;
  ui::View::animate(seconds, [note, height] {
    ui::Rect f = note->frame();
    note->setFrame({f.x(), f.y(), f.width(), height});
  });
}

void CourseDetailViewController::keyboardWillHide(const base::Notification& notification) {
  if (!noteViewController || !scrollView) return;
  auto duration = notification.userInfo.find("animationDuration");
  const double seconds = duration != notification.userInfo.end() && std::any_cast<double>(&duration->second)
                             ? *std::any_cast<double>(&duration->second)
                             : ui::Keyboard::shared().animationDuration;
  auto note = noteViewController->view();
  const double w = pageWidth();
  const double h = scrollView->bounds().height();
  ui::View::animate(seconds, [note, w, h] { note->setFrame({3 * w, 0, w, h - kDataHeight}); });
}

void CourseDetailViewController::doEvaluation(int32_t stars, const std::optional<std::string>& content) {
  // Only an elected user may rate. Anyone else is told why, and the sheet stays closed.
  if (!DataManager::sharedManager().isChoose) {
    ShowManager::sharedManager().showInfo(DataManager::sharedManager().notElectedText(kNotElectedText));
    return;
  }
  if (!evaluationSubmitViewController) return;
  // The sheet is filled with the chosen stars and any earlier comment (empty when none) before it
  // is shown over the mask, centred in the view.
  evaluationSubmitViewController->loadView(stars);
  evaluationSubmitViewController->textView->setText(content.value_or(""));
  maskView->setHidden(false);
  auto sheet = evaluationSubmitViewController->view();
  sheet->setHidden(false);
  const ui::Point middle{view()->bounds().width() / 2, view()->bounds().height() / 2};
  ui::View::animate(kSheetDuration, [sheet, middle] { sheet->setCenter(middle); });
}

void CourseDetailViewController::tapGesture() {
  if (!evaluationSubmitViewController) return;
  evaluationSubmitViewController->textView->resignFirstResponder();
  auto sheet = evaluationSubmitViewController->view();
  auto mask = maskView;
  const double W = view()->bounds().width();
  const double H = view()->bounds().height();
  // The sheet slides back below the view, and the mask and sheet are hidden only after the slide
  // completes.
  ui::View::animate(
      kSheetDuration,
      [sheet, W, H] { sheet->setCenter({W / 2, 2 * (H / 2) + sheet->bounds().height() / 2}); },
      [mask, sheet](bool finished) {
        // Opened again meanwhile: it stays.
        if (!finished) return;
        if (mask) mask->setHidden(true);
        sheet->setHidden(true);
      });
}

void CourseDetailViewController::evaluationSubmitFinish() {
  // The sheet closes before the evaluation page reloads. The header's comment count and score are
  // then refetched.
  tapGesture();
  if (evaluationViewController) evaluationViewController->finishEvaluation();
  reloadRatingFigures();
}

void CourseDetailViewController::reloadRatingFigures() {
  if (!course) return;
  std::weak_ptr<ui::ViewController> weak = sharedController();
  const std::string url = base::AppContext::current().settings().baseUrl() + "/device/course.do?course_id=" +
                          base::strings::encodeQueryValue(courseID);
  DataManager::sharedManager().parseJsonData(
      url, "course.json", false, jsontype::kCourse,
      [weak](const std::optional<JsonList>& list, DataManager::AnswerOrigin origin) {
        auto self = ui::lockAs<CourseDetailViewController>(weak);
        // Only this request's own answer tells the figures now.
        if (!self || !self->course || !list || origin != DataManager::AnswerOrigin::Fresh) return;
        // Only the record whose id equals this page's course id is applied, and only its comment
        // count and score are copied.
        for (const auto& fresh : jsonlist::all<std::shared_ptr<Course>>(*list)) {
          if (!fresh || std::to_string(fresh->courseID) != self->courseID) continue;
          self->course->commentCount = fresh->commentCount;
          self->course->score = fresh->score;
          if (self->headerViewController) self->headerViewController->showInfo(*self->course);
        }
      });
}

// --- the lesson list from the manifest -------------------------------------------

void CourseDetailViewController::refreshView() {
  if (!course) return;
  const std::string folder = course->courseNO;
  if (!base::files::isSafeComponent(folder)) {
    // A course number that cannot name a folder gets no file step: the
    // lessons stored for the course still show.
    base::log::line("refused course number: " + folder);
    loadImsanifestXML(std::nullopt);
    return;
  }
  std::weak_ptr<ui::ViewController> weak = sharedController();
  DataManager::sharedManager().downloadFile(folder, true, [weak, folder](bool) {
    auto self = ui::lockAs<CourseDetailViewController>(weak);
    if (!self) return;
    const std::string root = FileManager::sharedManager().QoDownloadPath();
    self->loadImsanifestXML(
        root.empty() ? std::nullopt
                     : base::files::readFile(base::files::join(root, "course/" + folder + "/imsmanifest.xml")));
  });
}

// Without bytes, or with a manifest that has no lessons, the lessons stored earlier are kept.
// Either way the stored lesson list is reloaded and passed to the chapter list, which is then
// given its download-all button.
void CourseDetailViewController::loadImsanifestXML(const std::optional<std::string>& bytes) {
  if (bytes) {
    auto chapters = ParseManager::sharedManager().loadImsmanifestXML(*bytes);
    size_t lessons = 0;
    // A chapter's lessons are its cellList. For example, chapters of 3, 0 and 2 lessons count 5,
    // so they are stored.
    for (const auto& chapter : chapters) lessons += chapter->cellList.size();
    // A manifest without lessons never replaces the lessons stored before.
    if (lessons > 0) ScormDao::sharedInstance().insertScorm(chapters, courseID);
  }
  loadScormList();
  if (chapterViewController) {
    chapterViewController->loadInfo(course);
    chapterViewController->showAllDownloadButton();
  }
}

void CourseDetailViewController::loadScormList() {
  scormArray = CommonDao::sharedInstance().selectScormWithCourseID(courseID);
}

// --- study recording, leaving and the exam ------------------------------------------

std::optional<json> CourseDetailViewController::loadScorm(const std::shared_ptr<ImsmanifestXML>& lesson) {
  if (!lesson) return std::nullopt;
  return StudyDao::sharedInstance().selectScormWithScoID(ImsmanifestXML::lessonKey(courseID, lesson->identifierref),
                                                         course ? course->user_course_id : userCourseID);
}

// Works on the current lesson, ims, and does nothing without one. The stored learn_times count is
// read and written back through updateScormStudyWithTimes.
void CourseDetailViewController::doRecordStudy() {
  if (!ims) return;
  // The visit is kept here, but a record names its enrolment: the study of
  // one the server gave no id never goes out (CommonDao), and the member
  // is told.
  if (!Course::isEnrolmentID(userCourseID)) ShowManager::sharedManager().showInfo(Course::kNoEnrolmentIDRecordText);
  auto row = loadScorm(ims);
  // With no stored row, the count is read from an empty object.
  const auto times = static_cast<int32_t>(base::intValue(base::objectWithKey(row.value_or(json::object()), "learn_times")));
  StudyDao::sharedInstance().updateScormStudyWithTimes(times, ImsmanifestXML::lessonKey(courseID, ims->identifierref),
                                                       userCourseID);
}

void CourseDetailViewController::changeTimeStamp(const std::string& position) {
  if (!ims) return;
  char whole[32];
  // The position is rounded to a whole number of seconds before it is stored; for example, "125.6"
  // is stored as "126".
  std::snprintf(whole, sizeof whole, "%.f", base::floatValue(json(position)));
  StudyDao::sharedInstance().updateScormStudyLessonLocation(
      whole, ImsmanifestXML::lessonKey(courseID, ims->identifierref), userCourseID);
}

// When the navigation controller refuses the pop, the page stays open and nothing is torn down.
void CourseDetailViewController::goBack() {
  auto* nav = navigationController();
  if (!nav) return;
  // Only a pop that was accepted ends the page.
  if (nav->popViewController(true)) leave();
}

// left_ makes this run once, whether goBack or removal from the parent arrives first. Observers
// and the player stop before the upload starts and the views are removed.
void CourseDetailViewController::leave() {
  if (left_) return;
  left_ = true;
  base::NotificationCenter::defaultCenter().removeObserver(this);
  if (playerViewController) {
    playerViewController->stopPlayer();
    playerViewController->view()->removeFromSuperview();
  }
  uploadStudyRecord(delegate);
  deallocObject();
}

// The delegate is taken by value as a weak reference, so the upload can outlive the page. Offline,
// the delegate is told at once. Online with nothing to send, it is never told. Otherwise it is
// told after buildJsonFile completes, whatever its result, always on the main queue.
void CourseDetailViewController::uploadStudyRecord(ui::Weak<CourseDetailViewControllerDelegate> delegate) {
  auto tell = [delegate] {
    dispatch::main([delegate] {
      if (delegate) delegate->refreshViewWith(0, 1);
    });
  };
  dispatch::global([tell] {
    if (!UtilManager::sharedManager().isEnableNetWork()) {
      tell();
      return;
    }
    auto study = DataManager::studyToSend();
    if (study.rows.empty()) return;
    DataManager::sharedManager().buildJsonFile(study, [tell](bool) { tell(); });
  });
}

void CourseDetailViewController::deallocObject() {
  // The subview lists are copied first, because each removeFromSuperview changes the list being
  // walked.
  if (scrollView)
    for (const auto& sub : std::vector<std::shared_ptr<ui::View>>(scrollView->subviews())) sub->removeFromSuperview();
  for (const auto& sub : std::vector<std::shared_ptr<ui::View>>(view()->subviews())) sub->removeFromSuperview();
  if (chapterViewController) chapterViewController->deallocObject();
  // The mask and the sheet sit on the navigation container's view, so removing this view's
  // subviews above leaves them in place. They are removed here by name.
  if (maskView) maskView->removeFromSuperview();
  if (evaluationSubmitViewController) evaluationSubmitViewController->view()->removeFromSuperview();
  noteViewController.reset();
  evaluationViewController.reset();
  evaluationSubmitViewController.reset();
  chapterViewController.reset();
  headerViewController.reset();
  playerViewController.reset();
}

void CourseDetailViewController::doExam() {
  // With no user_course row the progress stays 0, so the exam is refused.
  double progress = 0;
  const std::string enrolment = course ? course->user_course_id : userCourseID;
  // The exam is the enrolment's: one the server gave no id has none to ask for.
  if (!Course::isEnrolmentID(enrolment)) {
    ShowManager::sharedManager().showInfo(DataManager::sharedManager().isChoose ? Course::kNoEnrolmentIDExamText
                                                                                : kExamRefusedText);
    return;
  }
  for (const json& row : queryRows({"select progress from user_course where user_course_id = ?", {enrolment}}))
    progress = base::floatValue(base::objectWithKey(row, "progress"));
  // Only a progress of exactly 1.0 opens the exam.
  if (progress != 1.0) {
    ShowManager::sharedManager().showInfo(kExamRefusedText);
    return;
  }
  auto board = ui::Storyboard::named("Main");
  auto exam = board ? std::dynamic_pointer_cast<ExaminationCenterController>(
                          board->instantiate("ExaminationCenterController"))
                    : nullptr;
  // Without the exam scene or a navigation controller, the tap does nothing.
  if (!exam || !navigationController()) return;
  exam->setIsPush(true);
  exam->setType(1);  // the exam of the open course's enrolment
  exam->hidesBottomBarWhenPushed = true;
  navigationController()->pushViewController(exam, true);
}
