/*
 * A course list whose content, bars and row actions depend on `type`. It loads the rows, measures
 * each row's text height on a background queue, and shows them in a table of FinishedCourseCell.
 * Type 0 loads new courses by period or year under a header strip. Types 5 and 6 add a year strip:
 * 5 filters the loaded list by upload year, and 6 reads CourseManager::finishedCourses for the
 * chosen year. Type 7 lists an assignment's courses with a popover picker, and type 10 is embedded
 * and passes selections to its delegate. Every load takes a new request_ number, and answers
 * carrying an older number are dropped, so only the latest load's rows and heights are kept.
 */
#include "courses/FinishedCourseViewController.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/model/Course.h"
#include "core/net/DataManager.h"
#include "core/net/DeviceRequest.h"
#include "core/store/SqliteManager.h"
#include "core/util/ShowManager.h"
#include "core/util/UtilManager.h"
#include "courses/CourseManager.h"
#include "courses/EnrolmentActions.h"
#include "courses/FinishedCourseCell.h"
#include "platform/base/Dispatch.h"
#include "platform/base/Strings.h"
#include "platform/base/Value.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Bundle.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TextMetrics.h"
#include "platform/ui/Window.h"

namespace {

using json = nlohmann::json;
using Courses = std::vector<std::shared_ptr<Course>>;

// 64 points for the bars, and 40 for the header or year strip placed just under them.
constexpr double kBarsHeight = 64;
constexpr double kStripHeight = 40;
constexpr double kTitleViewWidth = 200;

// The table's top edge by list type: below the 40-point header or strip for
// 0, 5 and 6, at the top of an embedded list (10), else below the bars.
double tableTop(int64_t type) {
  // For example, type 6 puts the table at 104.
  switch (type) {
    case 0:
    case 5:
    case 6: return kBarsHeight + kStripHeight;
    case 10: return 0;
    default: return kBarsHeight;
  }
}

// Only types 6 to 9 show the progress bar. Other types hide it in cellForRow and get the 28-point
// row bottom.
bool showsProgress(int64_t type) { return type >= 6 && type <= 9; }

// atoi reads the leading number of getDateTime(2)'s text, or gives 0 when the text starts with
// none.
int32_t currentYear() { return std::atoi(UtilManager::getDateTime(2).c_str()); }

}  // namespace

FinishedCourseViewController::FinishedCourseViewController() = default;

// The title view sits in the navigation controller's view, not this one, so it must be removed
// here. The lists and measured heights can be large; they are handed to dispatch::letGo instead of
// being freed in this destructor.
FinishedCourseViewController::~FinishedCourseViewController() {
  if (top) top->removeFromSuperview();
  if (popover) popover->dismiss(false);
  dispatch::letGo(std::move(dataArray));
  dispatch::letGo(std::move(listArray));
  dispatch::letGo(std::move(measured_));
}

void FinishedCourseViewController::loadView() {
  const ui::Size screen = ui::Screen::main().size();
  auto root = std::make_shared<ui::View>(ui::Rect{{0, 0}, screen});
  root->setBackgroundColor(ui::Color::whiteColor());
  setView(root);
  // Fills the screen for now; viewDidLoad sets the real frame once `type` is known.
  mainTableView = std::make_shared<ui::TableView>(ui::Rect{0, 0, screen.width, screen.height});
  mainTableView->name = "mainTableView";
  mainTableView->autoresizingMask = ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight;
  mainTableView->separatorStyle = ui::TableViewSeparatorStyle::None;
  mainTableView->dataSource = this;
  mainTableView->delegate = this;
  // Registers the cell's factory before the table registers the same identifier.
  FinishedCourseCell::registerNib();
  mainTableView->registerNib(FinishedCourseCell::kIdentifier, FinishedCourseCell::kIdentifier);
  root->addSubview(mainTableView);
}

void FinishedCourseViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  // Insets are not adjusted automatically, because the table's frame is placed below the bars and
  // strip by hand.
  automaticallyAdjustsScrollViewInsets = false;
  topLayout = tableTop(type);
  const ui::Rect bounds = view()->bounds();
  mainTableView->setFrame({0, topLayout, bounds.width(), bounds.height() - topLayout});
  if (type != 10) setGoBackButton(*this, &FinishedCourseViewController::goBack);

  // An empty title takes CourseManager's title for the type (empty when there is none). A given
  // title other than kCourseListTitle, outside type 5, moves to the scrolling title view, and the
  // bar's own title is cleared so it does not show twice.
  if (title().empty()) {
    setTitle(CourseManager::loadTitle(type).value_or(""));
  } else if (type != 5 && title() != kCourseListTitle) {
    // A given title (a teacher's name, a banner's) may be long: it goes in a
    // title view that scrolls sideways.
    loadTitleView(title());
    setTitle("");
  }

  currentTime = kAllYears;
  dateArray.clear();
  dataArray.clear();
  listArray.clear();
  assignArray.clear();

  // Only type 7 builds the picker: a popover list 3/4 of the screen wide and half as tall, toggled
  // by the bar button. The button's action holds the controller weakly, so the button does not
  // keep it alive.
  if (type == 7) {
    const ui::Size screen = ui::Screen::main().size();
    popListView = std::make_shared<PopListView>(ui::Rect{0, 0, screen.width * 3 / 4, screen.height / 2});
    popListView->name = "popListView";
    popListView->delegate = this;
    popover = std::make_shared<ui::PopoverView>();
    popover->delegate = this;
    rightItem = std::make_shared<ui::Button>(ui::Rect{0, 0, 70, 27});
    rightItem->name = "rightItem";
    rightItem->setTitle("选择计划");
    rightItem->titleLabel().font = ui::Font::system(13);
    rightItem->setBackgroundImage(ui::Image::named("btn_group_close1"));
    std::weak_ptr<ui::ViewController> weak = sharedController();
    rightItem->addTarget(ui::TouchUpInside, [weak](ui::Control&) {
      if (auto self = ui::lockAs<FinishedCourseViewController>(weak)) self->selectAssign();
    });
    navigationItem().setRightBarButtonItem(ui::BarButtonItem::withCustomView(rightItem));
  } else {
    navigationItem().setRightBarButtonItem(nullptr);
  }

  // Type 0 starts with kind "1" for "30" and adds the header strip; every other type goes through
  // CourseManager's loadData.
  if (type == 0) {
    loadNewCourses("1", "30");
    headView = std::make_shared<HeadView>(ui::Rect{0, kBarsHeight, bounds.width(), kStripHeight});
    headView->name = "headView";
    headView->delegate = this;
    view()->addSubview(headView);
  } else {
    loadData();
  }
  if (type == 5 || type == 6) buildYearStrip();
}

void FinishedCourseViewController::loadTitleView(const std::string& text) {
  // A 200-point-wide scrolling title added over the navigation bar in viewWillAppear. Text wider
  // than 200 gets a label and content size of its full width; for example, 320 points of text
  // scrolls by 120. Narrower text stays centred.
  top = std::make_shared<ui::ScrollView>(ui::Rect{60, 20, kTitleViewWidth, 44});
  top->name = "titleView";
  top->showsHorizontalScrollIndicator = false;
  top->showsVerticalScrollIndicator = false;
  topLabel = std::make_shared<ui::Label>(top->bounds());
  topLabel->name = "titleLabel";
  topLabel->font = ui::Font::boldSystem(20);
  topLabel->textColor = ui::Color::whiteColor();
  topLabel->textAlignment = ui::TextAlignment::Center;
  topLabel->setText(text);
  const double width = ui::TextMetrics::width(text, topLabel->font);
  if (width > kTitleViewWidth) {
    topLabel->setFrame({0, 0, width, 44});
    top->setContentSize({width, 44});
  }
  top->addSubview(topLabel);
}

void FinishedCourseViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  // The title view is re-added if the navigation view lost it, then brought to the front.
  // viewWillDisappear hides it, so screens pushed on top do not show it.
  if (top) {
    if (auto* nav = navigationController()) {
      if (top->superview() != nav->view().get()) nav->view()->addSubview(top);
      nav->view()->bringSubviewToFront(top.get());
    }
    top->setHidden(false);
  }
}

void FinishedCourseViewController::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  if (top) top->setHidden(true);
}

void FinishedCourseViewController::goBack() {
  if (auto* nav = navigationController()) nav->popViewController(true);
}

// --- loading -------------------------------------------------------------------

