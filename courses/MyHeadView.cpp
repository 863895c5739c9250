/*
 * Builds the section header in code: a small theme-coloured mark, the title label, and the more
 * button pinned to the right edge. setLabelText stores the section-derived tag on the button, and
 * the button's action subtracts kTagBase again before telling the delegate.
 */
#include "courses/MyHeadView.h"

#include "courses/CourseTheme.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

// An empty frame falls back to the main screen's width and 25 points of height, so the layout
// below always has a width to measure from.
MyHeadView::MyHeadView(ui::Rect frame)
    : ui::CollectionReusableView(frame.isEmpty() ? ui::Rect{0, 0, ui::Screen::main().size().width, 25} : frame) {
  // The nib's layout: a mark, the title, and "更多" at the right.
  const double w = bounds().width();
  auto mark = std::make_shared<ui::View>(ui::Rect{10, 5, 3, 15});
  mark->setBackgroundColor(courses::kThemeColor);
  addSubview(mark);
  titleLabel = std::make_shared<ui::Label>(ui::Rect{18, 2, w - 90, 21});
  titleLabel->name = "titleLabel";
  titleLabel->font = ui::Font::system(15);
  addSubview(titleLabel);
  moreButton = std::make_shared<ui::Button>(ui::Rect{w - 60, 0, 50, 25});
  moreButton->name = "moreButton";
  moreButton->setTitle("更多");
  moreButton->setTitleColor(ui::Color::grayColor());
  moreButton->addTarget(ui::TouchUpInside, [this](ui::Control&) { buttonClick(); });
  addSubview(moreButton);
}

void MyHeadView::setLabelText(const std::string& text, int64_t row, bool) {
  titleLabel->setText(text);
  moreButton->tag = row;
}

void MyHeadView::buttonClick() {
  // The tag was set to section + kTagBase, so a header given row 103 reports section 3. Without a
  // delegate the tap does nothing.
  if (delegate) delegate->buttonClickWith(moreButton->tag - kTagBase);
}
