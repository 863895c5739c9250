/*
 * Draws a blue title bar with a table below it. reloadData replaces the notices and redraws. Row
 * heights come from rowHeight, which measures the same number text and margins that
 * UrgentNoticeCell lays out. Taps go to the weakly held delegate.
 */
#include "community/UrgentNoticePopListView.h"

#include <algorithm>

#include "community/UrgentNoticeCell.h"
#include "core/model/UrgentNoticeEntity.h"
#include "platform/base/Strings.h"
#include "platform/base/Value.h"
#include "platform/ui/Label.h"
#include "platform/ui/Nib.h"
#include "platform/ui/TextMetrics.h"
#include "shell/views/PopListTable.h"

namespace {

// Renders a 1-based number with the list mark; 3 gives "3、".
std::string numberText(int64_t number) { return base::strings::format("%lld、", static_cast<long long>(number)); }

}  // namespace

UrgentNoticePopListView::UrgentNoticePopListView(ui::Rect frame) : ui::View(frame) {
  const double width = frame.width(), height = frame.height();
  titleLabel = std::make_shared<ui::Label>(ui::Rect{0, 0, width, kTitleHeight});
  titleLabel->setText("公告");
  titleLabel->textAlignment = ui::TextAlignment::Center;
  titleLabel->textColor = ui::Color::whiteColor();
  titleLabel->setBackgroundColor(ui::Color::rgb(0, 113, 220));
  addSubview(titleLabel);

  mainTableView = makePopListTable(ui::Rect{0, kTitleHeight, width, height - kTitleHeight}, this, this);
  addSubview(mainTableView);
}

void UrgentNoticePopListView::reloadData(std::vector<std::shared_ptr<UrgentNoticeEntity>> notices) {
  list = std::move(notices);
  mainTableView->reloadData();
}

double UrgentNoticePopListView::rowHeight(const std::string& title, int64_t number, double popupWidth) {
  const ui::Font font = ui::Font::system(kFontSize);
  // The number is measured within a width of 100, the same cap the cell uses. The title width
  // subtracts 15 for the cell's three 5-point gaps. For a 300-wide pop-up with a 20-wide number,
  // the title is measured at 265.
  const double numberWidth = ui::TextMetrics::boundingSize(numberText(number), font, 100, 1000).width;
  const double titleHeight =
      std::min(1000.0, ui::TextMetrics::boundingSize(title, font, popupWidth - numberWidth - 15, 1000).height);
  // The 16 added here matches the cell's 8-point top and bottom margins.
  return titleHeight + 16;
}

int64_t UrgentNoticePopListView::numberOfRowsInSection(ui::TableView&, int64_t) {
  return static_cast<int64_t>(list.size());
}

std::shared_ptr<ui::TableViewCell> UrgentNoticePopListView::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                  const ui::IndexPath& indexPath) {
  // Tries a reused cell, then the nib, then a cell built in code, so a cell is always returned.
  auto cell = std::dynamic_pointer_cast<UrgentNoticeCell>(tableView.dequeueReusableCell("UrgentNoticeCell"));
  if (!cell) cell = ui::Nib::loadFirst<UrgentNoticeCell>("UrgentNoticeCell", this);
  if (!cell) cell = std::make_shared<UrgentNoticeCell>();
  // Rows count from 0 but notices are numbered from 1, so row 0 shows "1、".
  cell->numberLabel->setText(numberText(indexPath.row + 1));
  const auto* notice = base::safeAt(list, static_cast<size_t>(indexPath.row));
  // A row past the end, or a null notice, shows an empty title.
  cell->titleLabel->setText(notice && *notice ? (*notice)->title : "");
  return cell;
}

double UrgentNoticePopListView::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
  const auto* notice = base::safeAt(list, static_cast<size_t>(indexPath.row));
  // The view's own width serves as the pop-up width.
  return rowHeight(notice && *notice ? (*notice)->title : "", indexPath.row + 1, bounds().width());
}

void UrgentNoticePopListView::willDisplayCell(ui::TableView&, ui::TableViewCell& cell, const ui::IndexPath&) {
  // With zero insets and margins, the separators run the full width of the row.
  cell.separatorInset = {};
  cell.layoutMargins = {};
}

void UrgentNoticePopListView::didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) {
  tableView.deselectRow(indexPath, true);
  // The row is passed on 0-based. If the delegate is gone, the tap does nothing further.
  if (auto* d = delegate.get()) d->groupClick(indexPath.row);
}
