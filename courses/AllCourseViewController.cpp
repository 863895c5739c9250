/*
 * Runs the all-courses tab: a category panel on top and the course list child below it, with
 * fetches chained in a fixed order. Each appearance rebuilds the panel through loadCategoryView,
 * and one second later loadJsonData fetches the categories. Building the panel from that answer
 * makes it choose its first category, which reaches currentCategory and starts the subject fetch.
 * The counter categoryRequest_ is the shared state that makes late answers harmless: each rebuild
 * and each category choice raises it, and every delayed block or answer that carries an older
 * value does nothing. The spinner ticket and the panel pointer are copied into each block for the
 * same purpose.
 */
#include "courses/AllCourseViewController.h"

#include <nlohmann/json.hpp>

#include "core/model/CourseCategory.h"
#include "core/net/DataManager.h"
#include "core/net/DeviceRequest.h"
#include "courses/FinishedCourseViewController.h"
#include "platform/base/Dispatch.h"
#include "platform/base/Strings.h"
#include "platform/base/Value.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Storyboard.h"

namespace {

using json = nlohmann::json;

}  // namespace

AllCourseViewController::AllCourseViewController() = default;

// The overlay must not outlive the screen, so any spinner still shown is closed here.
AllCourseViewController::~AllCourseViewController() { ShowManager::sharedManager().dismiss(spinner_); }

void AllCourseViewController::loadView() {
  const ui::Size screen = ui::Screen::main().size();
  auto root = std::make_shared<ui::View>(ui::Rect{{0, 0}, screen});
  root->setBackgroundColor(ui::Color::whiteColor());
  setView(root);
  setTitle("全部课程");
  // Shown only until loadJsonData hides it.
  loadingView = std::make_shared<ui::Label>(ui::Rect{20, 200, screen.width - 40, 40});
  loadingView->name = "loadingView";
  static_cast<ui::Label&>(*loadingView).setText("正在加载课程分类...");
  static_cast<ui::Label&>(*loadingView).textAlignment = ui::TextAlignment::Center;
  root->addSubview(loadingView);
  // The weak capture lets the bar button call back without keeping the controller alive.
  std::weak_ptr<ui::ViewController> weak = sharedController();
  navigationItem().setRightBarButtonItem(
      ui::BarButtonItem::withTitle("搜索", ui::BarButtonItemStyle::Plain, [weak](ui::BarButtonItem&) {
        if (auto self = ui::lockAs<AllCourseViewController>(weak)) self->search();
      }));
}

void AllCourseViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  // Set here so that the first viewWillAppear builds the panel.
  isReload = true;
  dataArray.clear();
  auto board = ui::Storyboard::named("Main");
  courseListViewController = std::dynamic_pointer_cast<CourseListViewController>(
      board ? board->instantiate("CourseListViewController") : nullptr);
  // A storyboard without that scene, or with a scene of another class, falls back to a plain list
  // controller.
  if (!courseListViewController) courseListViewController = std::make_shared<CourseListViewController>();
  courseListViewController->delegate = this;
  // Stays hidden until loadJsonData shows it together with the panel.
  courseListViewController->view()->setHidden(true);
  view()->addSubview(courseListViewController->view());
}

void AllCourseViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  // selectSubject and search clear isReload, so a return from them skips one rebuild; the reset
  // then makes the next appearance rebuild again.
  if (isReload) loadCategoryView();
  isReload = true;
}

