#pragma once
// A lesson row of the chapter list (nib "ChapterCell", reused as
// "SectionCell"): the lesson row's views (LessonRowCell) over a line and a
// circle that draw the chapter's thread. The number carries the view tag 4
// and the title the tag 8, by which the list colours the current lesson.
// The button sits 6 points lower when the status line is empty.

#include <memory>

#include "study/download/LessonRowCell.h"

namespace ui {
class ImageView;
}

class ChapterCell : public LessonRowCell {
 public:
  static constexpr const char* kNibName = "ChapterCell";
  static constexpr const char* kIdentifier = "SectionCell";
  static constexpr int64_t kNumberTag = 4;
  static constexpr int64_t kTitleTag = 8;

  ChapterCell();

  std::shared_ptr<ui::ImageView> lineView;
  std::shared_ptr<ui::ImageView> circleView;

  void layoutSubviews() override;
};
