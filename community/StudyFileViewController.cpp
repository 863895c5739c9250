/*
 * Shows the member's study hours for one year: required, elective, class and the total, one row
 * each. viewDidLoad builds the year strip with FinishedCourseViewController::yearStrip and loads
 * the first year. Each strip tap then calls loadJsonData with that tab's year. loadJsonData
 * records the chosen year and fetches that year's record through DataManager; if the answer still
 * matches chosenYear, it is stored in dataArray and the table reloads. cellForRowAtIndexPath turns
 * the single stored record into two-decimal texts through valueText.
 */
#include "community/StudyFileViewController.h"

#include <nlohmann/json.hpp>

#include "core/net/DataManager.h"
#include "core/net/DeviceRequest.h"
#include "core/util/ShowManager.h"
#include "core/util/UtilManager.h"
#include "courses/FinishedCourseViewController.h"
#include "platform/base/Strings.h"
#include "platform/base/Value.h"
#include "platform/ui/Bundle.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

namespace {

using json = nlohmann::json;

constexpr double kStripTop = 64;
constexpr double kStripHeight = 40;
constexpr double kRowHeight = 50;
// The order matches the first three entries of titleArray; valueText adds all three for the fourth
// row.
const char* const kPeriodKeys[] = {"required_period", "elective_period", "class_course_period"};

}  // namespace

StudyFileViewController::StudyFileViewController() = default;

// The table's data source and delegate are cleared, so a table that outlives the controller calls
// nothing on it.
StudyFileViewController::~StudyFileViewController() {
  if (mainTableView) {
    mainTableView->dataSource = nullptr;
    mainTableView->delegate = nullptr;
  }
}

void StudyFileViewController::loadView() {
  const ui::Size screen = ui::Screen::main().size();
  auto root = std::make_shared<ui::View>(ui::Rect{{0, 0}, screen});
  root->setBackgroundColor(ui::Color::whiteColor());
  setView(root);
  const double top = kStripTop + kStripHeight;
  mainTableView = std::make_shared<ui::TableView>(ui::Rect{0, top, screen.width, screen.height - top});
  mainTableView->name = "mainTableView";
  mainTableView->rowHeight = kRowHeight;
  // Cells are built here with two labels found later by tag: the title at x 20, and a
  // right-aligned blue value filling the width minus 160.
  mainTableView->registerCell(kCellIdentifier, [width = screen.width] {
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, kCellIdentifier);
    cell->selectionStyle = ui::TableViewCellSelectionStyle::None;
    auto title = std::make_shared<ui::Label>(ui::Rect{20, 10, 120, 30});
    title->tag = kTitleTag;
    title->font = ui::Font::system(17);
    cell->contentView().addSubview(title);
    auto value = std::make_shared<ui::Label>(ui::Rect{140, 10, width - 160, 30});
    value->tag = kValueTag;
    value->font = ui::Font::system(17);
    value->textAlignment = ui::TextAlignment::Right;
    value->textColor = ui::Color::rgb(0, 113, 220);
    cell->contentView().addSubview(value);
    return cell;
  });
  root->addSubview(mainTableView);
}

void StudyFileViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  automaticallyAdjustsScrollViewInsets = false;
  setTitle(ui::Bundle::main().localizedString("StudyFile"));
  setGoBackButton(*this, &StudyFileViewController::goBack);
  dataArray.clear();
  dateArray.clear();
  titleArray = {"必修课", "选修课", "学习班", "总　计"};
  // Set only once titleArray holds its four titles, so the first row count the table asks for is
  // already 4.
  mainTableView->dataSource = this;
  mainTableView->delegate = this;

  // The same years as the finished-course list's strip: "本年度", then
  // "%d年" back to 2010.
  const int32_t year = std::atoi(UtilManager::getDateTime(2).c_str());
  auto [titles, years] = FinishedCourseViewController::yearStrip(true, year);
  dateArray = years;
  topView = std::make_shared<ZuTopScrollView>(ui::Rect{0, kStripTop, view()->bounds().width(), kStripHeight});
  topView->name = "topView";
  topView->delegate = this;
  topView->setCellCount(4);
  topView->setTopColor(ui::Color::whiteColor());
  topView->setShowType(2);
  topView->reloadViewWith(titles);
  view()->addSubview(topView);
  // The first year, the current one, loads at once. With no years, no request is made.
  if (!dateArray.empty()) loadJsonData(dateArray.front());
}

