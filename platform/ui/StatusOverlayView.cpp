/*
 * Runs the status overlay's life. A new overlay starts hidden and sized to its parent's bounds;
 * show fits it to its superview, marks it showing, stamps shownAt_ and reports its line; hide
 * clears showing_, stamps hiddenAt_, may remove it from its parent, then tells the delegate. A
 * delayed hide is a task on the main run loop holding a weak pointer to the view. At most one such
 * task is pending, in hideTask_; show, hide and the destructor each cancel it.
 */
#include "platform/ui/StatusOverlayView.h"

#include <cmath>

#include "platform/base/AppContext.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Describe.h"

namespace ui {

StatusOverlayView::StatusOverlayView(View* parent) : View(parent ? parent->bounds() : Rect{}) {
  opaque = false;
  setHidden(true);
}

StatusOverlayView::~StatusOverlayView() { cancelPendingHide(); }

std::shared_ptr<StatusOverlayView> StatusOverlayView::showAddedTo(View* view, bool animated) {
  if (!view) return nullptr;
  // The returned pointer and the parent's subview list both own the overlay.
  auto hud = std::make_shared<StatusOverlayView>(view);
  view->addSubview(hud);
  hud->show(animated);
  return hud;
}

StatusOverlayView* StatusOverlayView::overlayIn(View* view) {
  if (!view) return nullptr;
  const auto& subs = view->subviews();
  // Searched from the end, so the overlay added last, the topmost, is found.
  for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
    if (auto* hud = dynamic_cast<StatusOverlayView*>(it->get())) return hud;
  }
  return nullptr;
}

bool StatusOverlayView::hideFrom(View* view, bool animated) {
  auto* hud = overlayIn(view);
  if (!hud) return false;
  // Forces removal, whatever the overlay's own flag says.
  hud->removeFromSuperViewOnHide = true;
  hud->hide(animated);
  return true;
}

void StatusOverlayView::show(bool) {
  cancelPendingHide();
  if (superview()) setFrame(superview()->bounds());
  setHidden(false);
  setAlpha(1);
  showing_ = true;
  // Without a main run loop the previous time stays, -1 if never shown.
  if (auto* loop = base::RunLoop::mainIfAny()) shownAt_ = loop->now();
  // What it says may be gone before anyone looks again (a text lasts 2 s).
  if (window() && base::AppContext::currentIfAny()) Application::shared().noteShown(line());
}

void StatusOverlayView::hide(bool) {
  cancelPendingHide();
  // Hiding a hidden overlay only drops a pending hide; the delegate hears nothing.
  if (!showing_) return;
  // Keeps the overlay alive through removeFromSuperview, which may drop another owner, until the
  // delegate has been told.
  auto keep = sharedView();
  showing_ = false;
  setHidden(true);
  if (auto* loop = base::RunLoop::mainIfAny()) hiddenAt_ = loop->now();
  if (removeFromSuperViewOnHide) removeFromSuperview();
  if (auto* d = delegate.get()) d->hudWasHidden(*this);
}

void StatusOverlayView::hide(bool animated, double afterDelay) {
  cancelPendingHide();
  // Weak, so a task that outlives the overlay does nothing.
  std::weak_ptr<View> weak = sharedView();
  hideTask_ = base::RunLoop::main().postAfter(afterDelay, [weak, animated] {
    if (auto v = weak.lock()) {
      auto* hud = static_cast<StatusOverlayView*>(v.get());
      // Cleared first: hide calls cancelPendingHide, which would otherwise cancel this running
      // task.
      hud->hideTask_ = 0;
      hud->hide(animated);
    }
  });
}

void StatusOverlayView::didMoveToWindow() {
  if (auto* d = delegate.get()) d->hudMovedToWindow(*this);
}

void StatusOverlayView::cancelPendingHide() {
  if (!hideTask_) return;
  if (auto* loop = base::RunLoop::mainIfAny()) loop->cancel(hideTask_);
  hideTask_ = 0;
}

void StatusOverlayView::describe(DescribeContext& context) const {
  if (showing_) context.line(line());
}

bool StatusOverlayView::isPassingLine(const std::string& line) {
  // Leading spaces are indentation of the description and are skipped.
  const size_t at = line.find_first_not_of(' ');
  if (at == std::string::npos) return false;
  for (const std::string kind : {"overlay text", "overlay spinner"}) {
    // The kind must end the line or be followed by a space: "overlay textual" is not a match.
    if (line.compare(at, kind.size(), kind) == 0 && (line.size() == at + kind.size() || line[at + kind.size()] == ' '))
      return true;
  }
  return false;
}

std::string StatusOverlayView::line() const {
  std::string s = "overlay";
  switch (mode) {
    case OverlayMode::Text: s += " text"; break;
    case OverlayMode::Indeterminate: s += " spinner"; break;
    case OverlayMode::Determinate:
    case OverlayMode::AnnularDeterminate:
      // The small epsilon keeps floating error from losing a point: 0.29 * 100 is
      // 28.999999999999996, which would floor to 28.
      s += " progress " + std::to_string(static_cast<int>(std::floor(progress * 100 + 1e-9))) + "%";
      break;
    case OverlayMode::CustomView: s += " custom"; break;
  }
  if (!labelText.empty()) s += " " + DescribeContext::quote(labelText);
  if (!detailsLabelText.empty()) s += " " + DescribeContext::quote(detailsLabelText);
  return s;
}

}  // namespace ui
