#pragma once
// The one screen of every course list (scene "FinishedCourseViewController").
// The opener picks the list with `type` before the screen loads:
//
//   type  list                                   above the rows      row opens the course page as
//   0     new courses by period or year/month    filter header       push type 4
//   1, 2  hottest, best                          -                   4
//   3, 4  a subject's courses (4: scrolled to    -                   4
//         `courseID`)
//   5     a subject of "高层讲坛" by upload year   year strip "全部"    4
//   6     the user's completed courses by year   year strip "本年度"  4
//   7     compulsory courses offered, not yet    assignment picker   1 (with the offer's assign_id)
//         taken
//   8, 9  the user's compulsory, elective        -                   2, 3 (9: swipe to unelect)
//   10    search results, handed in by the       -                   the delegate is told instead
//         hosting search screen
//   11    a teacher's courses                    -                   4
//
//   auto list = std::dynamic_pointer_cast<FinishedCourseViewController>(
//       ui::Storyboard::named("Main")->instantiate("FinishedCourseViewController"));
//   list->type = 3;
//   list->subjectID = "12";
//   list->hidesBottomBarWhenPushed = true;
//   navigation->pushViewController(list, true);
//
// Rows are loaded once, when the screen loads (through CourseManager, or the
// new-courses request for type 0); later changes come from the header, the
// strip, the picker, the search screen and the course page's callbacks. An
// answer that no longer matches what the screen asked last is dropped.
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "courses/CourseDetailViewController.h"
#include "courses/EnrolmentActions.h"
#include "courses/HeadView.h"
#include "courses/PopListView.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/PopoverView.h"
#include "platform/ui/TableView.h"
#include "shell/BaseViewController.h"
#include "shell/views/ZuTopScrollView.h"

class Course;

namespace ui {
class Button;
class Label;
class ScrollView;
}  // namespace ui

class FinishedCourseViewControllerDelegate : public ui::Delegate {
 public:
  // A row of a list of type 10 was tapped.
  virtual void cellSelectedWith(int64_t row) {}
};

