#pragma once
// The subject list (scene "CourseListViewController"): one row per subject
// with its picture, name, number of courses and hours. A row tells the
// delegate which subject was chosen; scrolling tells it which way the list
// went, so that its owner can fold or unfold the panel above it.
//
//   list->delegate = owner;
//   list->reloadViewWith(subjects);   // dictionaries: "id", "name", "logo1",
//                                     // "course_count", "total_period"
//
// Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Weak.h"

class CourseListViewControllerDelegate : public ui::Delegate {
 public:
  // Pulled down past its top (true) or scrolled up (false).
  virtual void scrollDown(bool down) {}
  // A subject was tapped.
  virtual void selectSubject(int64_t subjectID) {}
};

class CourseListViewController : public ui::ViewController,
                                 public ui::TableViewDataSource,
                                 public ui::TableViewDelegate {
 public:
  // How far the list is pulled down past its top before it tells.
  static constexpr double kPullDistance = 30;

  CourseListViewController();
  ~CourseListViewController() override;

  std::shared_ptr<ui::TableView> tableView;
  std::vector<nlohmann::json> dataList;
  ui::Weak<CourseListViewControllerDelegate> delegate;

  void loadView() override;

  // The rows become the subjects (none: no rows).
  void reloadViewWith(const std::optional<std::vector<nlohmann::json>>& subjects);
  // To the first row, when there is one.
  void scrollTop();

  int64_t numberOfRowsInSection(ui::TableView& tableView, int64_t section) override;
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                           const ui::IndexPath& indexPath) override;
  void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
  void scrollViewDidScroll(ui::ScrollView& scrollView) override;
};
