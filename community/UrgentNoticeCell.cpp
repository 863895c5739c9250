/*
 * Builds the number and title labels in code. On each layout pass they are placed from the current
 * bounds: the number sits at its text width, capped at 100, and the title fills the rest of the
 * width.
 */
#include "community/UrgentNoticeCell.h"

#include <algorithm>

#include "platform/ui/Label.h"
#include "platform/ui/TextMetrics.h"

UrgentNoticeCell::UrgentNoticeCell() : ui::TableViewCell(ui::TableViewCellStyle::Default, "UrgentNoticeCell") {
  numberLabel = std::make_shared<ui::Label>();
  numberLabel->name = "numberLabel";
  numberLabel->font = ui::Font::system(kFontSize);
  contentView().addSubview(numberLabel);
  titleLabel = std::make_shared<ui::Label>();
  titleLabel->name = "titleLabel";
  titleLabel->font = ui::Font::system(kFontSize);
  titleLabel->numberOfLines = 0;
  contentView().addSubview(titleLabel);
}

void UrgentNoticeCell::layoutSubviews() {
  ui::TableViewCell::layoutSubviews();
  const ui::Rect bounds = contentView().bounds();
  const double numberWidth = std::min(100.0, ui::TextMetrics::width(numberLabel->text(), numberLabel->font));
  const double line = ui::TextMetrics::lineHeight(kFontSize);
  numberLabel->setFrame({5, 8, numberWidth, line});
  const double left = 5 + numberWidth + 5;
  // Keeps 5-point margins and 8 points above and below. For example, a bounds width of 320 with a
  // number width of 20 gives left = 30 and a title width of 285. The title is never shorter than
  // one line or narrower than 0.
  titleLabel->setFrame({left, 8, std::max(0.0, bounds.width() - left - 5), std::max(line, bounds.height() - 16)});
}
