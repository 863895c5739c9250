#pragma once
// The banner section of the home page: a carousel of the banner pictures
// (advancing every 5 s) with a page control, a fixed picture in its place
// when there is no banner, and the buttons to the micro-courses and to all
// courses. With fewer than three banners the carousel repeats them, since
// it always shows three pages side by side: one banner as three views of
// it, two as four (0, 1, 0, 1).
//
// Main thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/ui/CollectionViewCell.h"
#include "platform/ui/Weak.h"
#include "shell/views/CycleScrollView.h"

namespace ui {
class Button;
class ImageView;
class PageControl;
}  // namespace ui

class CollectionHeaderCellDelegate : public ui::Delegate {
 public:
  virtual void microClick() {}
  // All courses (the second tab).
  virtual void allCoursesClick() {}
  virtual void recommendSelectedWith(int64_t index) {}
};

class CollectionHeaderCell : public ui::CollectionViewCell, public CycleScrollViewDelegate {
 public:
  static constexpr const char* kIdentifier = "CollectionHeaderCell";
  static constexpr double kInterval = 5.0;

  explicit CollectionHeaderCell(ui::Rect frame = {});
  ~CollectionHeaderCell() override;

  std::shared_ptr<CycleScrollView> scrollView;
  std::shared_ptr<ui::PageControl> pageControl;
  std::shared_ptr<ui::ImageView> headImageView;
  ui::Weak<CollectionHeaderCellDelegate> delegate;
  std::vector<nlohmann::json> dataArray;  // the banner items last set
  std::vector<std::shared_ptr<ui::View>> pageViews;

  void awakeFromNib() override;
  // Shows the banner items (see the top of the file).
  void setDataArray(const std::vector<nlohmann::json>& items);
  // The banner item a carousel page stands for.
  int64_t itemForPage(int64_t pageIndex) const;
  void tapActionWithPageIndex(int64_t pageIndex) override;
  void buttonClick();
};
