/*
 * Lists the assignments the local store offers the user and lets one be picked. offeredAssignments
 * keeps an assignment only while offeredCourses still returns at least one course for it.
 * offeredCourses takes the assignment's joined courses and removes every course whose
 * assign_course row already carries an enrolment id. reloadData recomputes list and isHave.
 * Picking a row recolours the rows and hands that assignment's json to the delegate.
 */
#include "courses/PopListView.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>

#include "core/model/Course.h"
#include "core/store/AssignDao.h"
#include "core/store/CommonDao.h"
#include "core/store/SqliteManager.h"
#include "courses/CourseTheme.h"
#include "platform/base/Value.h"
#include "platform/ui/Label.h"
#include "shell/views/PopListTable.h"

PopListView::PopListView(ui::Rect frame) : ui::View(frame) {
  selectRow = 0;
  mainTableView = makePopListTable(bounds(), this, this);
  mainTableView->autoresizingMask = ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight;
  addSubview(mainTableView);
  // Loading in the constructor makes isHave meaningful as soon as the view exists.
  reloadData();
}

void PopListView::reloadData() {
  list = offeredAssignments(&isRead);
  isHave = !list.empty();
  mainTableView->reloadData();
}

std::vector<std::shared_ptr<Course>> PopListView::offeredCourses(const std::string& assignID) {
  std::set<int64_t> elected;
  // An offer counts as elected when its assign_type is 0 and its user_course_id is set, non-empty
  // and not '-1'. Those course ids are collected.
  SqliteManager::sharedManager().executeQueryWithSql(
      {"select course_id from assign_course where assign_type = 0 and assign_id = ? and "
       "user_course_id is not null and user_course_id <> '' and user_course_id <> '-1'",
       {assignID}},
      [&elected](const nlohmann::json& row) { elected.insert(base::intValue(base::objectWithKey(row, "course_id"))); });
  auto courses = CommonDao::sharedInstance().selectAssignCourseJoinCourseWithAssignID(assignID);
  // This is an erase-remove pass. For example, courses 1, 2 and 3 with course 2 elected leave 1
  // and 3.
  courses.erase(std::remove_if(courses.begin(), courses.end(),
                               [&elected](const auto& course) { return elected.count(course->courseID) > 0; }),
                courses.end());
  return courses;
}

std::vector<nlohmann::json> PopListView::offeredAssignments(bool* read) {
  std::vector<nlohmann::json> out;
  // This runs one course query per assignment. `read` goes to the name query, so a failed read
  // leaves isRead false.
  for (const auto& assignment : AssignDao::sharedInstance().selectAssignCourseName(read))
    if (!offeredCourses(base::textOf(base::objectWithKey(assignment, "assign_id"))).empty())
      out.push_back(assignment);
  return out;
}

int64_t PopListView::numberOfRowsInSection(ui::TableView&, int64_t) { return static_cast<int64_t>(list.size()); }

std::shared_ptr<ui::TableViewCell> PopListView::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                      const ui::IndexPath& indexPath) {
  auto cell = tableView.dequeueReusableCell(kCellIdentifier);
  if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, kCellIdentifier);
  // safeAt returns null for a row beyond the list, and such a row shows empty text.
  const auto* assignment = base::safeAt(list, static_cast<size_t>(indexPath.row));
  ui::Label* text = cell->textLabel();
  text->setText(assignment ? base::textOf(base::objectWithKey(*assignment, "assign_name")) : "");
  text->numberOfLines = 0;
  text->textColor = indexPath.row == selectRow ? courses::kThemeColor : ui::Color::blackColor();
  return cell;
}

double PopListView::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
  const auto* assignment = base::safeAt(list, static_cast<size_t>(indexPath.row));
  const std::string name = assignment ? base::textOf(base::objectWithKey(*assignment, "assign_name")) : "";
  // The height follows the name, so a name wrapping onto several lines (numberOfLines 0) fits its
  // row.
  return popListRowHeight(name);
}

void PopListView::willDisplayCell(ui::TableView&, ui::TableViewCell& cell, const ui::IndexPath&) {
  // Both insets are zeroed, so separators and content start at the cell's edge.
  cell.separatorInset = {};
  cell.layoutMargins = {};
}

void PopListView::didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) {
  tableView.deselectRow(indexPath, true);
  selectRow = indexPath.row;
  // Reloading every row lets the previously chosen row lose its theme colour.
  tableView.reloadData();
  const auto* assignment = base::safeAt(list, static_cast<size_t>(indexPath.row));
  if (assignment)
    if (auto* d = delegate.get()) d->groupClick(*assignment);
}
