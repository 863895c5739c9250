/*
 * Draws one discussion thread as a table cell built in code behind a registered nib name.
 * registerNib's factory creates the labels, the fold button and four named constraints. Their
 * constants hold the text height and button gaps that setThread writes from the thread's contentH
 * and isShow, and that layoutSubviews reads to set frames by hand. The fold button forwards its
 * tap with the event to the delegate. summary cuts a folded thread's quoted text to its shown
 * lines.
 */
#include "community/ForumViewCell.h"

#include <algorithm>
#include <cmath>

#include "core/model/Thread.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Describe.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Nib.h"
#include "platform/ui/TextMetrics.h"
#include "platform/ui/Unicode.h"

namespace {

constexpr double kMargin = 10;
constexpr double kTextWidth = 300;
constexpr double kInfoHeight = 16;
constexpr double kInfoFontSize = 12;
constexpr double kButtonWidth = 60;

std::shared_ptr<ui::Label> makeLabel(ui::View& parent, const char* name, double fontSize) {
  auto label = std::make_shared<ui::Label>();
  label->name = name;
  label->font = ui::Font::system(fontSize);
  parent.addSubview(label);
  return label;
}

std::shared_ptr<ui::LayoutConstraint> constraint(const std::shared_ptr<ui::View>& first, ui::LayoutAttribute attribute,
                                                 const std::shared_ptr<ui::View>& second,
                                                 ui::LayoutAttribute secondAttribute, double constant,
                                                 const char* name) {
  auto c = ui::LayoutConstraint::make(first, attribute, ui::LayoutRelation::Equal, second, secondAttribute, 1,
                                      constant);
  c->identifier = name;
  return c;
}

// The part of `text` that the first `lines` lines hold when it is wrapped at
// `width` (the measurement rule's wrapping at character boundaries).
std::string firstLines(const std::string& text, double fontSize, double width, int lines) {
  std::u32string shown;
  int line = 1;
  double used = 0;
  for (char32_t cp : ui::unicode::toUtf32(text)) {
    if (cp == U'\n') {
      if (++line > lines) break;
      used = 0;
      shown += cp;
      continue;
    }
    const double advance = ui::TextMetrics::advance(cp, fontSize);
    // Checking `used > 0` puts at least one character on each line, even one wider than the width.
    if (used > 0 && used + advance > width) {
      if (++line > lines) break;
      used = 0;
    }
    used += advance;
    shown += cp;
  }
  return ui::unicode::fromUtf32(shown);
}

}  // namespace

ForumViewCell::ForumViewCell() : ui::TableViewCell(ui::TableViewCellStyle::Default, kReuseIdentifier) {}

void ForumViewCell::registerNib() {
  // A second call leaves the first registration in place.
  if (ui::Nib::exists(kNibName)) return;
  ui::Nib::registerNib(kNibName, [](ui::Responder*) {
    auto cell = std::make_shared<ForumViewCell>();
    // The 320 by 120 frame is a starting size; the table sets the real row height.
    cell->setFrame({0, 0, 320, 120});
    cell->selectionStyle = ui::TableViewCellSelectionStyle::None;
    ui::View& content = cell->contentView();
    cell->moveView = std::make_shared<ui::View>(content.bounds());
    cell->moveView->name = "moveView";
    // The background view takes no touches, so taps reach the row and the button.
    cell->moveView->userInteractionEnabled = false;
    content.addSubview(cell->moveView);
    cell->titleLabel = makeLabel(content, "titleLabel", kTitleFontSize);
    cell->titleLabel->numberOfLines = 0;
    cell->nameLabel = makeLabel(content, "nameLabel", kInfoFontSize);
    cell->timeLabel = makeLabel(content, "timeLabel", kInfoFontSize);
    cell->browseLabel = makeLabel(content, "browseLabel", kInfoFontSize);
    cell->replyLabel = makeLabel(content, "replyLabel", kInfoFontSize);
    for (const auto& info : {cell->nameLabel, cell->timeLabel, cell->browseLabel, cell->replyLabel})
      info->textColor = ui::Color::grayColor();
    cell->contentLabel = makeLabel(content, "contentLabel", kContentFontSize);
    cell->contentLabel->numberOfLines = 0;
    cell->contentLabel->lineBreakMode = ui::LineBreakMode::CharWrap;
    cell->contentButton = std::make_shared<ui::Button>(ui::Rect{0, 0, kButtonWidth, kButtonHeight});
    cell->contentButton->name = "contentButton";
    // The closure holds the cell weakly, so the button the cell owns does not keep the cell alive.
    std::weak_ptr<ForumViewCell> weak = cell;
    cell->contentButton->addTargetWithEvent(ui::TouchUpInside, [weak](ui::Control& sender, const ui::Event* event) {
      if (auto self = weak.lock()) self->contentButtonClicked(sender, event);
    });
    content.addSubview(cell->contentButton);

    // The constraints' constants are what setThread changes and layoutSubviews reads for the
    // frames.
    const auto contentPtr = cell->contentViewPtr();
    cell->contentLabelHeightLayout = constraint(cell->contentLabel, ui::LayoutAttribute::Height, nullptr,
                                                ui::LayoutAttribute::NotAnAttribute, 0, "contentLabelHeightLayout");
    cell->contentButtonHeightLayout = constraint(cell->contentButton, ui::LayoutAttribute::Height, nullptr,
                                                 ui::LayoutAttribute::NotAnAttribute, 0, "contentButtonHeightLayout");
    cell->contentButtonTopLayout = constraint(cell->contentButton, ui::LayoutAttribute::Top, cell->contentLabel,
                                              ui::LayoutAttribute::Bottom, 5, "contentButtonTopLayout");
    cell->contentButtonBottomLayout = constraint(contentPtr, ui::LayoutAttribute::Bottom, cell->contentButton,
                                                 ui::LayoutAttribute::Bottom, 10, "contentButtonBottomLayout");
    for (const auto& c : {cell->contentLabelHeightLayout, cell->contentButtonHeightLayout, cell->contentButtonTopLayout,
                          cell->contentButtonBottomLayout})
      content.addConstraint(c);
    return ui::Nib::Objects{cell};
  });
}

