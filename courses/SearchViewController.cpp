/*
 * Builds the search screen in code and drives its two children: the result list sits below the
 * search bar, and the channel guide waits above the screen until the bar's right button slides it
 * down. A submitted keyword asks the server for matching courses, and only an answer from that
 * request replaces `dataArray` and the list. Courses handed over by the guide also replace the
 * results and hide the guide. `isClear` decides whether an appearance empties the screen: only
 * `cellSelectedWith` turns it off, just before pushing a course page, so coming back keeps the
 * results, and each appearance then turns it on again.
 */
#include "courses/SearchViewController.h"

#include "core/model/Course.h"
#include "core/net/DataManager.h"
#include "core/net/DeviceRequest.h"
#include "core/util/ShowManager.h"
#include "core/util/UtilManager.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Bundle.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Storyboard.h"

namespace {

using Origin = DataManager::AnswerOrigin;
using Courses = std::vector<std::shared_ptr<Course>>;

}  // namespace

SearchViewController::SearchViewController() = default;

SearchViewController::~SearchViewController() {
  // The bar holds a raw pointer to this controller, so it is cleared here in case the bar outlives
  // it.
  if (searchBar) searchBar->delegate = nullptr;
}

void SearchViewController::loadView() {
  const ui::Size screen = ui::Screen::main().size();
  auto root = std::make_shared<ui::View>(ui::Rect{{0, 0}, screen});
  root->setBackgroundColor(ui::Color::whiteColor());
  setView(root);
  // The bar sits under the bars at y 64 and is 44 high, so the content below it starts at 108.
  searchBar = std::make_shared<ui::SearchBar>(ui::Rect{0, kBarsHeight, screen.width, kSearchBarHeight});
  searchBar->name = "searchBar";
  searchBar->placeholder = "请输入课程名称";
  root->addSubview(searchBar);
}

void SearchViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  // Starts true so the first appearance clears the results and the bar text.
  isClear = true;
  searchBar->delegate = this;
  // The buttons hold only a weak reference: once the controller is gone, `lockAs` yields nothing
  // and a tap does nothing.
  std::weak_ptr<ui::ViewController> weak = sharedController();
  navigationItem().setLeftBarButtonItem(ui::BarButtonItem::withTitle(
      ui::Bundle::main().localizedString("Cancle"), ui::BarButtonItemStyle::Done, [weak](ui::BarButtonItem&) {
        if (auto self = ui::lockAs<SearchViewController>(weak)) self->goBack();
      }));
  guideItem = ui::BarButtonItem::withTitle("频道", ui::BarButtonItemStyle::Plain, [weak](ui::BarButtonItem&) {
    if (auto self = ui::lockAs<SearchViewController>(weak)) self->selectCourse();
  });
  guideItem->tintColor = ui::Color::whiteColor();
  navigationItem().setRightBarButtonItem(guideItem);
  setTitle(ui::Bundle::main().localizedString("Search"));

  // The results below the search bar.
  auto board = ui::Storyboard::named("Main");
  // Falls back to a plain instance when the storyboard lacks the scene or holds another type.
  finishedCourseViewController = std::dynamic_pointer_cast<FinishedCourseViewController>(
      board ? board->instantiate("FinishedCourseViewController") : nullptr);
  if (!finishedCourseViewController) finishedCourseViewController = std::make_shared<FinishedCourseViewController>();
  finishedCourseViewController->type = 10;
  finishedCourseViewController->delegate = this;
  const ui::Rect bounds = view()->bounds();
  const double top = kBarsHeight + kSearchBarHeight;
  addChildViewController(finishedCourseViewController);
  // With a bounds height of 568, the list starts at 108 and is 460 high.
  finishedCourseViewController->view()->setFrame({0, top, bounds.width(), bounds.height() - top});
  view()->addSubview(finishedCourseViewController->view());
  // Added after the list, so the guide's view lies above it.
  loadTopView();
}

void SearchViewController::loadTopView() {
  auto board = ui::Storyboard::named("Main");
  guidanceViewController = std::dynamic_pointer_cast<GuidanceViewController>(
      board ? board->instantiate("GuidanceViewController") : nullptr);
  if (!guidanceViewController) guidanceViewController = std::make_shared<GuidanceViewController>();
  guidanceViewController->delegate = this;
  const ui::Rect bounds = view()->bounds();
  // It waits above the screen, on top of everything else.
  addChildViewController(guidanceViewController);
  // Parked with its bottom edge on the bar line. With a height of 568, the frame is y -440 and 504
  // high, ending at 64. `isGuideShown` reads any y not above 0 as hidden.
  guidanceViewController->view()->setFrame(
      {0, kBarsHeight - bounds.height(), bounds.width(), bounds.height() - kBarsHeight});
  view()->addSubview(guidanceViewController->view());
}

void SearchViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  // Passing no list clears the result list as well as `dataArray`.
  if (isClear) {
    dataArray.clear();
    finishedCourseViewController->reloadViewWith(std::nullopt);
    searchBar->setText("");
  }
  isClear = true;
}

void SearchViewController::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  // Leaving the screen always puts the guide back up.
  tapClick();
}

void SearchViewController::searchBarSearchButtonClicked(ui::SearchBar& bar) {
  bar.resignFirstResponder();
  const std::string keyword = bar.text();
  // A blank keyword shows `kBlankText` and sends no request.
  if (UtilManager::isBlankString(keyword)) {
    ShowManager::sharedManager().showInfo(kBlankText);
    return;
  }
  std::weak_ptr<ui::ViewController> weak = sharedController();
  DataManager::sharedManager().parseJsonData(
      device::address("search", {{"user_id", device::userID()}, {"keyword", keyword}}), "search_course.json", true,
      jsontype::kCourse, [weak](const std::optional<JsonList>& answer, Origin origin) {
        auto self = ui::lockAs<SearchViewController>(weak);
        if (!self) return;
        // The stored answer is an earlier keyword's: never shown as this one's.
        if (origin != Origin::Fresh) {
          ShowManager::sharedManager().showInfoAfterSpinner(DataManager::kNetworkFailedText);
          return;
        }
        self->dataArray = jsonlist::all<std::shared_ptr<Course>>(*answer);
        self->finishedCourseViewController->reloadViewWith(self->dataArray);
      });
}

void SearchViewController::searchBarCancelButtonClicked(ui::SearchBar& bar) { bar.resignFirstResponder(); }

void SearchViewController::cellSelectedWith(int64_t row) {
  // Set before the range check, so even a row outside the results keeps them on the next
  // appearance.
  isClear = false;
  if (row < 0 || row >= static_cast<int64_t>(dataArray.size())) return;
  const auto& course = dataArray[static_cast<size_t>(row)];
  auto board = ui::Storyboard::named("Main");
  auto page = std::dynamic_pointer_cast<CourseDetailViewController>(
      board ? board->instantiate("CourseDetailViewController") : nullptr);
  auto* nav = navigationController();
  if (!page || !nav) return;
  // The course's numeric ID is passed as text.
  page->courseID = std::to_string(course->courseID);
  page->isSingleCourse = true;
  page->pushType = 4;
  page->hidesBottomBarWhenPushed = true;
  nav->pushViewController(page, true);
}

// Called by the guide: its courses become the results, and the guide goes back up before the list
// reloads.
void SearchViewController::reloadViewWith(const Courses& courses) {
  dataArray = courses;
  tapClick();
  finishedCourseViewController->reloadViewWith(courses);
}

// The guide counts as down only while its loaded view has a y above 0. `selectCourse` moves it to
// y 64, and both up positions have a y of 0 or below.
bool SearchViewController::isGuideShown() const {
  return guidanceViewController && guidanceViewController->isViewLoaded() &&
         guidanceViewController->viewIfLoaded()->frame().y() > 0;
}

void SearchViewController::selectCourse() {
  // Each press reloads the guide's data and empties the bar, even when the press only hides the
  // guide.
  guidanceViewController->loadJsonData();
  searchBar->setText("");
  searchBar->resignFirstResponder();
  if (isGuideShown()) {
    tapClick();
    return;
  }
  // A grey button marks the guide as down, and `tapClick` turns it white again.
  guideItem->tintColor = ui::Color::lightGrayColor();
  auto guide = guidanceViewController->view();
  ui::View::animate(kSlideDuration, [guide] {
    const ui::Rect f = guide->frame();
    guide->setFrame({f.x(), kBarsHeight, f.width(), f.height()});
  });
}

void SearchViewController::tapClick() {
  // Does nothing before the guide's view exists, for example when the screen disappears before
  // loading.
  if (!guidanceViewController || !guidanceViewController->isViewLoaded()) return;
  if (guideItem) guideItem->tintColor = ui::Color::whiteColor();
  auto guide = guidanceViewController->view();
  ui::View::animate(kSlideDuration, [guide] {
    const ui::Rect f = guide->frame();
    // Moves the guide fully above the screen: a 504-high guide goes to y -504, not back to its
    // first -440.
    guide->setFrame({f.x(), -f.height(), f.width(), f.height()});
  });
}

void SearchViewController::goBack() {
  // The search is presented inside its navigation container, so that container is dismissed when
  // there is one, and otherwise this controller.
  ui::ViewController* presented = navigationController() ? static_cast<ui::ViewController*>(navigationController())
                                                         : static_cast<ui::ViewController*>(this);
  presented->dismissViewController(true);
}
