#pragma once
// The enrolment picker of the download list: when a downloaded course
// belongs to the user more than once (assigned, elective, class course), a
// list of those enrolments, shown in a popover, from which the user picks
// the one the course opens under. A tapped row is deselected and reported
// to the delegate (held weakly).
//
// THREADS: main thread.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/TableView.h"
#include "platform/ui/View.h"
#include "platform/ui/Weak.h"

class Course;

class DownloadPopListViewDelegate : public ui::Delegate {
 public:
  virtual void groupClick(int64_t row) {}
};

class DownloadPopListView : public ui::View, public ui::TableViewDataSource, public ui::TableViewDelegate {
 public:
  static constexpr double kFontSize = 14;

  // initWithFrame: an empty list, then loadMainView.
  explicit DownloadPopListView(ui::Rect frame);

  std::vector<std::shared_ptr<Course>> list;
  std::shared_ptr<ui::TableView> mainTableView;
  ui::Weak<DownloadPopListViewDelegate> delegate;

  // The table over the whole view, without scroll indicators or separator
  // lines below the last row, this view its data source and delegate.
  void loadMainView();
  // The courses become the list and the table reloads.
  void reloadData(std::vector<std::shared_ptr<Course>> courses);
  // "%@(必修课程)" with the assignment's name (kind 0), "选修课程" (1),
  // "%@(学习班)" with the class name (3), "" for any other kind.
  std::string getTextStr(int64_t row) const;
  // 44 when the text measures under 44 points wide, else its height (system
  // font 14, 3/4 of the screen's width) plus 40.
  static double rowHeight(const std::string& text);

  int64_t numberOfRowsInSection(ui::TableView& tableView, int64_t section) override;
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                           const ui::IndexPath& indexPath) override;
  double heightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
  void willDisplayCell(ui::TableView& tableView, ui::TableViewCell& cell, const ui::IndexPath& indexPath) override;
  void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
};
