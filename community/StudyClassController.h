#pragma once
// The training-class tab, scene "StudyClassController": under a two-title
// strip, the member's own classes ("我的学习班") or all classes
// ("所有学习班"), one StudyClassCell a row. An own class opens its class
// page ("MyStudyClassViewController"); a row's action button signs up for a
// class or opens the class's exams; the fold button unfolds a long
// introduction.
//
// Each tab's list is fetched through the list loader (cached as
// "user_class_0.json" and "class.json") and replaces the rows as a whole;
// no answer leaves the tab empty. The class opened last stays in
// DataManager::classID for the class page, its members and the exam page.
//
// THREADS: main thread.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "community/StudyClassCell.h"
#include "platform/ui/TableView.h"
#include "shell/BaseViewController.h"
#include "shell/views/ZuTopScrollView.h"

class UserClazz;

class StudyClassController : public BaseViewController,
                             public ui::TableViewDataSource,
                             public ui::TableViewDelegate,
                             public StudyClassCellDelegate,
                             public ZuTopScrollViewDelegate {
 public:
  static constexpr int64_t kOwnClasses = 10;
  static constexpr int64_t kAllClasses = 11;
  static constexpr const char* kSignedUpText = "报名成功! ";
  static constexpr const char* kNotSignedUpText = "报名失败! ";
  static constexpr const char* kEndedText = "该班已结束，不能进行学习";

  std::shared_ptr<ui::TableView> mainTableView;
  std::shared_ptr<ZuTopScrollView> topView;
  std::vector<std::string> titleArray;
  std::vector<std::shared_ptr<UserClazz>> dataArray;
  int64_t headerID = kOwnClasses;

  void loadView() override;
  void viewDidLoad() override;

  // 0: the member's own classes; 1: all classes.
  void loadDataWithType(int64_t type);
  // The sign-up call for the class; the all-classes list reloads on "1".
  void signUp(const UserClazz& clazz);
  // The height of a class's row.
  static double rowHeight(const UserClazz& clazz);

  // ZuTopScrollViewDelegate
  void selectClickAction(int64_t index) override;
  // StudyClassCellDelegate
  void buttonClickedWith(ui::Button& button, const ui::Event* event) override;

  int64_t numberOfRowsInSection(ui::TableView& tableView, int64_t section) override;
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                           const ui::IndexPath& indexPath) override;
  double heightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
  void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

 private:
  void openExams(const UserClazz& clazz);
  // Which tab's answer the screen waits for: an answer of the other tab,
  // arriving late, does not replace the rows.
  uint64_t request_ = 0;
};