void FinishedCourseViewController::loadData() {
  // A newer load of any kind bumps the number, so this answer is then ignored. For example,
  // loadData followed by a period change in type 0 drops loadData's rows.
  const uint64_t request = ++request_;
  std::weak_ptr<ui::ViewController> weak = sharedController();
  CourseManager::sharedManager()->loadData(
      type, subjectID, [weak, request](const std::optional<CourseManager::Courses>& list, const std::string& said) {
        auto self = ui::lockAs<FinishedCourseViewController>(weak);
        if (!self || request != self->request_) return;
        // An absent list becomes an empty one; `said` carries the reason to report.
        auto loaded = std::make_shared<Courses>(list.value_or(Courses{}));
        self->measureThen(loaded, request, [said](FinishedCourseViewController& self, Courses&& rows) {
          dispatch::letGo(std::exchange(self.listArray, std::move(rows)));
          if (self.type == 5) {
            // Type 5 filters again by the year already chosen, so a reload keeps the strip's
            // choice.
            self.applyYearFilter(self.currentTime);
          } else if (self.type == 7) {
            if (!self.showAssignCourses()) return;  // said why
          } else {
            // Without a filter, dataArray shares listArray's course objects, so changes made
            // through one row show in both.
            dispatch::letGo(std::exchange(self.dataArray, self.listArray));
            self.reload();
            // Type 4 opens scrolled, without animation, to the first row whose id matches courseID
            // read as an integer.
            if (self.type == 4) {
              const auto wanted = base::intValue(json(self.courseID));
              for (size_t i = 0; i < self.dataArray.size(); ++i)
                if (self.dataArray[i]->courseID == wanted) {
                  self.mainTableView->scrollToRow({0, static_cast<int64_t>(i)}, ui::TableViewScrollPosition::Top,
                                                  false);
                  break;
                }
            }
          }
          // Rows kept from before (an enrolment kind's) show without a word.
          if (self.dataArray.empty()) DataManager::sayNoList(said);
        });
      });
}

// Measures titleAndMiddleHeight for every non-null course, keyed by the Course object's address,
// then returns to the main thread. If the controller is gone, or a newer request started
// meanwhile, the heights and rows are dropped. Otherwise measured_ is replaced and `show` receives
// the rows.
void FinishedCourseViewController::measureThen(std::shared_ptr<Courses> rows, uint64_t request,
                                               std::function<void(FinishedCourseViewController&, Courses&&)> show) {
  std::weak_ptr<ui::ViewController> weak = sharedController();
  // Each row's text is measured on the pool: a list of fifty thousand
  // courses measures long, and the table asks every row's height.
  dispatch::global([weak, request, rows, show = std::move(show)]() mutable {
    Measured measured;
    measured.reserve(rows->size());
    for (const auto& course : *rows)
      if (course) measured.emplace(course.get(), titleAndMiddleHeight(*course));
    dispatch::main([weak, request, rows, show = std::move(show), measured = std::move(measured)]() mutable {
      auto self = ui::lockAs<FinishedCourseViewController>(weak);
      if (!self || request != self->request_) {
        dispatch::letGo(std::move(measured));
        dispatch::letGo(std::move(*rows));
        return;
      }
      // Every course measured is one of the rows kept in listArray (or shown
      // in their place, as type 0's), so no key outlives its course.
      dispatch::letGo(std::exchange(self->measured_, std::move(measured)));
      show(*self, std::move(*rows));
    });
  });
}

void FinishedCourseViewController::reload() { mainTableView->reloadData(); }

void FinishedCourseViewController::reloadViewWith(const std::optional<Courses>& list) {
  dataArray = list.value_or(Courses{});
  reload();
  if (!dataArray.empty()) mainTableView->scrollToRow({0, 0}, ui::TableViewScrollPosition::Top, true);
}

// --- new courses (list type 0) ------------------------------------------------------

