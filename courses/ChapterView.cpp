/*
 * Builds and lays out a chapter header: a blue 15-point number and a wrapping 16-point title on a
 * light grey strip, with the title placed after the number's measured width.
 */
#include "courses/ChapterView.h"

#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextMetrics.h"
#include "study/download/LessonRowCell.h"

ChapterView::ChapterView(ui::Rect frame) : ui::View(frame) {
  // A zero or negative width falls back to the screen width and 42 high. This runs before the
  // width constraint below reads bounds().
  if (frame.size.width <= 0) setFrame({0, 0, ui::Screen::main().size().width, 42});
  setBackgroundColor(ui::Color::white(0.96));
  numLabel = std::make_shared<ui::Label>();
  numLabel->name = "numLabel";
  numLabel->font = ui::Font::system(15);
  numLabel->textColor = ui::Color::rgb(0, 113, 220);
  addSubview(numLabel);
  titleLabel = std::make_shared<ui::Label>();
  titleLabel->name = "titleLabel";
  titleLabel->font = ui::Font::system(16);
  titleLabel->numberOfLines = 0;
  addSubview(titleLabel);
  titleLabelLeftLayout = LessonRowCell::constraint("titleLabelLeftLayout", 13);
  titleLabelWidthLayout = LessonRowCell::constraint("titleLabelWidthLayout", bounds().width() - 60);
}

void ChapterView::layoutSubviews() {
  ui::View::layoutSubviews();
  // Example: a number 15 wide puts the title at 10 + 15 + 13 = 38, which leaves 320 - 38 - 23 =
  // 259 for it on a 320 view. An empty number adds no gap, and the height keeps 11 points above
  // and below the title.
  titleLabelLeftLayout->constant = numLabel->text().empty() ? 0 : 13;
  const double numberWidth = ui::TextMetrics::width(numLabel->text(), numLabel->font);
  numLabel->setFrame({10, 11, numberWidth, 20});
  const double titleX = 10 + numberWidth + titleLabelLeftLayout->constant;
  titleLabel->setFrame({titleX, 11, std::max(0.0, bounds().width() - titleX - 23), bounds().height() - 22});
}
