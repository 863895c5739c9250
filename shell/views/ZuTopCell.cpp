/*
 * Builds the tab-strip cell in code when its nib loads, then lays out the title and the separator
 * by hand. The separator's two constraints carry its insets: the strip writes their constants, and
 * layoutSubviews reads them back on each pass.
 */
#include "shell/views/ZuTopCell.h"

#include <algorithm>

#include "platform/ui/Color.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Nib.h"

ZuTopCell::ZuTopCell(ui::Rect frame) : ui::CollectionViewCell(frame) {}

void ZuTopCell::registerNib() {
  if (ui::Nib::exists(kNibName)) return;
  ui::Nib::registerNib(kNibName, [](ui::Responder*) {
    // Built at 80 x 40, so the 1 x 24 line at y 8 matches the two 8-point constants.
    auto cell = std::make_shared<ZuTopCell>(ui::Rect{0, 0, 80, 40});
    auto title = std::make_shared<ui::Label>(cell->contentView().bounds());
    title->name = "titleLabel";
    title->font = ui::Font::system(kTitleFontSize);
    title->textAlignment = ui::TextAlignment::Center;
    cell->contentView().addSubview(title);
    auto line = std::make_shared<ui::View>(ui::Rect{0, 8, kSeparatorWidth, 24});
    line->name = "lineView";
    line->setBackgroundColor(ui::Color::rgb(200, 200, 200));
    cell->contentView().addSubview(line);
    auto top = ui::LayoutConstraint::make(line, ui::LayoutAttribute::Top, ui::LayoutRelation::Equal,
                                          cell->contentViewPtr(), ui::LayoutAttribute::Top, 1, 8);
    top->identifier = "lineViewTopLayout";
    // Reads as content bottom = line bottom + 8, so a positive constant insets the line from the
    // bottom just as the top one does from the top.
    auto bottom = ui::LayoutConstraint::make(cell->contentViewPtr(), ui::LayoutAttribute::Bottom,
                                             ui::LayoutRelation::Equal, line, ui::LayoutAttribute::Bottom, 1, 8);
    bottom->identifier = "lineViewBottomLayout";
    cell->contentView().addConstraint(top);
    cell->contentView().addConstraint(bottom);
    cell->titleLabel = title;
    cell->lineView = line;
    cell->lineViewTopLayout = top;
    cell->lineViewBottomLayout = bottom;
    return ui::Nib::Objects{cell};
  });
}

void ZuTopCell::layoutSubviews() {
  ui::CollectionViewCell::layoutSubviews();
  const ui::Rect box = contentView().bounds();
  if (titleLabel) titleLabel->setFrame(box);
  if (lineView) {
    const double top = lineViewTopLayout ? lineViewTopLayout->constant : 0;
    const double bottom = lineViewBottomLayout ? lineViewBottomLayout->constant : 0;
    // Example: a height of 40 with both constants at 8 puts the line at y 8, 24 high. Constants
    // adding up past the height clamp its height to 0.
    lineView->setFrame({0, top, kSeparatorWidth, std::max(0.0, box.height() - top - bottom)});
  }
}
