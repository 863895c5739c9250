/*
 * Builds the study centre's grouped table from the fixed titles in kRows and, on a tap, pushes the
 * matching screen from storyboard "Main" with the bottom bar hidden. Row counts and titles are
 * both read from kRows through bounds-checked lookups, so the table's shape and its texts stay in
 * step. Selection sends section 0 to a course list chosen by list type, and sections 1 and 2 to
 * scenes chosen by identifier. Whenever nothing could be pushed, the member sees kNotOpenText
 * instead.
 */
#include "community/StudyCenterController.h"

#include <vector>

#include "core/util/ShowManager.h"
#include "courses/FinishedCourseViewController.h"
#include "platform/base/Value.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Storyboard.h"

namespace {

// One inner vector per section, in display order. numberOfSections, numberOfRowsInSection and
// cellForRowAtIndexPath all read it, and the section-0 order must match kListTypes in
// didSelectRowAtIndexPath.
const std::vector<std::vector<const char*>> kRows = {
    {"必修未学课程", "必修课程", "选修课程", "已完成课程"},
    {"学习档案"},
    {"离线下载"},
};

}  // namespace

void StudyCenterController::loadView() {
  const ui::Size screen = ui::Screen::main().size();
  tableView = std::make_shared<ui::TableView>(ui::Rect{{0, 0}, screen}, ui::TableViewStyle::Grouped);
  tableView->name = "tableView";
  // The top 64 clears the navigation bar and the bottom 49 clears the tab bar, so neither the
  // first row nor the last sits under a bar.
  tableView->contentInset = {64, 0, 49, 0};
  // The rows start below the navigation bar, as the inset leaves them.
  tableView->setContentOffset({0, -64});
  tableView->dataSource = this;
  tableView->delegate = this;
  setView(tableView);
  setTitle("学习中心");
}

int64_t StudyCenterController::numberOfSections(ui::TableView&) { return static_cast<int64_t>(kRows.size()); }

int64_t StudyCenterController::numberOfRowsInSection(ui::TableView&, int64_t section) {
  // An out-of-range section yields null and so zero rows, rather than a read past kRows.
  const auto* rows = base::safeAt(kRows, static_cast<size_t>(section));
  return rows ? static_cast<int64_t>(rows->size()) : 0;
}

std::shared_ptr<ui::TableViewCell> StudyCenterController::cellForRowAtIndexPath(ui::TableView& table,
                                                                                const ui::IndexPath& indexPath) {
  auto cell = table.dequeueReusableCell("StudyCenterCell");
  if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "StudyCenterCell");
  cell->accessoryType = ui::TableViewCellAccessoryType::DisclosureIndicator;
  const auto* rows = base::safeAt(kRows, static_cast<size_t>(indexPath.section));
  // Both lookups are checked, so an index outside kRows shows an empty title instead of failing.
  const auto* title = rows ? base::safeAt(*rows, static_cast<size_t>(indexPath.row)) : nullptr;
  cell->textLabel()->setText(title ? *title : "");
  return cell;
}

double StudyCenterController::heightForHeaderInSection(ui::TableView&, int64_t) { return 18; }

// Footers take almost no space, so the sections are spaced by the 18-point headers.
double StudyCenterController::heightForFooterInSection(ui::TableView&, int64_t) { return 0.1; }

void StudyCenterController::didSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath) {
  table.deselectRow(indexPath, true);
  bool opened = false;
  switch (indexPath.section) {
    case 0: {
      // The list screen takes its list type before it is pushed.
      static const int64_t kListTypes[] = {7, 8, 9, 6};
      // Guards the fixed four-entry kListTypes. For example, row 2 picks 9, the elective list.
      if (indexPath.row < 0 || indexPath.row > 3) return;
      opened = pushList(kListTypes[indexPath.row]);
      break;
    }
    case 1:
      opened = push("StudyFileViewController");
      break;
    case 2:
      opened = push("DownloadViewController");
      break;
    default:
      return;
  }
  // Reached only when a push helper returned false: the storyboard, the scene or the navigation
  // controller was missing.
  if (!opened) ShowManager::sharedManager().showInfo(kNotOpenText);
}

bool StudyCenterController::pushList(int64_t type) {
  auto board = ui::Storyboard::named("Main");
  // The scene must really be a FinishedCourseViewController. Otherwise the cast gives null,
  // nothing is pushed and false comes back.
  auto list = std::dynamic_pointer_cast<FinishedCourseViewController>(
      board ? board->instantiate("FinishedCourseViewController") : nullptr);
  auto* nav = navigationController();
  if (!list || !nav) return false;
  list->type = type;
  list->hidesBottomBarWhenPushed = true;
  nav->pushViewController(list, true);
  return true;
}

bool StudyCenterController::push(const std::string& identifier) {
  auto board = ui::Storyboard::named("Main");
  // hasScene is checked before instantiating, so an identifier the storyboard lacks gives null and
  // the caller shows kNotOpenText.
  auto screen = board && board->hasScene(identifier) ? board->instantiate(identifier) : nullptr;
  auto* nav = navigationController();
  if (!screen || !nav) return false;
  screen->hidesBottomBarWhenPushed = true;
  nav->pushViewController(screen, true);
  return true;
}
