/*
 * Builds the quality-chooser row in code, a 16-point title and a tick image, and lays both out by
 * hand on each layout pass.
 */
#include "shell/DemoCell.h"

#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

DemoCell::DemoCell() : ui::TableViewCell(ui::TableViewCellStyle::Default, "DemoCell") {
  titleLabel = std::make_shared<ui::Label>();
  titleLabel->name = "titleLabel";
  titleLabel->font = ui::Font::system(16);
  contentView().addSubview(titleLabel);
  signImageView = std::make_shared<ui::ImageView>();
  signImageView->name = "signImageView";
  contentView().addSubview(signImageView);
}

void DemoCell::setTicked(bool ticked) { signImageView->setImage(ticked ? ui::Image::named("button_tick") : nullptr); }

void DemoCell::layoutSubviews() {
  ui::TableViewCell::layoutSubviews();
  const ui::Rect bounds = contentView().bounds();
  titleLabel->setFrame({15, 0, bounds.width() - 60, bounds.height()});
  // The 20-point tick sits 15 points from the right edge, centred vertically: a 44-high row puts
  // it at y 12.
  signImageView->setFrame({bounds.width() - 35, (bounds.height() - 20) / 2, 20, 20});
}
