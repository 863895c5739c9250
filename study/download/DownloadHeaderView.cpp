/*
 * Builds the download list's section header in code: a title label of any number of lines, inset
 * 11 points from the top and left, with a button that has no title stretched over the whole
 * header. setLabelText stores the section in the button's tag, and a tap reads that tag back and
 * hands it to the delegate, so the header keeps no other record of its section.
 */
#include "study/download/DownloadHeaderView.h"

#include "platform/ui/Button.h"
#include "platform/ui/Describe.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

DownloadHeaderView::DownloadHeaderView(ui::Rect frame) : ui::View(frame) {
  // With no width given, the header takes the screen's width and a height of 38.
  if (frame.size.width <= 0) setFrame({0, 0, ui::Screen::main().size().width, 38});
  setBackgroundColor(ui::Color::white(0.95));
  titleLabel = std::make_shared<ui::Label>();
  titleLabel->name = "titleLabel";
  titleLabel->font = ui::Font::system(16);
  titleLabel->numberOfLines = 0;
  addSubview(titleLabel);
  // The button lies over the label and shows no title of its own.
  titleButton = std::make_shared<ui::Button>();
  titleButton->name = "titleButton";
  titleButton->addTarget(ui::TouchUpInside, [this](ui::Control& sender) {
    if (auto* button = dynamic_cast<ui::Button*>(&sender)) buttonClickAction(*button);
  });
  addSubview(titleButton);
}

void DownloadHeaderView::setLabelText(const std::string& text, int64_t row) {
  titleLabel->setText(text);
  titleButton->tag = row;
}

void DownloadHeaderView::buttonClickAction(ui::Button& button) {
  if (auto* d = delegate.get()) d->titleButtonClickAction(button.tag);
}

void DownloadHeaderView::layoutSubviews() {
  ui::View::layoutSubviews();
  const ui::Rect box = bounds();
  titleLabel->setFrame({11, 11, box.size.width - 42, box.size.height - 22});
  titleButton->setFrame(box);
}

void DownloadHeaderView::describe(ui::DescribeContext& context) const {
  context.line("header @titleButton " + ui::DescribeContext::quote(titleLabel->text()));
}
