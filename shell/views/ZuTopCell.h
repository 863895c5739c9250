#pragma once
// One title of the top tab strip (ZuTopScrollView), made by the nib
// "ZuTopCell": the title centred over the whole cell and a thin separator
// line at the cell's left edge, inset from the top and the bottom by its two
// constraints (lineViewTopLayout, lineViewBottomLayout).
//
// The strip registers the nib itself (registerNib) the first time one is made.

#include <memory>

#include "platform/ui/CollectionViewCell.h"

namespace ui {
class Label;
class LayoutConstraint;
}

class ZuTopCell : public ui::CollectionViewCell {
 public:
  static constexpr const char* kNibName = "ZuTopCell";
  static constexpr double kTitleFontSize = 15;
  static constexpr double kSeparatorWidth = 1;

  explicit ZuTopCell(ui::Rect frame = {});

  // Registers the nib "ZuTopCell" (a cell with its outlets wired); later
  // calls do nothing.
  static void registerNib();

  // --- outlets (set by the nib)
  std::shared_ptr<ui::Label> titleLabel;
  std::shared_ptr<ui::View> lineView;
  std::shared_ptr<ui::LayoutConstraint> lineViewTopLayout;
  std::shared_ptr<ui::LayoutConstraint> lineViewBottomLayout;

  // Places the title and the separator from the constraints' constants.
  void layoutSubviews() override;
};
