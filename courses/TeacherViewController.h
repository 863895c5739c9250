#pragma once
// The teacher directory (scene "TeacherViewController"): a grid of teachers
// with their photo, name and short duty title, split by a tab strip into the
// academy's own ("院内"), outside ("院外") and foreign ("国外") teachers. A
// teacher opens the list of their courses (list type 11).
//
// The teachers come from one answer ("teacher.do", cached as
// "teacher_list.json"); switching tabs cuts the groups from it without a
// request. A teacher whose type is none of the three is in no group.
//
// Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/ui/CollectionView.h"
#include "shell/BaseViewController.h"
#include "shell/views/ZuTopScrollView.h"

class TeacherViewController : public BaseViewController,
                              public ZuTopScrollViewDelegate,
                              public ui::CollectionViewDataSource,
                              public ui::CollectionViewDelegate {
 public:
  static constexpr const char* kCellIdentifier = "TeacherCell";
  // Tags of the cell's parts.
  static constexpr int64_t kPhotoTag = 20;
  static constexpr int64_t kNameTag = 21;
  static constexpr int64_t kDutyTag = 22;

  TeacherViewController();
  ~TeacherViewController() override;

  std::shared_ptr<ui::CollectionView> mainCollectionView;
  std::vector<std::string> titleArray;  // "院内", "院外", "国外"
  std::vector<nlohmann::json> list;     // every teacher of the answer
  std::vector<nlohmann::json> dataArray;  // the teachers of the group shown
  std::shared_ptr<ZuTopScrollView> topView;

  void loadView() override;
  void viewDidLoad() override;

  // Shows group n: 1 "院内", 2 "院外", any other "国外".
  void showGroup(int64_t group);
  void selectClickAction(int64_t index) override;
  void goBack();

  int64_t numberOfItemsInSection(ui::CollectionView& collectionView, int64_t section) override;
  std::shared_ptr<ui::CollectionViewCell> cellForItemAtIndexPath(ui::CollectionView& collectionView,
                                                                 const ui::IndexPath& indexPath) override;
  std::optional<ui::Size> sizeForItemAtIndexPath(ui::CollectionView& collectionView,
                                                 const ui::IndexPath& indexPath) override;
  std::optional<ui::EdgeInsets> insetForSectionAtIndex(ui::CollectionView& collectionView, int64_t section) override;
  void didSelectItemAtIndexPath(ui::CollectionView& collectionView, const ui::IndexPath& indexPath) override;
};