void FinishedCourseViewController::loadNewCourses(const std::string& kind, const std::string& date) {
  // Shares the request counter with loadData, so quickly switching periods keeps only the last
  // answer.
  const uint64_t request = ++request_;
  std::weak_ptr<ui::ViewController> weak = sharedController();
  const std::string url =
      device::address("channel!newCourse", {{"user_id", device::userID()}, {"type", kind}, {"date", date}});
  DataManager::sharedManager().parseJsonData(
      url, "course_channel_" + date + ".json", true, jsontype::kCourse,
      [weak, request](const std::optional<JsonList>& list, DataManager::AnswerOrigin origin, const std::string& said) {
        auto self = ui::lockAs<FinishedCourseViewController>(weak);
        if (!self || request != self->request_) return;
        // A missing list is shown as an empty one, and `said` tells why.
        auto courses = std::make_shared<Courses>(list ? jsonlist::all<std::shared_ptr<Course>>(*list) : Courses{});
        // Checks the controller and the request again, because it may run later, after
        // storeCatalogue finishes.
        auto show = [weak, request, courses, said] {
          if (auto self = ui::lockAs<FinishedCourseViewController>(weak); self && request == self->request_)
            self->measureThen(courses, request, [said](FinishedCourseViewController& self, Courses&& rows) {
              // The rows measured are kept beside the ones shown.
              dispatch::letGo(std::exchange(self.listArray, rows));
              dispatch::letGo(std::exchange(self.dataArray, std::move(rows)));
              self.reload();
              DataManager::sayNoList(said);
            });
        };
        // A fresh, non-empty answer is stored with storeCatalogue first and shown from its
        // callback. Cached or empty answers show at once.
        if (origin == DataManager::AnswerOrigin::Fresh && !courses->empty())
          CourseManager::storeCatalogue(courses, show);
        else
          show();
      });
}

// Kind "1" asks for the last `days` days; kind "2" asks for a month sent as year-month.
void FinishedCourseViewController::refreshViewWithPeriod(const std::string& days) { loadNewCourses("1", days); }

void FinishedCourseViewController::refreshViewWithYear(const std::string& year, const std::string& month) {
  loadNewCourses("2", year + "-" + month);
}

// --- year strips (list types 5 and 6) -----------------------------------------------

std::pair<std::vector<std::string>, std::vector<std::string>> FinishedCourseViewController::yearStrip(
    bool finished, int32_t year) {
  // Both vectors keep the same order, so a strip index gives the title and value at that index. An
  // unfinished list starts with kAllYears, then lists each year from `year` down to kFirstYear. A
  // finished list leaves out kAllYears and calls the current year "本年度".
  std::vector<std::string> titles, values;
  if (!finished) {
    titles.push_back(kAllYears);
    values.push_back(kAllYears);
  }
  for (int32_t y = year; y >= kFirstYear; --y) {
    titles.push_back(finished && y == year ? "本年度" : std::to_string(y) + "年");
    values.push_back(std::to_string(y));
  }
  return {titles, values};
}

void FinishedCourseViewController::buildYearStrip() {
  // Only the values are kept; selectClickAction turns a strip index into one.
  auto [titles, values] = yearStrip(type == 6, currentYear());
  dateArray = values;
  topView = std::make_shared<ZuTopScrollView>(ui::Rect{0, kBarsHeight, view()->bounds().width(), kStripHeight});
  topView->name = "topView";
  topView->setCellCount(4);
  topView->setShowType(2);
  topView->delegate = this;
  topView->reloadViewWith(titles);
  view()->addSubview(topView);
}

void FinishedCourseViewController::selectClickAction(int64_t index) {
  // An index outside the strip's values is ignored.
  const auto* value = base::safeAt(dateArray, static_cast<size_t>(index));
  if (!value) return;
  if (type == 6) {
    // Type 6 replaces the rows with the stored finished courses of that year. These rows are never
    // measured, so each height is computed on the main thread. An unreadable store gives an empty
    // list and a message.
    auto rows = CourseManager::finishedCourses(*value);
    dataArray = rows.value_or(Courses{});
    reload();
    if (!rows) DataManager::sayNoList(DataManager::kLocalListUnreadText);
  } else if (type == 5) {
    // Remembered so that loadData's next answer keeps the same filter.
    currentTime = *value;
    applyYearFilter(currentTime);
  }
  if (!dataArray.empty()) mainTableView->scrollToRow({0, 0}, ui::TableViewScrollPosition::Top, false);
}

void FinishedCourseViewController::applyYearFilter(const std::string& value) {
  dataArray.clear();
  for (const auto& course : listArray)
    if (value == kAllYears || base::strings::startsWith(course->createTime, value)) dataArray.push_back(course);
  reload();
}

// --- the assignment picker (list type 7) ----------------------------------------------

