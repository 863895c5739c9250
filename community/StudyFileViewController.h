#pragma once
// The yearly study record (scene "StudyFileViewController"), opened from the
// study centre: the study hours credited to the member in one year for
// compulsory courses, elective courses and training classes, and their
// total. A tab strip offers the current year ("本年度") and every earlier
// year back to 2010, newest first; the current year shows first.
//
//   row   title       answer key
//   0     必修课       "required_period"
//   1     选修课       "elective_period"
//   2     学习班       "class_course_period"
//   3     总　计       the sum of the three
//
// Each value shows with two decimals. The rows show only the chosen year's
// record: taking another year empties the values until its answer comes,
// and an answer is shown only while its year is still the chosen one (a
// slow answer for a tab left meanwhile is dropped), so a year's hours never
// show under another year's tab. A year that brings no record leaves its
// values empty (no hours are claimed that no answer gave): when the server
// refused it (a "status" other than 1) its answer's "message" is said, or
// nothing when it has none; otherwise (offline, a failed request, and no
// record of it stored earlier) "网络连接失败! ".
//
// Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/ui/TableView.h"
#include "shell/BaseViewController.h"
#include "shell/views/ZuTopScrollView.h"

class StudyFileViewController : public BaseViewController,
                                public ui::TableViewDataSource,
                                public ui::TableViewDelegate,
                                public ZuTopScrollViewDelegate {
 public:
  static constexpr const char* kCellIdentifier = "StudyFileCell";
  static constexpr int64_t kTitleTag = 1;
  static constexpr int64_t kValueTag = 2;

  StudyFileViewController();
  ~StudyFileViewController() override;

  std::shared_ptr<ui::TableView> mainTableView;
  std::shared_ptr<ZuTopScrollView> topView;
  std::vector<std::string> titleArray;
  std::vector<std::string> dateArray;     // each tab's year, four digits
  std::vector<nlohmann::json> dataArray;  // the record of the chosen year, or nothing
  std::string chosenYear;                 // the year asked for last
  std::string shownYear;                  // the year dataArray holds ("": none)

  void loadView() override;
  void viewDidLoad() override;

  // Asks for the year's record; it shows once it comes, if the year is
  // still the chosen one.
  void loadJsonData(const std::string& year);
  void selectClickAction(int64_t index) override;
  void goBack();

  // The text of a row (0 to 3) for a record (none: empty).
  static std::string valueText(const nlohmann::json* record, int64_t row);

  int64_t numberOfRowsInSection(ui::TableView& tableView, int64_t section) override;
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                           const ui::IndexPath& indexPath) override;
};