class FinishedCourseViewController : public BaseViewController,
                                     public ui::TableViewDataSource,
                                     public ui::TableViewDelegate,
                                     public CourseDetailViewControllerDelegate,
                                     public HeadViewDelegate,
                                     public ZuTopScrollViewDelegate,
                                     public PopListViewDelegate,
                                     public ui::AlertViewDelegate,
                                     public EnrolmentObserver,
                                     public ui::PopoverViewDelegate {
 public:
  static constexpr const char* kUnelectQuestion = "您确定退选这门课程? ";
  static constexpr const char* kNoOfferText = "您本年度没有未学必修课";
  static constexpr const char* kAllYears = "全部";
  static constexpr const char* kCourseListTitle = "课程列表";
  static constexpr int64_t kUnelectAlertTag = 10;
  static constexpr int32_t kFirstYear = 2010;

  FinishedCourseViewController();
  ~FinishedCourseViewController() override;

  // --- set by the opener before the screen loads
  int64_t type = 0;
  std::string subjectID;  // the subject (3 to 5) or the teacher (11)
  std::string courseID;   // list type 4: the course scrolled to
  ui::Weak<FinishedCourseViewControllerDelegate> delegate;

  // --- views
  std::shared_ptr<ui::TableView> mainTableView;
  double topLayout = 0;                 // the table's top edge in the view
  std::shared_ptr<ui::Button> rightItem;  // the picker button of list type 7
  std::shared_ptr<ZuTopScrollView> topView;
  std::shared_ptr<HeadView> headView;
  std::shared_ptr<PopListView> popListView;
  std::shared_ptr<ui::PopoverView> popover;
  std::shared_ptr<ui::ScrollView> top;  // the scrolling title
  std::shared_ptr<ui::Label> topLabel;

  // --- state
  std::vector<std::shared_ptr<Course>> dataArray;  // the rows shown
  std::vector<std::shared_ptr<Course>> listArray;  // the loader's last list
  std::vector<std::string> dateArray;              // the value behind each strip title
  std::string currentTime;                         // list type 5: the chosen year, or "全部"
  std::vector<nlohmann::json> assignArray;         // list type 7: the offered assignments
  int64_t selectRow = 0;
  int64_t commitRow = -1;
  // The enrolment of the row being unelected: rows move when an earlier
  // unelect's answer takes a row out while the question is up, and the
  // answer to it must unelect the course that was asked about.
  std::string commitEnrolment;
  bool isPickerOpen = false;

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  // Starts the loader for the list type (a later answer replaces an
  // earlier one's rows only while it is the latest asked for).
  void loadData();
  // The rows become the list (search results); scrolled to the first.
  void reloadViewWith(const std::optional<std::vector<std::shared_ptr<Course>>>& list);
  void goBack();

  // --- the course page
  void refreshViewWith(int32_t number, int32_t type) override;
  // --- the filter header (list type 0)
  void refreshViewWithPeriod(const std::string& days) override;
  void refreshViewWithYear(const std::string& year, const std::string& month) override;
  // --- the year strip (list types 5 and 6)
  void selectClickAction(int64_t index) override;
  // --- the assignment picker (list type 7)
  void selectAssign();
  void groupClick(const nlohmann::json& assignment) override;
  void popoverViewDidDismiss(ui::PopoverView& popover) override;
  // --- unelecting (list type 9)
  void alertViewClickedButtonAtIndex(ui::AlertView& alertView, int64_t buttonIndex) override;
  // The list's unelect was taken: its row goes.
  bool enrolmentUnelected(const EnrolmentChange& change) override;

  // The titles and values of the year strip of list type 6 (true) or 5
  // (false) in that year: 6 "本年度" then "%d年" down to 2010, each valued
  // "%d"; 5 "全部" (valued "全部") then "%d年" of that year down to 2010.
  static std::pair<std::vector<std::string>, std::vector<std::string>> yearStrip(bool finished, int32_t currentYear);
  // The height of a course's row in the list type.
  static double rowHeight(const Course& course, int64_t type);
  // The name's height and the lecturer block's (at least 105) of a row.
  static double titleAndMiddleHeight(const Course& course);
  // The height below them: the progress bar's row where the list type shows
  // progress, else the plain one.
  static double bottomHeight(const Course& course, int64_t type);

  // --- the table
  int64_t numberOfRowsInSection(ui::TableView& tableView, int64_t section) override;
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                           const ui::IndexPath& indexPath) override;
  double heightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
  void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
  bool canEditRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
  void commitEditingStyle(ui::TableView& tableView, ui::TableViewCellEditingStyle style,
                          const ui::IndexPath& indexPath) override;
  std::string titleForDeleteConfirmationButton(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
  void scrollViewWillBeginDragging(ui::ScrollView& scrollView) override;

 private:
  void loadTitleView(const std::string& text);
  void buildYearStrip();
  void loadNewCourses(const std::string& kind, const std::string& date);
  // Reads the offered assignments again and shows the chosen one's courses
  // (list type 7); false when the offers could not be read: the list is
  // then empty, its title claims nothing and the member is told.
  bool showAssignCourses();
  void applyYearFilter(const std::string& value);
  // Sends the unelect through EnrolmentActions, with the list's effects
  // (its study rows stay), whatever screen is on show when it is answered.
  void unelect(const std::shared_ptr<Course>& course);
  void reload();
  // The rows' text heights (titleAndMiddleHeight) measured on the pool, then
  // `show` with the rows on the main loop, unless a later request was made
  // meanwhile or the screen has gone.
  void measureThen(std::shared_ptr<std::vector<std::shared_ptr<Course>>> rows, uint64_t request,
                   std::function<void(FinishedCourseViewController&, std::vector<std::shared_ptr<Course>>&&)> show);
  using Measured = std::unordered_map<const Course*, double>;
  Measured measured_;
  // Each request the screen starts gets the next number; only the latest
  // one's answer is shown.
  uint64_t request_ = 0;
};
