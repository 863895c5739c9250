/*
 * Shows a content view next to an anchor point inside a container view. showAtPoint sizes this
 * transparent view to the container's bounds, places the content by the arrow direction and adds
 * both views. dismiss removes the popover and tells the delegate. The shown_ flag links the calls:
 * noteShown is sent only when a hidden popover becomes shown, dismiss does nothing unless shown,
 * and describe prints nothing while hidden.
 */
#include "platform/ui/PopoverView.h"

#include "platform/base/AppContext.h"
#include "platform/ui/Application.h"
#include "platform/ui/Describe.h"

namespace ui {

PopoverView::PopoverView() : View() { opaque = false; }

void PopoverView::showAtPoint(Point point, PopoverArrowDirection direction, std::shared_ptr<View> content,
                              View* inView) {
  if (!content || !inView) return;
  // A different earlier content is removed first; showing the same content again keeps it in
  // place.
  if (content_ && content_ != content) content_->removeFromSuperview();
  content_ = std::move(content);
  anchor_ = point;
  direction_ = direction;
  setFrame(inView->bounds());
  Rect f = content_->frame();
  const double arrow = 10;
  // Up and Any use this placement, below the point and centred on it: a 100-wide content at point
  // (160, 200) gets origin (110, 210).
  Point origin{point.x - f.width() / 2, point.y + arrow};
  switch (direction) {
    case PopoverArrowDirection::Down: origin = {point.x - f.width() / 2, point.y - arrow - f.height()}; break;
    case PopoverArrowDirection::Left: origin = {point.x + arrow, point.y - f.height() / 2}; break;
    case PopoverArrowDirection::Right: origin = {point.x - arrow - f.width(), point.y - f.height() / 2}; break;
    default: break;
  }
  content_->setFrame({origin, f.size});
  addSubview(content_);
  inView->addSubview(sharedView());
  const bool wasShown = shown_;
  shown_ = true;
  // Read once it is laid out: what it holds, as the screen shows it.
  if (!wasShown && window() && base::AppContext::currentIfAny()) Application::shared().noteShown("popover", sharedView());
}

void PopoverView::dismiss(bool) {
  if (!shown_) return;
  // Keeps this view referenced until the function returns, across its removal from the superview
  // and the delegate call.
  auto keep = sharedView();
  shown_ = false;
  removeFromSuperview();
  if (auto* d = delegate.get()) d->popoverViewDidDismiss(*this);
}

void PopoverView::touchesEnded(const Touches&, const Event& event) {
  // Only touches on the backdrop arrive here (content views handle theirs).
  if (dismissesOnOutsideTap) dismiss(true);
}

void PopoverView::describe(DescribeContext& context) const {
  if (!shown_) return;
  context.line("popover:");
  context.indent();
  if (content_) content_->describe(context);
  context.outdent();
}

}  // namespace ui
