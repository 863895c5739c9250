/*
 * Builds the chapter list's lesson cell, which adds a thread line and a circle behind the lesson
 * row views, and lays them out.
 */
#include "courses/ChapterCell.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

ChapterCell::ChapterCell() : LessonRowCell(kIdentifier, 6) {
  lineView = std::make_shared<ui::ImageView>();
  lineView->name = "lineView";
  circleView = std::make_shared<ui::ImageView>();
  circleView->name = "circleView";
  // Both views go in at index 0, so the line, inserted last, ends up below the circle.
  contentView().insertSubview(circleView, 0);
  contentView().insertSubview(lineView, 0);
  numLabel->tag = kNumberTag;
  titleLabel->tag = kTitleTag;
}

void ChapterCell::layoutSubviews() {
  ui::TableViewCell::layoutSubviews();
  lineView->setFrame({17, 0, 1, bounds().height()});
  circleView->setFrame({13, 14, 9, 9});
  // The 9-point circle spans x 13 to 22 and so centres on the 1-point line at x 17. The row is
  // laid out from x 28, with 45 passed only when the storage label shows text, else 0.
  layoutLessonRow(28, storageLabel->isHidden() || storageLabel->text().empty() ? 0 : 45);
}
