#pragma once
// The channel guide of the search (scene "GuidanceViewController"): it
// slides down from under the navigation bar and lists courses by course
// type, by year (the current one and the five before it) or by channel (two
// groups: "按专题分", channel type 1, and "按岗位分", channel type 2). The
// chosen list goes to its delegate, the search screen.
//
//   row 0   the course types (buttons tagged 1, 2, 3: type = tag - 1)
//   row 1   the years (buttons tagged 1 to 6, newest first)
//   row 2+  a channel group each (GuidanceCell)
//
// A type or year list is handed on only when this very request answered it
// (a failed request says "网络连接失败! " and hands on nothing: its cached
// answer may be another query's). A channel's courses are kept in the table
// "channel" (rewritten, in one transaction, from a fresh answer only), so a
// channel opened once shows its courses without a network.
//
// Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "courses/GuidanceCell.h"
#include "platform/ui/TableView.h"
#include "shell/BaseViewController.h"

class Course;

namespace ui {
class Button;
}

class GuidanceViewControllerDelegate : public ui::Delegate {
 public:
  // The courses of the type, year or channel chosen.
  virtual void reloadViewWith(const std::vector<std::shared_ptr<Course>>& courses) {}
};

class GuidanceViewController : public BaseViewController,
                               public ui::TableViewDataSource,
                               public ui::TableViewDelegate,
                               public GuidanceCellDelegate {
 public:
  static constexpr const char* kTypeCell = "GuidanceManagerCell";
  static constexpr const char* kTimeCell = "GuidanceTimeCell";
  static constexpr double kTypeRowHeight = 44;
  static constexpr double kTimeRowHeight = 90;
  static constexpr int kYears = 6;

  GuidanceViewController();
  ~GuidanceViewController() override;

  std::shared_ptr<ui::TableView> mainTableView;
  std::vector<std::vector<nlohmann::json>> dataArray;  // the channel groups
  std::vector<std::shared_ptr<Course>> list;           // the last channel's courses
  ui::Weak<GuidanceViewControllerDelegate> delegate;

  void loadView() override;
  void viewDidLoad() override;

  // Fetches the two channel groups, once (while none is held).
  void loadJsonData();
  // A button of the type row (row 0) or the year row (row 1).
  void cellButtonClick(ui::Button& button);
  // Fetches a type or year list from the address.
  void loadData(const std::string& url);
  // A channel of a channel row.
  void buttonClick(ui::Button& button) override;

  // The course types offered in row 0, in tag order.
  static const std::vector<std::string>& courseTypes();
  // The channel's stored courses, in channel order.
  static std::vector<std::shared_ptr<Course>> storedChannel(const std::string& channelID);

  int64_t numberOfRowsInSection(ui::TableView& tableView, int64_t section) override;
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                           const ui::IndexPath& indexPath) override;
  double heightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

 private:
  // The row of the table holding the view, or -1.
  int64_t rowOf(ui::View& view);
  // The title of each group held ("按专题分" for channel type 1, "按岗位分"
  // for type 2).
  std::vector<std::string> groupTitles_;
};
