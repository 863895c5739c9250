/*
 * Shows subjects as table rows. loadView creates a screen-sized table and registers the row nib.
 * reloadViewWith replaces dataList, the JSON subjects the rows index into, and reloads.
 * cellForRowAtIndexPath fills each row with highlighted numbers. Taps and scrolls go to the weak
 * delegate as a subject id or a direction.
 */
#include "courses/CourseListViewController.h"

#include <nlohmann/json.hpp>

#include "core/util/UtilManager.h"
#include "courses/CourseListCell.h"
#include "courses/CourseTheme.h"
#include "platform/base/Strings.h"
#include "platform/base/Value.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

namespace {

using json = nlohmann::json;

// "课程数量：共 " and "课程时长：共 " are seven UTF-16 units long.
constexpr size_t kNumberStart = 7;

}  // namespace

CourseListViewController::CourseListViewController() = default;

// Clears the table's links back to this controller, so the table does not call into it after it is
// destroyed.
CourseListViewController::~CourseListViewController() {
  if (tableView) {
    tableView->dataSource = nullptr;
    tableView->delegate = nullptr;
  }
}

void CourseListViewController::loadView() {
  const ui::Size screen = ui::Screen::main().size();
  tableView = std::make_shared<ui::TableView>(ui::Rect{{0, 0}, screen});
  tableView->name = "subjectList";
  tableView->rowHeight = CourseListCell::kHeight;
  tableView->dataSource = this;
  tableView->delegate = this;
  // The factory has to exist before the table registers the nib under the same identifier, so that
  // dequeuing can make CourseListCell rows.
  CourseListCell::registerNib();
  tableView->registerNib(CourseListCell::kIdentifier, CourseListCell::kIdentifier);
  setView(tableView);
}

void CourseListViewController::reloadViewWith(const std::optional<std::vector<json>>& subjects) {
  dataList = subjects.value_or(std::vector<json>{});
  // Calling view() loads the view if needed, so tableView exists before reloadData.
  view();
  tableView->reloadData();
}

void CourseListViewController::scrollTop() {
  // With no rows there is no row 0 to scroll to.
  if (!dataList.empty()) tableView->scrollToRow({0, 0}, ui::TableViewScrollPosition::Top, false);
}

int64_t CourseListViewController::numberOfRowsInSection(ui::TableView&, int64_t) {
  return static_cast<int64_t>(dataList.size());
}

std::shared_ptr<ui::TableViewCell> CourseListViewController::cellForRowAtIndexPath(ui::TableView& table,
                                                                                   const ui::IndexPath& indexPath) {
  auto cell = std::dynamic_pointer_cast<CourseListCell>(table.dequeueReusableCell(CourseListCell::kIdentifier, indexPath));
  // A dequeued cell of another type is replaced by a new CourseListCell.
  if (!cell) cell = std::make_shared<CourseListCell>();
  const json* subject = base::safeAt(dataList, static_cast<size_t>(indexPath.row));
  // An out-of-range row gets an empty cell instead of failing.
  if (!subject) return cell;
  UtilManager::showPicture(*cell->subjectImageView, base::textOf(base::objectWithKey(*subject, "logo1")),
                           ui::Image::named("bg_subject_image"));
  cell->titleLabel->setText(base::textOf(base::objectWithKey(*subject, "name")));
  const std::string count = std::to_string(base::intValue(base::objectWithKey(*subject, "course_count")));
  cell->countLabel->setAttributedText(
      courses::highlighted("课程数量：共 " + count + " 门", kNumberStart, count.size(), cell->countLabel->font));
  const std::string hours =
      base::strings::format("%.1f", base::floatValue(base::objectWithKey(*subject, "total_period")) / 60);
  cell->durationLabel->setAttributedText(
      courses::highlighted("课程时长：共 " + hours + " 小时", kNumberStart, hours.size(), cell->durationLabel->font));
  // Even rows are light grey and odd rows white.
  cell->setBackgroundColor(indexPath.row % 2 == 0 ? ui::Color::rgb(240, 240, 240) : ui::Color::whiteColor());
  // Makes layoutSubviews run again, so the title is resized for the new text.
  cell->setNeedsLayout();
  return cell;
}

void CourseListViewController::didSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath) {
  table.deselectRow(indexPath, true);
  const json* subject = base::safeAt(dataList, static_cast<size_t>(indexPath.row));
  if (!subject) return;
  if (auto* d = delegate.get()) d->selectSubject(base::intValue(base::objectWithKey(*subject, "id")));
}

void CourseListViewController::scrollViewDidScroll(ui::ScrollView& scrollView) {
  const double y = scrollView.contentOffset().y;
  // Only a pull more than 30 points past the top reports true, and any positive offset reports
  // false. Offsets from −30 to 0 report nothing.
  if (y < -kPullDistance) {
    if (auto* d = delegate.get()) d->scrollDown(true);
  } else if (y > 0) {
    if (auto* d = delegate.get()) d->scrollDown(false);
  }
}
