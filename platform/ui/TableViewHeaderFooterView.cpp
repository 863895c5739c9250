/*
 * Provides a section header or footer view. Like a cell, it owns a content view that follows its
 * bounds, and it makes a bold 14-point text label on first request, inset 15 points on each side.
 */
#include "platform/ui/TableViewHeaderFooterView.h"

#include "platform/ui/Describe.h"
#include "platform/ui/Label.h"

namespace ui {

TableViewHeaderFooterView::TableViewHeaderFooterView(std::string reuseIdentifier)
    : View(Rect{0, 0, 320, 22}), reuseIdentifier_(std::move(reuseIdentifier)) {
  content_ = std::make_shared<View>(bounds());
  content_->autoresizingMask = AutoresizingFlexibleWidth | AutoresizingFlexibleHeight;
  addSubview(content_);
}

Label* TableViewHeaderFooterView::textLabel() {
  if (!textLabel_) {
    textLabel_ = std::make_shared<Label>();
    textLabel_->font = Font::boldSystem(14);
    content_->addSubview(textLabel_);
  }
  return textLabel_.get();
}

void TableViewHeaderFooterView::layoutSubviews() {
  content_->setFrame(bounds());
  if (textLabel_) textLabel_->setFrame({15, 0, std::max(0.0, bounds().width() - 30), bounds().height()});
}

void TableViewHeaderFooterView::describe(DescribeContext& context) const {
  // When the text label is the content's only subview, the section is described by its title
  // alone. Otherwise the content's lines are joined, and nothing is written if there are none.
  if (textLabel_ && content_->subviews().size() == 1) {
    context.line("section " + DescribeContext::quote(textLabel_->text()));
    return;
  }
  DescribeContext inner;
  content_->describe(inner);
  std::string s;
  for (const auto& l : inner.lines()) s += (s.empty() ? "" : " | ") + l;
  if (!s.empty()) context.line("section: " + s);
}

}  // namespace ui
