/*
 * Builds and lays out one table row. The cell owns a content view and makes its text, detail and
 * image views inside it on first request, then places them by cell style on each layout pass.
 * fittingHeight sets a width, forces that layout and walks the content tree for the lowest visible
 * bottom edge, so it depends on layoutSubviews having placed the labels. A tap that ends on the
 * cell finds the enclosing TableView and hands the row to userSelectRow. describe flattens the
 * content's description into one line.
 */
#include "platform/ui/TableViewCell.h"

#include <algorithm>

#include "platform/ui/Describe.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextMetrics.h"

namespace ui {

// The 320 by 44 frame is only a starting size: the content view follows the cell through its
// autoresizing mask until layoutSubviews sets its frame directly.
TableViewCell::TableViewCell(TableViewCellStyle style, std::string reuseIdentifier)
    : View(Rect{0, 0, 320, 44}), style_(style), reuseIdentifier_(std::move(reuseIdentifier)) {
  content_ = std::make_shared<View>(Rect{0, 0, 320, 44});
  content_->autoresizingMask = AutoresizingFlexibleWidth | AutoresizingFlexibleHeight;
  content_->opaque = false;
  addSubview(content_);
  setBackgroundColor(Color::whiteColor());
}

Label* TableViewCell::textLabel() {
  if (!textLabel_) {
    textLabel_ = std::make_shared<Label>();
    textLabel_->font = Font::system(18);
    content_->addSubview(textLabel_);
    setNeedsLayout();
  }
  return textLabel_.get();
}

Label* TableViewCell::detailTextLabel() {
  // Default style never gets a detail label, so callers must allow for nullptr; Subtitle gets a
  // 12-point label and the other styles a 17-point one.
  if (style_ == TableViewCellStyle::Default) return nullptr;
  if (!detailLabel_) {
    detailLabel_ = std::make_shared<Label>();
    detailLabel_->font = Font::system(style_ == TableViewCellStyle::Subtitle ? 12 : 17);
    detailLabel_->textColor = Color::grayColor();
    if (style_ == TableViewCellStyle::Value1) detailLabel_->textAlignment = TextAlignment::Right;
    content_->addSubview(detailLabel_);
    setNeedsLayout();
  }
  return detailLabel_.get();
}

ImageView* TableViewCell::imageView() {
  if (!imageView_) {
    imageView_ = std::make_shared<ImageView>();
    // Index 0 puts the image beneath any labels already in the content view.
    content_->insertSubview(imageView_, 0);
    setNeedsLayout();
  }
  return imageView_.get();
}

void TableViewCell::setSelected(bool selected, bool) { selected_ = selected; }

void TableViewCell::setHighlighted(bool highlighted, bool) { highlighted_ = highlighted; }

TableView* TableViewCell::tableView() const {
  // Walking every ancestor, not just the parent, finds the table however deeply the cell is
  // nested.
  for (View* v = superview(); v; v = v->superview()) {
    if (auto* t = dynamic_cast<TableView*>(v)) return t;
  }
  return nullptr;
}

void TableViewCell::layoutSubviews() {
  const bool hasAccessory = accessoryView || accessoryType != TableViewCellAccessoryType::None;
  Rect b = bounds();
  // For example, a 320-wide cell with a checkmark gets a 285-wide content view; the max keeps a
  // very narrow cell from going negative.
  double contentWidth = std::max(0.0, b.width() - (hasAccessory ? 35 : 0));
  content_->setFrame({0, 0, contentWidth, b.height()});
  if (accessoryView) {
    Rect f = accessoryView->frame();
    // The accessory keeps its own size, sits 15 points from the right edge and is centred
    // vertically; it is added to the cell itself, not the content view.
    accessoryView->setFrame({b.width() - 15 - f.width(), (b.height() - f.height()) / 2, f.width(), f.height()});
    if (accessoryView->superview() != this) addSubview(accessoryView);
  }
  if (backgroundView) backgroundView->setFrame(b);
  if (selectedBackgroundView) selectedBackgroundView->setFrame(b);
  // For example, indentationLevel 2 with the default width of 10 starts at x = 35; a 40-wide image
  // then moves the text to 35 + 40 + 15 = 90.
  double x = 15 + static_cast<double>(indentationLevel) * indentationWidth;
  if (imageView_ && imageView_->image()) {
    Size s = imageView_->image()->size;
    imageView_->setFrame({x, (b.height() - s.height) / 2, s.width, s.height});
    x += s.width + 15;
  }
  // 15 points are kept free on the right: with a content width of 285 and x = 15, w = 255.
  double w = std::max(0.0, contentWidth - x - 15);
  if (style_ == TableViewCellStyle::Subtitle && detailLabel_) {
    double h1 = textLabel_ ? TextMetrics::lineHeight(textLabel_->font) : 0;
    double h2 = TextMetrics::lineHeight(detailLabel_->font);
    // The text and detail lines are centred as a pair; without a text label, the detail line is
    // centred on its own.
    double top = (b.height() - h1 - h2) / 2;
    if (textLabel_) textLabel_->setFrame({x, top, w, h1});
    detailLabel_->setFrame({x, top + h1, w, h2});
  } else if (style_ == TableViewCellStyle::Value1 && detailLabel_) {
    if (textLabel_) textLabel_->setFrame({x, 0, w / 2, b.height()});
    detailLabel_->setFrame({x + w / 2, 0, w / 2, b.height()});
  } else if (style_ == TableViewCellStyle::Value2 && detailLabel_) {
    // Value2 gives the text a fixed 70 points and starts the detail 76 points in, which leaves a
    // 6-point gap.
    if (textLabel_) textLabel_->setFrame({x, 0, 70, b.height()});
    detailLabel_->setFrame({x + 76, 0, std::max(0.0, w - 76), b.height()});
  } else if (textLabel_) {
    textLabel_->setFrame({x, 0, w, b.height()});
  }
}

double TableViewCell::fittingHeight(double width) {
  Rect f = frame();
  // Only the width changes for measuring, and a zero height is raised to 1.
  setFrame({f.x(), f.y(), width, std::max(f.height(), 1.0)});
  layoutIfNeeded();
  double bottom = 0;
  std::vector<View*> stack{content_.get()};
  while (!stack.empty()) {
    View* v = stack.back();
    stack.pop_back();
    for (auto& s : v->subviews()) {
      // A hidden view and everything beneath it are skipped.
      if (s->isHidden()) continue;
      Rect r = s->convertRectTo(s->bounds(), content_.get());
      // A multi-line label (numberOfLines other than 1) is measured at its laid-out width with
      // unbounded height, so wrapped text counts instead of its frame.
      if (auto* l = dynamic_cast<Label*>(s.get()); l && l->numberOfLines != 1) {
        r.size.height = l->sizeThatFits({r.width(), 0}).height;
      }
      bottom = std::max(bottom, r.maxY());
      stack.push_back(s.get());
    }
  }
  return bottom;
}

void TableViewCell::touchesEnded(const Touches& touches, const Event& event) {
  // Only a tap selects: a finger that dragged over the row (a scroll the
  // table could not make, a swipe nothing took) leaves the selection alone.
  if (touches.empty() || !touches.front()->isTap()) return;
  // Nothing happens for a cell with no TableView above it, or for one the table cannot map to an
  // index path.
  if (TableView* table = tableView()) {
    if (auto ip = table->indexPathForCell(this)) table->userSelectRow(*ip);
  }
}

std::string TableViewCell::summary() const {
  DescribeContext inner;
  content_->describe(inner);
  if (accessoryView) accessoryView->describe(inner);
  std::string s;
  for (const auto& l : inner.lines()) {
    // Leading spaces are stripped from each line, and the lines are joined with " | ".
    size_t start = l.find_first_not_of(' ');
    s += (s.empty() ? "" : " | ") + (start == std::string::npos ? l : l.substr(start));
  }
  return s;
}

void TableViewCell::describe(DescribeContext& context) const { context.line(summary()); }

}  // namespace ui
