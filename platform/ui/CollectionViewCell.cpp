/*
 * Builds a cell's content view so that it fills the bounds and resizes with them, and keeps the
 * content and both background views at the bounds on layout. A tap walks up the superviews to the
 * enclosing CollectionView and selects the cell's index path there. The description is the
 * content's own description, flattened to one line.
 */
#include "platform/ui/CollectionViewCell.h"

#include "platform/ui/CollectionView.h"
#include "platform/ui/Describe.h"

namespace ui {

CollectionViewCell::CollectionViewCell(Rect frame) : CollectionReusableView(frame) {
  content_ = std::make_shared<View>(bounds());
  content_->autoresizingMask = AutoresizingFlexibleWidth | AutoresizingFlexibleHeight;
  addSubview(content_);
}

CollectionView* CollectionViewCell::collectionView() const {
  // Stops at the first ancestor that is a CollectionView and returns nullptr if there is none.
  for (View* v = superview(); v; v = v->superview()) {
    if (auto* c = dynamic_cast<CollectionView*>(v)) return c;
  }
  return nullptr;
}

void CollectionViewCell::layoutSubviews() {
  content_->setFrame(bounds());
  if (backgroundView) backgroundView->setFrame(bounds());
  if (selectedBackgroundView) selectedBackgroundView->setFrame(bounds());
}

void CollectionViewCell::touchesEnded(const Touches& touches, const Event&) {
  // Only a tap selects (see TableViewCell::touchesEnded).
  if (touches.empty() || !touches.front()->isTap()) return;
  if (CollectionView* cv = collectionView()) {
    // A cell the collection view cannot map to an index path selects nothing.
    if (auto ip = cv->indexPathForCell(this)) cv->userSelectItem(*ip);
  }
}

std::string CollectionViewCell::summary() const {
  DescribeContext inner;
  content_->describe(inner);
  std::string s;
  // Each content line loses its leading spaces and is joined with " | ", so "Title" and "  Sub"
  // become "Title | Sub".
  for (const auto& l : inner.lines()) {
    size_t start = l.find_first_not_of(' ');
    s += (s.empty() ? "" : " | ") + (start == std::string::npos ? l : l.substr(start));
  }
  return s;
}

void CollectionViewCell::describe(DescribeContext& context) const { context.line(summary()); }

}  // namespace ui