bool FinishedCourseViewController::showAssignCourses() {
  // offeredAssignments sets `read` to false when the stored offers cannot be read.
  bool read = true;
  assignArray = PopListView::offeredAssignments(&read);
  if (!read) {
    // Offers that cannot be read are no "none offered".
    dataArray.clear();
    reload();
    DataManager::sayNoList(DataManager::kLocalListUnreadText);
    return false;
  }
  if (assignArray.empty()) {
    setTitle(ui::Bundle::main().localizedString("NoChooseCompulsory"));
    reload();
    return true;
  }
  // The assign_id of the picker's selected row, or of row 0 when there is no picker. It is empty
  // when that row does not exist.
  auto chosen = [this]() -> std::string {
    const auto* a = base::safeAt(assignArray, static_cast<size_t>(popListView ? popListView->selectRow : 0));
    return a ? base::textOf(base::objectWithKey(*a, "assign_id")) : "";
  };
  dataArray = PopListView::offeredCourses(chosen());
  // When the chosen assignment has no courses, the picker goes back to its first row and that
  // assignment's courses are tried instead.
  if (dataArray.empty()) {
    if (popListView) popListView->setSelectRow(0);
    if (!assignArray.empty()) dataArray = PopListView::offeredCourses(chosen());
  }
  // The title names the assignment of the first course shown.
  setTitle(dataArray.empty() ? ui::Bundle::main().localizedString("NoChooseCompulsory")
                             : dataArray.front()->assign_name);
  reload();
  return true;
}

void FinishedCourseViewController::selectAssign() {
  if (!popListView || !popover) return;
  // A second tap on the button closes the open picker.
  if (isPickerOpen) {
    popover->dismiss();
    return;
  }
  popListView->reloadData();
  // With nothing to offer, the message tells "none offered" apart from "could not be read".
  if (!popListView->isHave) {
    ShowManager::sharedManager().showInfo(popListView->isRead ? kNoOfferText : DataManager::kLocalListUnreadText);
    return;
  }
  const ui::Size screen = ui::Screen::main().size();
  // Centred horizontally, and raised by half the list's height. For example, a 568-point screen
  // with a 284-point list gives (568 − 64) / 2 − 142 = 110.
  const ui::Point anchor{screen.width / 2, (screen.height - kBarsHeight) / 2 - popListView->bounds().height() / 2};
  popover->showAtPoint(anchor, ui::PopoverArrowDirection::Up, popListView, view().get());
  isPickerOpen = true;
  if (rightItem) rightItem->setBackgroundImage(ui::Image::named("btn_group_open1"));
}

// Runs however the popover closes, so the flag and the button image always return to "closed".
void FinishedCourseViewController::popoverViewDidDismiss(ui::PopoverView&) {
  isPickerOpen = false;
  if (rightItem) rightItem->setBackgroundImage(ui::Image::named("btn_group_close1"));
}

// The assignment itself is not read for the courses: showAssignCourses uses the picker's
// selectRow.
void FinishedCourseViewController::groupClick(const json& assignment) {
  if (popover) popover->dismiss();
  setTitle(base::textOf(base::objectWithKey(assignment, "assign_name")));
  showAssignCourses();
}

// --- the course page's callbacks -------------------------------------------------------

void FinishedCourseViewController::refreshViewWith(int32_t number, int32_t kind) {
  // A non-zero kind means the course page was left. The first row of the open course takes the
  // stored progress from user_course; if the query returns several rows, the last one read wins.
  if (kind != 0) {
    // The page was left: the row of its course shows the progress of the
    // enrolment as it is stored now.
    const auto& open = DataManager::sharedManager().currentCourse;
    if (!open) return;
    for (const auto& course : dataArray) {
      if (course->courseID != open->courseID) continue;
      SqliteManager::sharedManager().executeQueryWithSql(
          {"select progress from user_course where user_course_id = ? and course_id = ?",
           {course->user_course_id, course->courseID}},
          [&course](const json& row) {
            course->progress = static_cast<float>(base::floatValue(base::objectWithKey(row, "progress")));
          });
      break;
    }
    reload();
    return;
  }
  // The course was elected or unelected on the page.
  if (type == 0) {
    const auto& open = DataManager::sharedManager().currentCourse;
    for (const auto& course : dataArray)
      if (open && course->courseID == open->courseID) course->elective = number;
  } else if (type == 7) {
    // A stale selectRow beyond the list erases nothing.
    if (selectRow >= 0 && selectRow < static_cast<int64_t>(dataArray.size()))
      dataArray.erase(dataArray.begin() + selectRow);
    showAssignCourses();
  } else {
    // The page is on show: the list's spinner stays with the list.
    ShowManager::ShownFor list(*this);
    loadData();
  }
  reload();
}