void AllCourseViewController::loadCategoryView() {
  if (categoryView) categoryView->removeFromSuperview();
  // Raising the counter makes any subject fetch still pending for the old panel drop its answer.
  ++categoryRequest_;
  courseListViewController->reloadViewWith(std::nullopt);
  auto& show = ShowManager::sharedManager();
  // Only one ticket is tracked, so the previous overlay is closed before a new one opens.
  show.dismiss(spinner_);
  spinner_ = show.showWithInfo(kLoadingText);
  // The panel starts zero points high; the category answer gives it its real height.
  categoryViewHeight = 0;
  categoryView = std::make_shared<CategoryView>(
      ui::Rect{0, kBarsHeight, view()->bounds().width(), static_cast<double>(categoryViewHeight)});
  categoryView->name = "categoryView";
  categoryView->delegate = this;
  view()->addSubview(categoryView);
  std::weak_ptr<ui::ViewController> weak = sharedController();
  // Copies are taken so that the delayed block checks this panel and closes this spinner, not
  // whatever the fields hold later.
  const ShowManager::Ticket spinner = spinner_;
  const auto panel = categoryView;
  dispatch::after(kLoadDelay, [weak, spinner, panel] {
    auto self = ui::lockAs<AllCourseViewController>(weak);
    // A panel rebuilt meanwhile loads for itself.
    if (!self || self->categoryView != panel) {
      ShowManager::sharedManager().dismiss(spinner);
      return;
    }
    self->loadJsonData();
  });
}

// Called only from the delayed block, once the panel is known to be the current one.
void AllCourseViewController::loadJsonData() {
  categoryView->setHidden(false);
  courseListViewController->view()->setHidden(false);
  loadingView->setHidden(true);
  std::weak_ptr<ui::ViewController> weak = sharedController();
  const ShowManager::Ticket spinner = spinner_;
  const auto panel = categoryView;
  DataManager::sharedManager().parseJsonData(
      device::address("category", {{"user_id", device::userID()}}), "category.json", false, jsontype::kCategory,
      [weak, spinner, panel](const std::optional<JsonList>& list, DataManager::AnswerOrigin, const std::string& said) {
        // The overlay ends whatever came, nothing included.
        ShowManager::sharedManager().dismiss(spinner);
        auto self = ui::lockAs<AllCourseViewController>(weak);
        if (!self || self->categoryView != panel) return;
        // A missing list becomes an empty one; initItem then returns 0 and draws nothing, so no
        // subject fetch follows.
        auto categories = list ? jsonlist::all<std::shared_ptr<CourseCategory>>(*list)
                               : std::vector<std::shared_ptr<CourseCategory>>{};
        const double width = self->view()->bounds().width();
        // initItem builds the buttons, returns the height, and through the panel's first-category
        // selection calls currentCategory, which raises categoryRequest_.
        self->categoryViewHeight = panel->initItem(categories);
        DataManager::sayNoList(said);
        panel->setFrame({0, kBarsHeight, width, static_cast<double>(self->categoryViewHeight)});
        // The list sits under the panel. Its height does not depend on the panel: a 568-point view
        // gives 568 - 64 - 49 = 455.
        self->courseListViewController->view()->setFrame(
            {0, self->categoryViewHeight + kBarsHeight, width, self->view()->bounds().height() - kBarsHeight - kTabBarHeight});
      });
}

void AllCourseViewController::currentCategory(const std::shared_ptr<CourseCategory>& category, const std::string&,
                                              int32_t) {
  // A null category changes nothing.
  if (!category) return;
  categoryName = category->name;
  // The token is checked twice: once before the request and once on its answer.
  const uint64_t request = ++categoryRequest_;
  const int64_t id = category->ID;
  std::weak_ptr<ui::ViewController> weak = sharedController();
  // A second choice within 0.1 s makes this block return without asking for anything.
  dispatch::after(kSubjectDelay, [weak, request, id] {
    auto self = ui::lockAs<AllCourseViewController>(weak);
    if (!self || request != self->categoryRequest_) return;
    // The answer is cached under "subject/<id>.json", one file per category.
    DataManager::sharedManager().parseJsonData(
        device::address("subject", {{"user_id", device::userID()}, {"category_id", std::to_string(id)}}),
        "subject/" + std::to_string(id) + ".json", true, jsontype::kSubject,
        [weak, request](const std::optional<JsonList>& list, DataManager::AnswerOrigin, const std::string& said) {
          auto self = ui::lockAs<AllCourseViewController>(weak);
          // An answer for a category chosen before the current one is dropped.
          if (!self || request != self->categoryRequest_ || !self->categoryView) return;
          // The whole answer is kept so that currentYear can filter again without a request.
          self->dataArray = list ? jsonlist::all<json>(*list) : std::vector<json>{};
          self->courseListViewController->reloadViewWith(
              filterSubjects(self->dataArray, self->categoryView->yearStr, self->categoryView->type));
          DataManager::sayNoList(said);
        });
  });
}

