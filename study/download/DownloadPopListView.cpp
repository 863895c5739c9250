/*
 * Fills the enrolment popover's table from a list of courses, each row a text chosen by the
 * course's enrolment kind. The view is the table's data source and delegate, so the list field is
 * where every row count, text and height is read. reloadData must be called after the list changes
 * for the table to show it.
 */
#include "study/download/DownloadPopListView.h"

#include "core/model/Course.h"
#include "platform/base/Value.h"
#include "platform/ui/Label.h"
#include "shell/views/PopListTable.h"

DownloadPopListView::DownloadPopListView(ui::Rect frame) : ui::View(frame) { loadMainView(); }

void DownloadPopListView::loadMainView() {
  mainTableView = makePopListTable(ui::Rect{0, 0, bounds().width(), bounds().height()}, this, this);
  addSubview(mainTableView);
}

void DownloadPopListView::reloadData(std::vector<std::shared_ptr<Course>> courses) {
  list = std::move(courses);
  mainTableView->reloadData();
}

std::string DownloadPopListView::getTextStr(int64_t row) const {
  // A row outside the list, or a null course, yields an empty text, so a stale index from the
  // table shows an empty row instead of reading past the end.
  const auto* entry = base::safeAt(list, static_cast<size_t>(row));
  if (!entry || !*entry) return "";
  const Course& course = **entry;
  switch (course.user_course_type) {
    case 0:
      return course.assign_name + "(必修课程)";
    case 1:
      return "选修课程";
    case 3:
      return course.class_name + "(学习班)";
    default:
      return "";
  }
}

double DownloadPopListView::rowHeight(const std::string& text) { return popListRowHeight(text); }

int64_t DownloadPopListView::numberOfRowsInSection(ui::TableView&, int64_t) {
  return static_cast<int64_t>(list.size());
}

std::shared_ptr<ui::TableViewCell> DownloadPopListView::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                              const ui::IndexPath& indexPath) {
  auto cell = tableView.dequeueReusableCell("Cell");
  if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "Cell");
  cell->textLabel()->numberOfLines = 0;
  cell->textLabel()->setText(getTextStr(indexPath.row));
  return cell;
}

double DownloadPopListView::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
  // The height is measured from the same text the cell shows, so a long enrolment name wraps into
  // a taller row.
  return rowHeight(getTextStr(indexPath.row));
}

void DownloadPopListView::willDisplayCell(ui::TableView&, ui::TableViewCell& cell, const ui::IndexPath&) {
  cell.separatorInset = {};
  cell.layoutMargins = {};
}

void DownloadPopListView::didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) {
  tableView.deselectRow(indexPath, true);
  if (auto* d = delegate.get()) d->groupClick(indexPath.row);
}
