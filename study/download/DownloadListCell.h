#pragma once
// A lesson row of the download list (nib "DownloadListCell"): the lesson
// row's views (LessonRowCell) and the edit-mode check mark. Besides the
// shared rules, the size column is 45 wide with a size text and 0 without
// (storageLabelWidthLayout), and the button sits 5 points lower when the
// status line is empty. The check mark's width (checkImageViewWidthLayout)
// is the screen's: 25 in edit mode, 0 otherwise; in edit mode the row leads
// with "[x]" or "[ ]" in its description.

#include <memory>

#include "study/download/LessonRowCell.h"

namespace ui {
class ImageView;
}

class DownloadListCell : public LessonRowCell {
 public:
  static constexpr const char* kIdentifier = "DownloadListCell";

  DownloadListCell();

  std::shared_ptr<ui::ImageView> checkImageView;
  std::shared_ptr<ui::LayoutConstraint> storageLabelWidthLayout;
  std::shared_ptr<ui::LayoutConstraint> checkImageViewWidthLayout;

  void layoutSubviews() override;
};
