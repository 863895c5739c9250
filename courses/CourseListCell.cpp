/*
 * Builds a subject row in code with fixed frames: a picture on the left, a wrapping title, two
 * number lines and a right arrow. registerNib registers a factory that makes these cells under
 * kIdentifier. layoutSubviews resizes the title to fit its current text.
 */
#include "courses/CourseListCell.h"

#include <algorithm>

#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Nib.h"
#include "platform/ui/TextMetrics.h"

CourseListCell::CourseListCell() : ui::TableViewCell(ui::TableViewCellStyle::Default, kIdentifier) {
  ui::View& content = contentView();
  subjectImageView = std::make_shared<ui::ImageView>(ui::Rect{10, 10, 90, 70});
  subjectImageView->name = "subjectImageView";
  content.addSubview(subjectImageView);
  titleLabel = std::make_shared<ui::Label>(ui::Rect{110, 8, 180, 20});
  titleLabel->name = "titleLabel";
  titleLabel->font = ui::Font::system(16);
  titleLabel->numberOfLines = 0;
  content.addSubview(titleLabel);
  countLabel = std::make_shared<ui::Label>(ui::Rect{110, 48, 180, 16});
  countLabel->name = "countLabel";
  countLabel->font = ui::Font::system(13);
  content.addSubview(countLabel);
  durationLabel = std::make_shared<ui::Label>(ui::Rect{110, 66, 180, 16});
  durationLabel->name = "durationLabel";
  durationLabel->font = ui::Font::system(13);
  content.addSubview(durationLabel);
  nextStep = std::make_shared<ui::ImageView>(ui::Image::named("arrow_right"));
  nextStep->name = "nextStep";
  // Centres the 14-point arrow in the 90-point row: (90 − 14) / 2 = 38.
  nextStep->setFrame({300, (kHeight - 14) / 2, 8, 14});
  content.addSubview(nextStep);
}

void CourseListCell::registerNib() {
  // Registers only once, so repeated calls keep the first factory.
  if (!ui::Nib::exists(kIdentifier))
    ui::Nib::registerNib(kIdentifier, [](ui::Responder*) { return ui::Nib::Objects{std::make_shared<CourseListCell>()}; });
}

void CourseListCell::layoutSubviews() {
  ui::TableViewCell::layoutSubviews();
  const ui::Rect f = titleLabel->frame();
  // The height is the title's wrapped height at its width, capped at kTitleLimit. Three 20-point
  // lines keep 60, and anything taller is cut to 70.
  const double height =
      std::min(kTitleLimit, ui::TextMetrics::boundingSize(titleLabel->text(), titleLabel->font, f.width(), 1000).height);
  titleLabel->setFrame({f.x(), f.y(), f.width(), height});
}
