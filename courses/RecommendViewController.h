#pragma once
// The home page, scene "RecommendViewController" (the first tab of the
// course part): one scrolling grid of the academy's recommendations, a
// banner carousel on top, then a section per recommended course group (at
// most six tiles each) and a section per category group of subjects. It
// also keeps the local copy of the user's enrolments fresh: each time it
// comes on screen and on "loadUserCourse" (the application became active).
//
// The screens it opens besides the course page, the course lists, the
// teachers, the micro-course subjects and the settings (web pages, notices)
// open only once they are registered with the scene registry; until then
// their openers do nothing.
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "courses/CollectionHeaderCell.h"
#include "courses/MyHeadView.h"
#include "platform/base/NotificationCenter.h"
#include "platform/ui/CollectionView.h"
#include "shell/BaseViewController.h"

class RecommendViewController : public BaseViewController,
                                public ui::CollectionViewDataSource,
                                public ui::CollectionViewDelegate,
                                public CollectionHeaderCellDelegate,
                                public MyHeadViewDelegate {
 public:
  static constexpr const char* kCourseCell = "ColletionCell";
  static constexpr const char* kSubjectCell = "CollectionForumCell";
  static constexpr const char* kNewest = "最新课程";
  static constexpr const char* kHottest = "最热课程";
  static constexpr size_t kTilesPerGroup = 6;
  // A banner that names no course or subject to open says kCannotOpenText.

  RecommendViewController();
  ~RecommendViewController() override;

  // A group as the answer loader mapped it: kept, never copied (one group
  // may hold a hundred thousand tiles, of which the grid shows six).
  using Group = std::shared_ptr<const nlohmann::json>;

  std::shared_ptr<ui::CollectionView> courseCollectionView;
  std::vector<nlohmann::json> bigArray;  // banner items
  std::vector<Group> smallArray;         // course groups
  std::vector<Group> categoryArray;      // category groups of subjects

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  // Fetches the recommendations (spinner while it runs).
  void loadData();
  // Reloads the user's enrolments and their course rows into the database
  // (enrolments::reloadAll: a late answer never undoes a newer elect).
  void loadUserCourse();

  // --- actions ---------------------------------------------------------------
  void buttonClickWith(int64_t section) override;
  void recommendSelectedWith(int64_t index) override;
  void microClick() override;
  void allCoursesClick() override { buttonClick(); }
  void setting();
  void readNotice();
  // Selects the second tab (all courses).
  void buttonClick();
  // Back to the launcher.
  void goBack();
  // Pushes the course page for a course from the home page.
  void openCourse(const std::string& courseID);

  // --- the grid --------------------------------------------------------------
  int64_t numberOfSections(ui::CollectionView& collectionView) override;
  int64_t numberOfItemsInSection(ui::CollectionView& collectionView, int64_t section) override;
  std::shared_ptr<ui::CollectionViewCell> cellForItemAtIndexPath(ui::CollectionView& collectionView,
                                                                 const ui::IndexPath& indexPath) override;
  std::shared_ptr<ui::CollectionReusableView> viewForSupplementaryElement(ui::CollectionView& collectionView,
                                                                          const std::string& kind,
                                                                          const ui::IndexPath& indexPath) override;
  std::optional<ui::Size> sizeForItemAtIndexPath(ui::CollectionView& collectionView,
                                                 const ui::IndexPath& indexPath) override;
  std::optional<ui::EdgeInsets> insetForSectionAtIndex(ui::CollectionView& collectionView, int64_t section) override;
  std::optional<ui::Size> referenceSizeForHeaderInSection(ui::CollectionView& collectionView,
                                                          int64_t section) override;
  void didSelectItemAtIndexPath(ui::CollectionView& collectionView, const ui::IndexPath& indexPath) override;

  void setSmallCell(ui::CollectionViewCell& cell, const ui::IndexPath& indexPath);
  void setForumCell(ui::CollectionViewCell& cell, const ui::IndexPath& indexPath);

 private:
  // Pushes the registered scene, with the tab bar hidden; false when the
  // client has no such scene yet.
  // `prepare`, when given, sets the screen up before it is pushed.
  bool pushScene(const std::string& identifier, const std::function<void(ui::ViewController&)>& prepare = {});
  // Pushes the course list of the list type (with its title and subject,
  // when given), with the tab bar hidden.
  void pushCourseList(int64_t type, const std::string& title = "", const std::string& subjectID = "");
  const nlohmann::json& group(int64_t section) const;
  bool isCourseSection(int64_t section) const;
};
