/*
 * Lays out a lesson row of the chapter panel: a clear cell holding a 14-point number label and a
 * title label that wraps.
 */
#include "study/player/ChapterListCell.h"

#include <algorithm>

#include "platform/ui/Font.h"
#include "platform/ui/Label.h"

ChapterListCell::ChapterListCell() : ui::TableViewCell(ui::TableViewCellStyle::Default, kIdentifier) {
  setBackgroundColor(ui::Color::clearColor());
  numLabel = std::make_shared<ui::Label>();
  numLabel->name = "numLabel";
  numLabel->font = ui::Font::system(14);
  contentView().addSubview(numLabel);
  titleLabel = std::make_shared<ui::Label>();
  titleLabel->name = "titleLabel";
  titleLabel->font = ui::Font::system(14);
  titleLabel->numberOfLines = 0;
  contentView().addSubview(titleLabel);
}

void ChapterListCell::layoutSubviews() {
  ui::TableViewCell::layoutSubviews();
  // The number sits at x 10, 30 wide. The title runs from x 45 to 10 short of the right edge, so a
  // 300-wide cell gives 245; the width never drops below zero.
  const double w = contentView().bounds().width(), h = contentView().bounds().height();
  numLabel->setFrame({10, 0, 30, h});
  titleLabel->setFrame({45, 0, std::max(0.0, w - 55), h});
}
