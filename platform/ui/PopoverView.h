#pragma once
// A popover: a content view shown in a container view next to an anchor
// point, its arrow pointing at the point: with the arrow pointing Up the
// content opens below the point, Down above it, and so on. It covers the
// container with a transparent backdrop; a tap outside the content dismisses
// it and tells the delegate.
//
//   auto popover = std::make_shared<ui::PopoverView>();
//   popover->showAtPoint({160, 200}, ui::PopoverArrowDirection::Up, list, container);
//   popover->dismiss();

#include <memory>

#include "platform/ui/View.h"
#include "platform/ui/Weak.h"

namespace ui {

class PopoverView;

enum class PopoverArrowDirection { Up, Down, Left, Right, Any };

class PopoverViewDelegate : public Delegate {
 public:
  virtual void popoverViewDidDismiss(PopoverView& popover) {}
};

class PopoverView : public View {
 public:
  PopoverView();

  Weak<PopoverViewDelegate> delegate;
  // Whether a tap outside the content dismisses it.
  bool dismissesOnOutsideTap = true;

  // `Up`: the arrow on top of the content, which opens below the point.
  void showAtPoint(Point point, PopoverArrowDirection direction, std::shared_ptr<View> content, View* inView);
  void dismiss(bool animated = true);
  bool isShown() const { return shown_; }

  std::shared_ptr<View> contentView() const { return content_; }
  Point anchorPoint() const { return anchor_; }
  PopoverArrowDirection arrowDirection() const { return direction_; }
  View* containerView() const { return superview(); }

  void touchesEnded(const Touches& touches, const Event& event) override;
  void describe(DescribeContext& context) const override;

 private:
  std::shared_ptr<View> content_;
  Point anchor_;
  PopoverArrowDirection direction_ = PopoverArrowDirection::Up;
  bool shown_ = false;
};

}  // namespace ui