// --- unelecting (list type 9) -----------------------------------------------------------

bool FinishedCourseViewController::canEditRowAtIndexPath(ui::TableView&, const ui::IndexPath&) {
  return CourseManager::isExecutingDelete(type);
}

std::string FinishedCourseViewController::titleForDeleteConfirmationButton(ui::TableView&, const ui::IndexPath&) {
  return "退选";
}

void FinishedCourseViewController::commitEditingStyle(ui::TableView&, ui::TableViewCellEditingStyle style,
                                                      const ui::IndexPath& indexPath) {
  // Only a delete on a type CourseManager allows to unelect goes on.
  if (style != ui::TableViewCellEditingStyle::Delete || !CourseManager::isExecutingDelete(type)) return;
  // An enrolment the server gave no id cannot be named in an unelect.
  const auto* course = base::safeAt(dataArray, static_cast<size_t>(indexPath.row));
  if (course && *course && !Course::isEnrolmentID((*course)->user_course_id)) {
    ShowManager::sharedManager().showInfo(Course::kNoEnrolmentIDUnelectText);
    return;
  }
  // Both the row and the enrolment id are kept, because the alert's answer arrives later and rows
  // may have left the list by then.
  commitRow = indexPath.row;
  commitEnrolment = course && *course ? (*course)->user_course_id : "";
  auto alert = ui::AlertView::make("提示", kUnelectQuestion, this, "取消", {"确定"});
  alert->tag = kUnelectAlertTag;
  alert->show();
}

void FinishedCourseViewController::alertViewClickedButtonAtIndex(ui::AlertView& alertView, int64_t buttonIndex) {
  if (alertView.tag != kUnelectAlertTag || buttonIndex != 1) return;
  // The course asked about, wherever its row is now; none when it has left
  // the list meanwhile (an earlier unelect of it was taken).
  const auto* course = base::safeAt(dataArray, static_cast<size_t>(commitRow));
  // If the row now holds another enrolment, the course is looked up by id. For example, row 3 was
  // asked about and row 1 was removed meanwhile; the course is found again at row 2.
  if (!course || !*course || (*course)->user_course_id != commitEnrolment) {
    const auto at = std::find_if(dataArray.begin(), dataArray.end(), [this](const std::shared_ptr<Course>& c) {
      return c && c->user_course_id == commitEnrolment;
    });
    course = at == dataArray.end() ? nullptr : &*at;
  }
  if (course && *course) unelect(*course);
}

void FinishedCourseViewController::unelect(const std::shared_ptr<Course>& course) {
  // EnrolmentActions sends the unelect; its outcome returns through enrolmentUnelected.
  EnrolmentActions::shared().unelect(EnrolmentActions::From::ElectivesList, *course, course->user_course_id, this);
}

bool FinishedCourseViewController::enrolmentUnelected(const EnrolmentChange& change) {
  // Changes sent from elsewhere are not handled here (false). This list's own change removes every
  // row matching both the course id, compared as text, and the enrolment.
  if (!change.sentHere) return false;
  dataArray.erase(std::remove_if(dataArray.begin(), dataArray.end(),
                                 [&change](const std::shared_ptr<Course>& c) {
                                   return c && std::to_string(c->courseID) == change.courseID &&
                                          c->user_course_id == change.enrolment;
                                 }),
                  dataArray.end());
  reload();
  return true;
}

// --- the table ---------------------------------------------------------------------------

int64_t FinishedCourseViewController::numberOfRowsInSection(ui::TableView&, int64_t) {
  return static_cast<int64_t>(dataArray.size());
}

