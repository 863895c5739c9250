/*
 * Scrolls by moving its bounds origin. The pan recognizer drags the offset, the pinch recognizer
 * sets a zoom scale on the delegate's zoom view, and animated offsets run as a chain of run-loop
 * steps. Offset changes go through applyOffset, and boundsOriginChanged reports each change to
 * scrollViewDidScroll. A generation counter ties the animation steps together: each cancel or new
 * animation bumps it, so stale steps stop. The pan also drives the refresh header and footer: a
 * pull past the edge sets the header to pulling, and letting go begins refreshing.
 */
#include "platform/ui/ScrollView.h"

#include <algorithm>
#include <cmath>

#include "platform/base/Log.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Describe.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/PinchGestureRecognizer.h"
#include "platform/ui/RefreshControl.h"
#include "platform/ui/Window.h"

namespace ui {

ScrollView::ScrollView(Rect frame) : View(frame) {
  clipsToBounds = true;
  pan_ = std::make_shared<PanGestureRecognizer>([this](GestureRecognizer& g) { onPan(static_cast<PanGestureRecognizer&>(g)); });
  pan_->cancelsTouchesInView = true;
  addGestureRecognizer(pan_);
  pinch_ = std::make_shared<PinchGestureRecognizer>([this](GestureRecognizer& g) { onPinch(static_cast<PinchGestureRecognizer&>(g)); });
  addGestureRecognizer(pinch_);
}

ScrollView::~ScrollView() {
  // Uses mainIfAny so that no run loop is required at destruction.
  if (animTask_) {
    if (auto* loop = base::RunLoop::mainIfAny()) loop->cancel(animTask_);
  }
}

void ScrollView::setContentSize(Size size) {
  // Only stores the size and requests layout; the current offset is not clamped here.
  contentSize_ = size;
  setNeedsLayout();
}

// Insets let the offset go negative: a top inset of 64 gives a minimum y of -64.
Point ScrollView::minContentOffset() const { return {-contentInset.left, -contentInset.top}; }

Point ScrollView::maxContentOffset() const {
  Point min = minContentOffset();
  double x = contentSize_.width + contentInset.right - bounds().width();
  double y = contentSize_.height + contentInset.bottom - bounds().height();
  // Never below the minimum: content 400 high in bounds 568 high with no insets gives max y =
  // max(0, -168) = 0.
  return {std::max(min.x, x), std::max(min.y, y)};
}

void ScrollView::setContentOffset(Point offset) {
  // Setting an offset directly first stops any running animation or deceleration.
  cancelScrollAnimation();
  applyOffset(offset);
}

void ScrollView::setContentOffset(Point offset, bool animated) {
  if (!animated) {
    setContentOffset(offset);
    return;
  }
  cancelScrollAnimation();
  animateOffset(offset, false);
}

void ScrollView::applyOffset(Point offset) {
  Rect b = bounds();
  // An unchanged origin returns early, so no scroll is reported.
  if (b.origin == offset) return;
  b.origin = offset;
  setBounds(b);
}

void ScrollView::boundsOriginChanged() {
  setNeedsLayout();
  // Limits recursion when scrollViewDidScroll sets the offset again. Past 32 nested reports, the
  // change is logged and not reported, but layout is still requested.
  if (reportDepth_ > 32) {
    base::log::line("scroll view: offset changes nested too deeply inside scrollViewDidScroll; not reported");
    return;
  }
  ++reportDepth_;
  if (auto* d = scrollDelegate()) d->scrollViewDidScroll(*this);
  --reportDepth_;
}

void ScrollView::cancelScrollAnimation() {
  // Bumping the generation makes any step already queued return without acting, even if its task
  // was not cancelled.
  ++animGeneration_;
  if (animTask_) {
    base::RunLoop::main().cancel(animTask_);
    animTask_ = 0;
  }
  decelerating_ = false;
}

void ScrollView::animateOffset(Point to, bool decelerating) {
  // The generation taken here marks this animation's steps, which start at step 1 from the current
  // offset.
  const uint64_t generation = ++animGeneration_;
  decelerating_ = decelerating;
  scheduleStep(contentOffset(), to, decelerating, generation, 1);
}

void ScrollView::scheduleStep(Point from, Point to, bool decelerating, uint64_t generation, int k) {
  std::weak_ptr<View> weak = sharedView();
  // Each step waits kAnimationDuration / kAnimationSteps. The weak pointer lets a step find the
  // view gone and stop.
  animTask_ = base::RunLoop::main().postAfter(kAnimationDuration / kAnimationSteps, [=, this] {
    auto keep = weak.lock();
    if (!keep || generation != animGeneration_) return;
    animTask_ = 0;
    // Linear interpolation: with 10 steps, step 3 moves 30% of the way from `from` to `to`, and
    // the last step lands exactly on `to`.
    double f = static_cast<double>(k) / kAnimationSteps;
    applyOffset({from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f});
    if (generation != animGeneration_) return;  // cancelled from inside didScroll
    if (k < kAnimationSteps) {
      scheduleStep(from, to, decelerating, generation, k + 1);
      return;
    }
    // Only the final step gets here. A deceleration reports its end, and any other animation
    // reports the end of scrolling.
    if (decelerating) {
      decelerating_ = false;
      if (auto* d = scrollDelegate()) d->scrollViewDidEndDecelerating(*this);
    } else if (auto* d = scrollDelegate()) {
      d->scrollViewDidEndScrollingAnimation(*this);
    }
  });
}

void ScrollView::scrollRectToVisible(const Rect& rect, bool animated) {
  Point o = contentOffset();
  Size s = bounds().size;
  // On each axis the offset moves only as far as needed. A rect off to the left aligns its left
  // edge. A rect off to the right aligns its right edge, but not beyond its left edge: a view 320
  // wide at x 0 with a rect from 400 to 500 gets x = min(400, 180) = 180.
  if (rect.minX() < o.x) {
    o.x = rect.minX();
  } else if (rect.maxX() > o.x + s.width) {
    o.x = std::min(rect.minX(), rect.maxX() - s.width);
  }
  if (rect.minY() < o.y) {
    o.y = rect.minY();
  } else if (rect.maxY() > o.y + s.height) {
    o.y = std::min(rect.minY(), rect.maxY() - s.height);
  }
  // The result is clamped into the scrollable range, so a rect near the end cannot push past
  // maxContentOffset.
  Point min = minContentOffset(), max = maxContentOffset();
  o.x = std::clamp(o.x, min.x, max.x);
  o.y = std::clamp(o.y, min.y, max.y);
  setContentOffset(o, animated);
}

void ScrollView::scrollToTop() {
  if (!scrollsToTop) return;
  if (auto* d = scrollDelegate(); d && !d->scrollViewShouldScrollToTop(*this)) return;
  // The delegate may veto. scrollViewDidScrollToTop is called right after the animation starts,
  // not when it ends.
  setContentOffset({contentOffset().x, minContentOffset().y}, true);
  if (auto* d = scrollDelegate()) d->scrollViewDidScrollToTop(*this);
}

bool ScrollView::canScrollHorizontally() const {
  // The 0.5 tolerance ignores content that overflows by less than half a point.
  return alwaysBounceHorizontal || contentSize_.width + contentInset.left + contentInset.right > bounds().width() + 0.5;
}

bool ScrollView::canScrollVertically() const {
  // A header or footer makes even short content scroll vertically, so it can be pulled.
  return alwaysBounceVertical || contentSize_.height + contentInset.top + contentInset.bottom > bounds().height() + 0.5 ||
         header_ || footer_;
}

bool ScrollView::gestureRecognizerShouldBegin(GestureRecognizer& recognizer) {
  if (&recognizer == pan_.get()) {
    if (!scrollEnabled) return false;
    Point t = pan_->translationInView(this);
    // The pan begins only along its dominant axis, and only when that axis can scroll. A diagonal
    // with equal components counts as vertical.
    bool horizontal = std::fabs(t.x) > std::fabs(t.y);
    return horizontal ? canScrollHorizontally() : canScrollVertically();
  }
  if (&recognizer == pinch_.get()) {
    auto* d = scrollDelegate();
    // The pinch needs a real zoom range and a zoom view from the delegate.
    return maximumZoomScale > minimumZoomScale && d && d->viewForZoomingInScrollView(*this);
  }
  return View::gestureRecognizerShouldBegin(recognizer);
}

void ScrollView::onPan(PanGestureRecognizer& pan) {
  // Holds a reference to this view for the whole handler, delegate calls included.
  auto keep = sharedView();
  switch (pan.state) {
    case GestureState::Began: {
      cancelScrollAnimation();
      dragging_ = tracking_ = true;
      dragStart_ = contentOffset();
      if (keyboardDismissMode != KeyboardDismissMode::None) {
        if (Window* w = window()) w->endEditing(true);
      }
      if (auto* d = scrollDelegate()) d->scrollViewWillBeginDragging(*this);
      break;
    }
    case GestureState::Changed: {
      Point t = pan.translationInView(this);
      // The offset moves opposite to the finger, from the offset at the drag's start; an axis that
      // cannot scroll stays where it began.
      Point target{canScrollHorizontally() ? dragStart_.x - t.x : dragStart_.x,
                   canScrollVertically() ? dragStart_.y - t.y : dragStart_.y};
      // Without bounces the offset is clamped; with bounces it may go past the edges until
      // release.
      if (!bounces) {
        Point min = minContentOffset(), max = maxContentOffset();
        target.x = std::clamp(target.x, min.x, max.x);
        target.y = std::clamp(target.y, min.y, max.y);
      }
      applyOffset(target);
      // The header counts as pulled only past kPullDistance above the minimum offset; dragging
      // back inside sets it idle again.
      if (header_) header_->setPulling(contentOffset().y < minContentOffset().y - kPullDistance);
      break;
    }
    case GestureState::Ended:
    case GestureState::Cancelled: {
      Point velocity = pan.velocityInView(this);
      Point current = contentOffset();
      // Both refresh decisions are read before any delegate call. The footer fires at half the
      // pull distance past the end, and only when it is not hidden.
      bool refreshHead = header_ && header_->state() == RefreshControl::State::Pulling;
      bool refreshFoot = footer_ && !footer_->hidden && current.y > maxContentOffset().y + kPullDistance / 2;
      Point target = restingOffset(current, velocity);
      if (auto* d = scrollDelegate()) d->scrollViewWillEndDragging(*this, velocity, target);
      dragging_ = tracking_ = false;
      // It decelerates whenever the resting point differs from where the drag ended, such as
      // springing back from an overscroll.
      bool decelerate = target != current;
      if (auto* d = scrollDelegate()) d->scrollViewDidEndDragging(*this, decelerate);
      // Refreshing begins after scrollViewDidEndDragging and before the deceleration animation
      // starts.
      if (refreshHead) header_->beginRefreshing();
      if (refreshFoot) footer_->beginRefreshing();
      if (decelerate) {
        if (auto* d = scrollDelegate()) d->scrollViewWillBeginDecelerating(*this);
        animateOffset(target, true);
      }
      break;
    }
    default:
      break;
  }
}

Point ScrollView::restingOffset(Point from, Point velocity) const {
  Point min = minContentOffset(), max = maxContentOffset();
  Point to = from;
  if (pagingEnabled) {
    double w = bounds().width(), h = bounds().height();
    if (w > 0) {
      double page = from.x / w;
      // Paging picks the page by velocity: negative velocity rounds up, positive rounds down, and
      // a slow release rounds to the nearest page. From x 480 in a view 320 wide (page 1.5),
      // velocity -1 gives x 640 and +1 gives x 320.
      double p = velocity.x < -0.5 ? std::ceil(page) : velocity.x > 0.5 ? std::floor(page) : std::round(page);
      to.x = p * w;
    }
    // Vertical paging applies only when the view scrolls vertically and not horizontally.
    if (h > 0 && canScrollVertically() && !canScrollHorizontally()) {
      double page = from.y / h;
      double p = velocity.y < -0.5 ? std::ceil(page) : velocity.y > 0.5 ? std::floor(page) : std::round(page);
      to.y = p * h;
    }
  }
  // Every result, paged or not, ends inside the scrollable range; without paging this only pulls
  // an overscroll back to the edge.
  to.x = std::clamp(to.x, min.x, max.x);
  to.y = std::clamp(to.y, min.y, max.y);
  return to;
}

void ScrollView::onPinch(PinchGestureRecognizer& pinch) {
  auto keep = sharedView();
  auto* d = scrollDelegate();
  View* zoomView = d ? d->viewForZoomingInScrollView(*this) : nullptr;
  switch (pinch.state) {
    case GestureState::Began:
      zooming_ = true;
      // Scales from the zoom scale at the gesture's start: start 2 with pinch 1.5 gives 3 before
      // clamping.
      pinchStartScale_ = zoomScale_;
      if (d) d->scrollViewWillBeginZooming(*this, zoomView);
      break;
    case GestureState::Changed:
      setZoomScale(pinchStartScale_ * pinch.scale);
      break;
    case GestureState::Ended:
    case GestureState::Cancelled:
      zooming_ = false;
      if (d) d->scrollViewDidEndZooming(*this, zoomView, zoomScale_);
      break;
    default:
      break;
  }
}

void ScrollView::setZoomScale(double scale, bool) {
  auto* d = scrollDelegate();
  View* zoomView = d ? d->viewForZoomingInScrollView(*this) : nullptr;
  if (!zoomView) return;
  // Clamped to the zoom range; an unchanged scale returns before the delegate is told.
  scale = std::clamp(scale, minimumZoomScale, maximumZoomScale);
  if (scale == zoomScale_) return;
  zoomScale_ = scale;
  // The view keeps its bounds and gets a scale transform; its centre and the content size follow
  // the zoomed size. Bounds 100 x 50 at scale 2 give centre (100, 50) and content 200 x 100.
  zoomView->setTransform(AffineTransform::scale(scale, scale));
  Size base = zoomView->bounds().size;
  Size zoomed{base.width * scale, base.height * scale};
  zoomView->setCenter({zoomed.width / 2, zoomed.height / 2});
  contentSize_ = zoomed;
  if (d) d->scrollViewDidZoom(*this);
}

void ScrollView::describeVisibleSubviews(DescribeContext& context) const {
  Rect visible = bounds();
  for (const auto& s : subviews()) {
    // Skips hidden or nearly transparent subviews and those whose non-empty frame lies outside the
    // visible bounds; subviews with empty frames are still described.
    if (s->isHidden() || s->alpha() < 0.01) continue;
    Rect f = s->frame();
    if (!f.isEmpty() && !f.intersects(visible)) continue;
    s->describe(context);
  }
}

void ScrollView::describe(DescribeContext& context) const {
  // Refresh states print as lines before and after the visible subviews.
  if (header_ && header_->isRefreshing()) context.line("(refreshing)");
  describeVisibleSubviews(context);
  if (footer_ && footer_->isRefreshing()) context.line("(loading more)");
}

}  // namespace ui