void StudyFileViewController::loadJsonData(const std::string& year) {
  // chosenYear is set before the request, so a late answer from an earlier tap is dropped by the
  // check in the callback.
  chosenYear = year;
  // The rows keep what they show until the answer comes only when that is
  // this year's record: another year's hours never stand under its tab.
  if (shownYear != year) {
    dataArray.clear();
    shownYear.clear();
    mainTableView->reloadData();
  }
  std::weak_ptr<ui::ViewController> weak = sharedController();
  DataManager::sharedManager().parseJsonData(
      device::address("user_record", {{"user_id", device::userID()}, {"year", year}}), "record_" + year + ".json",
      true, jsontype::kStudyRecord,
      [weak, year](const std::optional<JsonList>& answer, DataManager::AnswerOrigin origin, const std::string& refusal) {
        auto self = ui::lockAs<StudyFileViewController>(weak);
        // Another tab was chosen since: this answer is not its year's.
        if (!self || year != self->chosenYear) return;
        if (!answer) {
          // No record: the rows claim no hours. The server's refusal is
          // said in its own words (or not at all); only a record that did
          // not come reads as the network's failure.
          if (origin != DataManager::AnswerOrigin::Refused)
            ShowManager::sharedManager().showInfoAfterSpinner(DataManager::kNetworkFailedText);
          else if (!refusal.empty())
            ShowManager::sharedManager().showInfoAfterSpinner(refusal);
          return;
        }
        // Stored only on success. shownYear then lets a repeat tap on the same year keep its rows
        // while it reloads.
        self->dataArray = jsonlist::all<json>(*answer);
        self->shownYear = year;
        self->mainTableView->reloadData();
      });
}

void StudyFileViewController::selectClickAction(int64_t index) {
  // An index past the strip's years does nothing.
  if (const auto* year = base::safeAt(dateArray, static_cast<size_t>(index))) loadJsonData(*year);
}

void StudyFileViewController::goBack() {
  if (auto* nav = navigationController()) nav->popViewController(true);
}

// Rows 0 to 2 each take one period key; any other row, the total, adds all three. For example,
// 12.5, 4 and 3 show as 12.50, 4.00, 3.00 and 19.50. No record gives an empty text.
std::string StudyFileViewController::valueText(const json* record, int64_t row) {
  if (!record) return std::string();
  auto period = [record](const char* key) {
    return static_cast<float>(base::floatValue(base::objectWithKey(*record, key)));
  };
  float value = 0;
  if (row >= 0 && row < 3) {
    value = period(kPeriodKeys[row]);
  } else {
    for (const char* key : kPeriodKeys) value += period(key);
  }
  return base::strings::format("%.2f", static_cast<double>(value));
}

int64_t StudyFileViewController::numberOfRowsInSection(ui::TableView&, int64_t) {
  return static_cast<int64_t>(titleArray.size());
}

std::shared_ptr<ui::TableViewCell> StudyFileViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                  const ui::IndexPath& indexPath) {
  auto cell = tableView.dequeueReusableCell(kCellIdentifier, indexPath);
  if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, kCellIdentifier);
  // A record is shown only when the answer held exactly one. With none or with several, every
  // value label shows an empty text.
  const json* record = dataArray.size() == 1 ? &dataArray.front() : nullptr;
  const auto* title = base::safeAt(titleArray, static_cast<size_t>(indexPath.row));
  // The labels are found by the tags that registerCell gave them, so a cell without such labels
  // gets no text.
  if (auto* label = dynamic_cast<ui::Label*>(cell->contentView().viewWithTag(kTitleTag)))
    label->setText((title ? *title : std::string()) + "：");
  if (auto* label = dynamic_cast<ui::Label*>(cell->contentView().viewWithTag(kValueTag)))
    label->setText(valueText(record, indexPath.row));
  return cell;
}