std::shared_ptr<ui::TableViewCell> FinishedCourseViewController::cellForRowAtIndexPath(
    ui::TableView& tableView, const ui::IndexPath& indexPath) {
  auto cell = std::dynamic_pointer_cast<FinishedCourseCell>(
      tableView.dequeueReusableCell(FinishedCourseCell::kIdentifier, indexPath));
  // A new cell is made if dequeuing fails. A row outside the list gets that blank cell.
  if (!cell) cell = std::make_shared<FinishedCourseCell>();
  const auto* course = base::safeAt(dataArray, static_cast<size_t>(indexPath.row));
  if (!course || !*course) return cell;
  cell->setCourse(*course, indexPath.row);
  // Must follow setCourse, which sets the progress block's visibility from the courseware type
  // alone.
  if (!showsProgress(type)) cell->progressView->setHidden(true);
  cell->selectedBackgroundView = std::make_shared<ui::View>();
  // Odd rows are light grey and even rows white.
  cell->setBackgroundColor(indexPath.row % 2 == 1 ? ui::Color::rgb(240, 240, 240) : ui::Color::whiteColor());
  cell->setSelected((*course)->isCheck);
  return cell;
}

double FinishedCourseViewController::rowHeight(const Course& course, int64_t listType) {
  return titleAndMiddleHeight(course) + bottomHeight(course, listType);
}

double FinishedCourseViewController::bottomHeight(const Course& course, int64_t listType) {
  // 43 points when a progress bar shows (types 6–9 and not courseware 2), otherwise 28.
  return showsProgress(listType) && course.coursewareType != 2 ? 43 : 28;
}

double FinishedCourseViewController::titleAndMiddleHeight(const Course& course) {
  // The title is measured with the cell's font and wrap width, capped at 1000 like the cell's own
  // layout.
  const double title = std::min(
      1000.0, ui::TextMetrics::boundingSize(course.courseName, ui::Font::system(FinishedCourseCell::kTitleFontSize),
                                            FinishedCourseCell::kTitleWidth, 1000)
                  .height);
  // The middle is 105 unless the introduction's text plus 66 is over 100. For example, a 20-point
  // introduction gives 86, so 105 is kept; a 60-point one gives 126.
  double middle = 105;
  if (!UtilManager::isBlankString(course.lecturerIntroduction)) {
    const double introduction =
        ui::TextMetrics::boundingSize(course.lecturerIntroduction,
                                      ui::Font::system(FinishedCourseCell::kIntroductionFontSize),
                                      FinishedCourseCell::kIntroductionWidth, 1000)
            .height +
        66;
    if (introduction > 100) middle = introduction;
  }
  return title + middle;
}

double FinishedCourseViewController::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
  const auto* course = base::safeAt(dataArray, static_cast<size_t>(indexPath.row));
  if (!course || !*course) return 0;
  // Heights measured in the background are used when present; otherwise they are computed here, as
  // for type 6's year rows.
  auto measured = measured_.find(course->get());
  if (measured == measured_.end()) return rowHeight(**course, type);
  return measured->second + bottomHeight(**course, type);
}

void FinishedCourseViewController::didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) {
  selectRow = indexPath.row;
  // An embedded list only passes the row to its delegate; it neither deselects nor pushes.
  if (type == 10) {
    if (auto* d = delegate.get()) d->cellSelectedWith(indexPath.row);
    return;
  }
  tableView.deselectRow(indexPath, true);
  const auto* course = base::safeAt(dataArray, static_cast<size_t>(indexPath.row));
  auto board = ui::Storyboard::named("Main");
  auto* nav = navigationController();
  if (!course || !*course || !board || !nav) return;
  auto page = std::dynamic_pointer_cast<CourseDetailViewController>(board->instantiate("CourseDetailViewController"));
  if (!page) return;
  page->hidesBottomBarWhenPushed = true;
  page->courseID = std::to_string((*course)->courseID);
  page->userCourseID = (*course)->user_course_id;
  page->delegate = this;
  page->isSingleCourse = false;
  // The course page's pushType comes from the list type: 7 → 1 with the assignment id, 8 → 2, 9 →
  // 3, anything else → 4.
  switch (type) {
    case 7:
      page->pushType = 1;
      page->assignID = (*course)->assign_id;
      break;
    case 8: page->pushType = 2; break;
    case 9: page->pushType = 3; break;
    default: page->pushType = 4; break;
  }
  nav->pushViewController(page, true);
}

void FinishedCourseViewController::scrollViewWillBeginDragging(ui::ScrollView&) {
  // Starting to drag ends editing in the key window.
  if (auto* window = ui::Application::shared().keyWindow()) window->endEditing(true);
}
