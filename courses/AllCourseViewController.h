#pragma once
// The all-courses tab (scene "AllCourseViewController"): the category panel
// at the top (categories, upload years, the type switch "全部" / "微课") and
// below it the subjects of the chosen category, filtered by the year and the
// type. A subject opens its course list; the bar's search button opens the
// search ("SearchViewNavi", presented).
//
// The panel is rebuilt each time the tab comes on screen, except on a return
// from a subject's course list or from the search. The chosen category's
// subject answer stays whole, so a year or type change filters again without
// a request; an answer for a category that is no longer the chosen one is
// dropped. Scrolling the subjects up folds the panel to its 45-point title
// strip; pulling them down, or tapping the strip, unfolds it.
//
// Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/util/ShowManager.h"
#include "courses/CategoryView.h"
#include "courses/CourseListViewController.h"
#include "shell/BaseViewController.h"

class CourseCategory;

class AllCourseViewController : public BaseViewController,
                                public CourseListViewControllerDelegate,
                                public CategoryViewDelegate {
 public:
  static constexpr const char* kLoadingText = "加载中,请稍后...";
  static constexpr double kBarsHeight = 64;
  static constexpr double kTabBarHeight = 49;
  static constexpr double kFoldDuration = 0.3;
  static constexpr double kLoadDelay = 1.0;
  static constexpr double kSubjectDelay = 0.1;

  AllCourseViewController();
  ~AllCourseViewController() override;

  std::shared_ptr<CategoryView> categoryView;
  int32_t categoryViewHeight = 0;
  std::shared_ptr<CourseListViewController> courseListViewController;
  std::vector<nlohmann::json> dataArray;  // the chosen category's subjects, unfiltered
  std::string categoryName;
  bool isReload = true;
  std::shared_ptr<ui::ViewController> finishedCourseViewController;  // the course list opened last
  std::shared_ptr<ui::View> loadingView;

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  // Rebuilds the panel, then (1.0 s later) fetches the categories.
  void loadCategoryView();
  void loadJsonData();
  void search();

  // --- the panel
  void currentCategory(const std::shared_ptr<CourseCategory>& category, const std::string& year,
                       int32_t type) override;
  void currentYear(const std::string& year, int32_t type) override;
  void scrollDown() override;
  // --- the panel and the subject list
  void scrollDown(bool down) override;
  void selectSubject(int64_t subjectID) override;

  // The subjects of the year label ("所有年份" or "%d年") and the type (0
  // all, 1 micro-courses: "type" 2), in answer order.
  static std::vector<nlohmann::json> filterSubjects(const std::vector<nlohmann::json>& subjects,
                                                    const std::string& year, int32_t type);

 private:
  void layoutFolded(bool folded);
  ShowManager::Ticket spinner_ = ShowManager::kNoTicket;
  uint64_t categoryRequest_ = 0;
};
