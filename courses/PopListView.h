#pragma once
// The assignment picker of the list of compulsory courses not yet taken: a
// table of the names of the assignments offered to the user, shown in a
// popover. The chosen row is drawn in the theme colour; choosing one tells
// the delegate.
//
//   auto picker = std::make_shared<PopListView>(ui::Rect{0, 0, 240, 284});
//   picker->delegate = list;     // groupClick({"assign_name": ..., "assign_id": ...})
//   picker->reloadData();        // isHave: any assignment offered
//
// The names are those of the assignments that still offer a course not yet
// elected (offeredAssignments). Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/ui/TableView.h"
#include "platform/ui/View.h"
#include "platform/ui/Weak.h"

class Course;

class PopListViewDelegate : public ui::Delegate {
 public:
  // The assignment chosen ({"assign_name", "assign_id"}).
  virtual void groupClick(const nlohmann::json& assignment) {}
};

class PopListView : public ui::View, public ui::TableViewDataSource, public ui::TableViewDelegate {
 public:
  static constexpr const char* kCellIdentifier = "Cell";

  // Builds the table and loads the names.
  explicit PopListView(ui::Rect frame);

  std::shared_ptr<ui::TableView> mainTableView;
  std::vector<nlohmann::json> list;
  int64_t selectRow = 0;
  bool isHave = false;
  bool isRead = true;  // the offers read at the last reload (else none shows)
  ui::Weak<PopListViewDelegate> delegate;

  void setSelectRow(int64_t row) { selectRow = row; }
  // Reads the offered assignments again and redraws the rows.
  void reloadData();

  // The distinct assignments offered to the user ({"assign_name",
  // "assign_id"}) that still hold a course the user has not elected.
  // `read` (when given) turns false when they could not be read.
  static std::vector<nlohmann::json> offeredAssignments(bool* read = nullptr);
  // The assignment's offered courses the user has not elected yet, by course
  // number. Electing one gives its offer the new enrolment's id, so it
  // leaves the list.
  static std::vector<std::shared_ptr<Course>> offeredCourses(const std::string& assignID);

  int64_t numberOfRowsInSection(ui::TableView& tableView, int64_t section) override;
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                           const ui::IndexPath& indexPath) override;
  double heightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
  void willDisplayCell(ui::TableView& tableView, ui::TableViewCell& cell, const ui::IndexPath& indexPath) override;
  void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
};
