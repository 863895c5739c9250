#pragma once
// The search (scene "SearchViewController", presented inside the navigation
// container "SearchViewNavi"): a search bar over the result list (the course
// list screen in its list type 10, as a child), and the channel guide that
// slides down from under the navigation bar (the bar's "频道" button). A
// result opens the course page.
//
// A keyword search shows its results only when this very request answered
// them; otherwise "网络连接失败! " and the results stay as they were. The
// keyword arrives at the server as one query value, whatever it holds.
// Coming back from a course page keeps the results; opened again from the
// tab, the search starts empty.
//
// Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "courses/CourseDetailViewController.h"
#include "courses/FinishedCourseViewController.h"
#include "courses/GuidanceViewController.h"
#include "platform/ui/SearchBar.h"
#include "shell/BaseViewController.h"

class Course;

namespace ui {
class BarButtonItem;
}

class SearchViewController : public BaseViewController,
                             public ui::SearchBarDelegate,
                             public FinishedCourseViewControllerDelegate,
                             public GuidanceViewControllerDelegate,
                             public CourseDetailViewControllerDelegate {
 public:
  static constexpr const char* kBlankText = "检索内容不能为空！";
  static constexpr double kBarsHeight = 64;
  static constexpr double kSearchBarHeight = 44;
  static constexpr double kSlideDuration = 0.3;

  SearchViewController();
  ~SearchViewController() override;

  std::shared_ptr<ui::SearchBar> searchBar;
  std::shared_ptr<FinishedCourseViewController> finishedCourseViewController;
  std::shared_ptr<GuidanceViewController> guidanceViewController;
  std::vector<std::shared_ptr<Course>> dataArray;  // the results shown
  bool isClear = true;
  std::shared_ptr<ui::BarButtonItem> guideItem;

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  // --- the search bar
  void searchBarSearchButtonClicked(ui::SearchBar& searchBar) override;
  void searchBarCancelButtonClicked(ui::SearchBar& searchBar) override;
  // --- the result list and the guide
  void cellSelectedWith(int64_t row) override;
  void reloadViewWith(const std::vector<std::shared_ptr<Course>>& courses) override;

  // Shows or hides the guide (the bar's button).
  void selectCourse();
  // Hides the guide.
  void tapClick();
  // Closes the search.
  void goBack();
  // The guide is down (in view).
  bool isGuideShown() const;

 private:
  void loadTopView();
};