void ForumViewCell::setThread(const std::shared_ptr<Thread>& shown) {
  thread = shown;
  if (!thread) return;
  titleLabel->setText(thread->topic);
  // The date alone: what the server sends before the time.
  const size_t space = thread->postTime.find(' ');
  // The text before the first space, or the whole string when there is none.
  timeLabel->setText(space == std::string::npos ? thread->postTime : thread->postTime.substr(0, space));
  nameLabel->setText(thread->realname);
  browseLabel->setText("浏览 " + thread->browseCount);
  replyLabel->setText("回复 " + thread->replyCount);
  contentLabel->setText(thread->content);
  // Two points are added to the height the controller measured.
  contentLabelHeightLayout->constant = thread->contentH + 2;
  // A contentH of 0 (blank text) also closes both gaps around the button.
  const bool hasText = thread->contentH != 0;
  contentButtonTopLayout->constant = hasText ? 5 : 0;
  contentButtonBottomLayout->constant = hasText ? 10 : 0;
  if (thread->isShow) {
    contentButton->setHidden(false);
    contentButtonHeightLayout->constant = kButtonHeight;
    contentButton->setImage(ui::Image::named(thread->isOpen ? kCloseImage : kOpenImage));
    // The tag tells the controller which way the next tap flips the fold.
    contentButton->tag = thread->isOpen ? kUnfoldedTag : kFoldedTag;
  } else {
    contentButton->setHidden(true);
    contentButtonHeightLayout->constant = 0;
  }
  // Layout is redone with the new constants.
  setNeedsLayout();
}

void ForumViewCell::contentButtonClicked(ui::Control& sender, const ui::Event* event) {
  if (auto* d = delegate.get()) d->buttonClicked(sender, event);
}

// Example: a 20-point title puts the info row at 10+20+8 = 38 and the text at 38+16+8 = 62. A
// 74-point text area then puts the button at 62+74+5 = 141.
void ForumViewCell::layoutSubviews() {
  ui::TableViewCell::layoutSubviews();
  const ui::Rect bounds = contentView().bounds();
  if (moveView) moveView->setFrame(bounds);
  const double titleHeight =
      ui::TextMetrics::boundingSize(titleLabel->text(), titleLabel->font, kTextWidth).height;
  titleLabel->setFrame({kMargin, kMargin, kTextWidth, titleHeight});
  const double infoTop = kMargin + titleHeight + 8;
  nameLabel->setFrame({kMargin, infoTop, 80, kInfoHeight});
  timeLabel->setFrame({95, infoTop, 85, kInfoHeight});
  browseLabel->setFrame({185, infoTop, 60, kInfoHeight});
  replyLabel->setFrame({250, infoTop, 60, kInfoHeight});
  const double contentTop = infoTop + kInfoHeight + 8;
  // Negative constants are treated as zero height.
  const double contentHeight = std::max(0.0, contentLabelHeightLayout->constant);
  contentLabel->setFrame({kMargin, contentTop, kTextWidth, contentHeight});
  const double buttonTop = contentTop + contentHeight + contentButtonTopLayout->constant;
  // The button is centred: in a 320-point row it starts at x 130.
  contentButton->setFrame({(bounds.width() - kButtonWidth) / 2, buttonTop, kButtonWidth,
                           std::max(0.0, contentButtonHeightLayout->constant)});
}

std::string ForumViewCell::summary() const {
  std::string line = ui::TableViewCell::summary();
  // Only a folded thread with the fold button has its text shortened; any other cell keeps the
  // base summary.
  if (!thread || !thread->isShow || thread->isOpen || !contentLabel) return line;
  const std::string whole = ui::DescribeContext::quote(contentLabel->text());
  const size_t at = line.find(whole);
  if (at == std::string::npos) return line;
  // The shown line count is contentH over the line height, rounded down and at least 1: 72 over an
  // 18-point line gives 4.
  const int lines = static_cast<int>(std::floor(thread->contentH / ui::TextMetrics::lineHeight(kContentFontSize)));
  const std::string shown = firstLines(contentLabel->text(), kContentFontSize, kTextWidth, std::max(1, lines));
  return line.replace(at, whole.size(), ui::DescribeContext::quote(shown + "…"));
}