void AllCourseViewController::currentYear(const std::string& year, int32_t type) {
  // Filters the last subject answer again; until one arrives, dataArray is empty.
  courseListViewController->reloadViewWith(filterSubjects(dataArray, year, type));
}

std::vector<json> AllCourseViewController::filterSubjects(const std::vector<json>& subjects, const std::string& year,
                                                          int32_t type) {
  const bool allYears = year == CategoryView::kAllYears;
  // A label such as "2015年" becomes "2015", which then matches a create_time such as "2015-03-01
  // ..." by its prefix.
  const std::string yearText = base::strings::replaceAll(year, "年", "");
  std::vector<json> out;
  for (const json& subject : subjects) {
    if (!allYears &&
        !base::strings::startsWith(base::textOf(base::objectWithKey(subject, "create_time")), yearText))
      continue;
    // Type 1 keeps only subjects whose "type" is 2; any other type value keeps every subject.
    if (type == 1 && base::intValue(base::objectWithKey(subject, "type")) != 2) continue;
    out.push_back(subject);
  }
  return out;
}

void AllCourseViewController::layoutFolded(bool folded) {
  const double width = view()->bounds().width();
  const double height = view()->bounds().height();
  const double panel = categoryViewHeight;
  if (folded) {
    // Only the panel's lowest 45 points show, under the bars.
    const double top = kBarsHeight + CategoryView::kTitleHeight;
    categoryView->setFrame({0, top - panel, width, panel});
    courseListViewController->view()->setFrame(
        {0, top, width, height - kBarsHeight - kTabBarHeight - CategoryView::kTitleHeight});
  } else {
    categoryView->setFrame({0, kBarsHeight, width, panel});
    courseListViewController->view()->setFrame({0, panel + kBarsHeight, width, height - kBarsHeight - kTabBarHeight});
  }
}

void AllCourseViewController::scrollDown() {
  if (!categoryView) return;
  // Tapping the strip scrolls the list to its top and unfolds the panel at once, without
  // animation.
  courseListViewController->scrollTop();
  layoutFolded(false);
  categoryView->showTitle(false);
}

void AllCourseViewController::scrollDown(bool down) {
  // With no categories the panel is zero high, and there is nothing to fold.
  if (!categoryView || categoryViewHeight == 0) return;
  std::weak_ptr<ui::ViewController> weak = sharedController();
  // Down unfolds and up folds; the frames animate over 0.3 s.
  ui::View::animate(kFoldDuration, [weak, down] {
    if (auto self = ui::lockAs<AllCourseViewController>(weak)) self->layoutFolded(!down);
  });
  // The title strip shows only while the panel is folded.
  categoryView->showTitle(!down);
}

void AllCourseViewController::selectSubject(int64_t subjectID) {
  // Cleared before the push, so a return from the course list keeps the panel and the chosen
  // category.
  isReload = false;
  auto board = ui::Storyboard::named("Main");
  auto list = std::dynamic_pointer_cast<FinishedCourseViewController>(
      board ? board->instantiate("FinishedCourseViewController") : nullptr);
  auto* nav = navigationController();
  // A missing scene or a missing navigation controller opens nothing, yet isReload stays cleared.
  if (!list || !nav) return;
  list->subjectID = std::to_string(subjectID);
  // Subjects of the top-forum category open as list type 5; all others open as type 3.
  list->type = categoryName == CategoryView::kTopForum ? 5 : 3;
  list->hidesBottomBarWhenPushed = true;
  finishedCourseViewController = list;
  nav->pushViewController(list, true);
}

void AllCourseViewController::search() {
  // As in selectSubject, a return from the search does not rebuild the panel.
  isReload = false;
  auto board = ui::Storyboard::named("Main");
  auto navigation = board ? board->instantiate("SearchViewNavi") : nullptr;
  if (navigation) presentViewController(navigation, true);
}
