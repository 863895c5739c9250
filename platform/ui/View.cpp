/*
 * Implements the view tree: geometry kept as bounds, center and transform, ownership of subviews
 * and membership in a window, layout passes, coordinate conversion, hit testing, responder and
 * gesture links, text description and the animation entry points. A view's frame is derived from
 * its center, bounds size and transform rather than stored, and setting it moves the center and,
 * when the size changes, autoresizes subviews and marks layout. Subviews are held by shared
 * pointers, while superview_ and window_ are raw back-pointers that attach, removeFromSuperview
 * and propagateWindowChange update for the whole subtree. Most geometry and appearance setters
 * report to the Animator before they change a value, and the animation calls open and commit
 * Animator blocks around the caller's code.
 */
#include "platform/ui/View.h"

#include <algorithm>
#include <cmath>

#include "platform/base/RunLoop.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Describe.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/RecordingContext.h"
#include "platform/ui/Layer.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/MenuController.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace ui {

// The layer points back at its view; the destructor clears that link and the subviews' superview
// links, so neither is left pointing at a destroyed view.
View::View(Rect frame) : layer_(std::make_shared<Layer>()) {
  layer_->view_ = this;
  bounds_ = {0, 0, frame.width(), frame.height()};
  // Only the frame's size goes into bounds, with origin 0,0; the position lives in center_.
  center_ = frame.center();
}

View::~View() {
  if (layer_) layer_->view_ = nullptr;
  for (auto& s : subviews_) s->superview_ = nullptr;
}

// lock yields null when no shared_ptr owns this view.
std::shared_ptr<View> View::sharedView() { return std::static_pointer_cast<View>(weak_from_this().lock()); }

// --- geometry

Rect View::frame() const {
  // The bounds rectangle is centred on the origin, transformed, then offset by the center: bounds
  // 100 x 50 at center (60, 40) give the frame (10, 15, 100, 50).
  Rect local{-bounds_.width() / 2, -bounds_.height() / 2, bounds_.width(), bounds_.height()};
  if (transform_.isIdentity()) return local.offsetBy(center_.x, center_.y);
  Point corners[4] = {{local.minX(), local.minY()}, {local.maxX(), local.minY()}, {local.minX(), local.maxY()},
                      {local.maxX(), local.maxY()}};
  // With a transform the frame is the axis-aligned box around the four transformed corners, so a
  // rotation enlarges it.
  double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
  for (Point c : corners) {
    Point p = transform_.apply(c);
    x0 = std::min(x0, p.x);
    y0 = std::min(y0, p.y);
    x1 = std::max(x1, p.x);
    y1 = std::max(y1, p.y);
  }
  return {center_.x + x0, center_.y + y0, x1 - x0, y1 - y0};
}

void View::setFrame(const Rect& frame) {
  noteAnimatable("frame");
  Size old = bounds_.size;
  center_ = frame.center();
  // A move without a resize neither touches subviews nor schedules layout.
  if (old != frame.size) {
    bounds_.size = frame.size;
    resizeSubviews(old);
    setNeedsLayout();
  }
}

void View::setBounds(const Rect& bounds) {
  noteAnimatable("bounds");
  Size old = bounds_.size;
  Point oldOrigin = bounds_.origin;
  bounds_ = bounds;
  if (old != bounds.size) {
    resizeSubviews(old);
    setNeedsLayout();
  }
  // A change of origin is reported through boundsOriginChanged even when the size stays the same.
  if (oldOrigin != bounds.origin) boundsOriginChanged();
}

void View::setCenter(Point center) {
  noteAnimatable("center");
  center_ = center;
}

void View::setTransform(const AffineTransform& transform) {
  noteAnimatable("transform");
  transform_ = transform;
}

void View::resizeSubviews(Size oldSize) {
  double dw = bounds_.width() - oldSize.width;
  double dh = bounds_.height() - oldSize.height;
  for (auto& s : subviews_) {
    unsigned m = s->autoresizingMask;
    if (m == AutoresizingNone) continue;
    Rect f = s->frame();
    // The size change on each axis is split evenly among the flexible parts: growing the width by
    // 30 with a flexible left margin and width moves the view 15 to the right and widens it by 15.
    // A flexible right or bottom margin takes a share but moves nothing itself.
    auto share = [](double delta, bool a, bool b, bool c) {
      int n = (a ? 1 : 0) + (b ? 1 : 0) + (c ? 1 : 0);
      return n ? delta / n : 0.0;
    };
    double sx = share(dw, m & AutoresizingFlexibleLeftMargin, m & AutoresizingFlexibleWidth,
                      m & AutoresizingFlexibleRightMargin);
    double sy = share(dh, m & AutoresizingFlexibleTopMargin, m & AutoresizingFlexibleHeight,
                      m & AutoresizingFlexibleBottomMargin);
    if (m & AutoresizingFlexibleLeftMargin) f.origin.x += sx;
    if (m & AutoresizingFlexibleWidth) f.size.width += sx;
    if (m & AutoresizingFlexibleTopMargin) f.origin.y += sy;
    if (m & AutoresizingFlexibleHeight) f.size.height += sy;
    // setFrame on the subview autoresizes its own subviews in turn when its size changes.
    s->setFrame(f);
  }
}

// --- appearance

void View::setHidden(bool hidden) {
  // A call that changes nothing returns before the animation note.
  if (hidden_ == hidden) return;
  noteAnimatable("hidden");
  hidden_ = hidden;
  layer_->hidden = hidden;
}

void View::setAlpha(double alpha) {
  noteAnimatable("alpha");
  // Alpha is clamped to the range 0 to 1 and mirrored into the layer's opacity.
  alpha_ = std::clamp(alpha, 0.0, 1.0);
  layer_->opacity = alpha_;
}

void View::setBackgroundColor(const Color& color) {
  noteAnimatable("backgroundColor");
  backgroundColor_ = color;
}

Color View::tintColor() const {
  // Tint is inherited: the nearest view up the chain with a tint of its own decides; with none, a
  // fixed default is returned.
  for (const View* v = this; v; v = v->superview_) {
    if (v->tintColor_) return *v->tintColor_;
  }
  return Color::rgb(0, 122, 255);
}

void View::setTintColor(const Color& color) { tintColor_ = color; }

void View::noteAnimatable(const char* property) { Animator::note(this, property); }

// --- tree

void View::addSubview(const std::shared_ptr<View>& view) { insertSubview(view, subviews_.size()); }

void View::insertSubview(const std::shared_ptr<View>& view, size_t index) {
  // Refuses null, the view itself and any of its ancestors, any of which would make a cycle.
  if (!view || view.get() == this || isDescendantOf(view.get())) return;
  // A view that is already a child is only reordered. The index is lowered when it lay past the
  // old position, so moving b in a, b, c, d to index 3 gives a, c, b, d.
  if (view->superview_ == this) {
    auto it = std::find(subviews_.begin(), subviews_.end(), view);
    size_t cur = static_cast<size_t>(it - subviews_.begin());
    subviews_.erase(it);
    if (index > cur) --index;
    index = std::min(index, subviews_.size());
    subviews_.insert(subviews_.begin() + static_cast<long>(index), view);
    return;
  }
  // A view moving from another parent goes through the full removal first: focus is resigned and
  // it leaves its window.
  if (view->superview_) view->removeFromSuperview();
  attach(view, std::min(index, subviews_.size()));
}

void View::insertSubviewBelow(const std::shared_ptr<View>& view, const View* sibling) {
  // A sibling that is not a child gives end, so the view is put at the back of the list,
  // frontmost.
  auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](const auto& s) { return s.get() == sibling; });
  insertSubview(view, static_cast<size_t>(it - subviews_.begin()));
}

void View::insertSubviewAbove(const std::shared_ptr<View>& view, const View* sibling) {
  auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](const auto& s) { return s.get() == sibling; });
  size_t idx = it == subviews_.end() ? subviews_.size() : static_cast<size_t>(it - subviews_.begin()) + 1;
  insertSubview(view, idx);
}

void View::attach(const std::shared_ptr<View>& view, size_t index) {
  // The target window is read before insertion; the order is will-move, insert and link, window
  // change for the whole subtree, did-move, then didAddSubview.
  Window* newWindow = window();
  view->willMoveToSuperview(this);
  Window* oldWindow = view->window_;
  subviews_.insert(subviews_.begin() + static_cast<long>(index), view);
  view->superview_ = this;
  if (oldWindow != newWindow) view->propagateWindowChange(oldWindow, newWindow);
  view->didMoveToSuperview();
  didAddSubview(view.get());
  setNeedsLayout();
}

void View::removeFromSuperview() {
  View* parent = superview_;
  if (!parent) return;
  // Holds a reference so the view outlives its erasure from the parent's list until this method
  // returns.
  auto keep = sharedView();
  parent->willRemoveSubview(this);
  Window* oldWindow = window_;
  if (oldWindow) {
    Responder* fr = oldWindow->firstResponder();
    // Focus inside the leaving subtree is resigned first; the removal goes on whatever
    // resignFirstResponder returns.
    if (auto* frView = dynamic_cast<View*>(fr); frView && (frView == this || frView->isDescendantOf(this))) {
      fr->resignFirstResponder();
    }
  }
  willMoveToSuperview(nullptr);
  auto& siblings = parent->subviews_;
  siblings.erase(std::remove_if(siblings.begin(), siblings.end(), [&](const auto& s) { return s.get() == this; }),
                 siblings.end());
  superview_ = nullptr;
  if (oldWindow) propagateWindowChange(oldWindow, nullptr);
  didMoveToSuperview();
  parent->setNeedsLayout();
}

void View::removeAllSubviews() {
  // Iterates a copy, because each removal edits subviews_.
  auto copy = subviews_;
  for (auto& s : copy) s->removeFromSuperview();
}

void View::propagateWindowChange(Window* oldWindow, Window* newWindow) {
  // Collects the whole subtree first, so every view gets willMoveToWindow before any window_
  // changes and didMoveToWindow after all have changed.
  std::vector<View*> all;
  std::vector<View*> stack{this};
  while (!stack.empty()) {
    View* v = stack.back();
    stack.pop_back();
    all.push_back(v);
    for (auto& s : v->subviews_) stack.push_back(s.get());
  }
  for (View* v : all) v->willMoveToWindow(newWindow);
  if (oldWindow && !newWindow) MenuController::closeWithin(*this);
  for (View* v : all) v->window_ = newWindow;
  if (newWindow) setNeedsLayout();
  for (View* v : all) {
    v->didMoveToWindow();
    // A controller whose root view is in the subtree is told after that view's didMoveToWindow.
    if (auto vc = v->controller_.lock()) vc->rootViewMovedToWindow(oldWindow, newWindow);
  }
}

void View::bringSubviewToFront(const View* view) {
  auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](const auto& s) { return s.get() == view; });
  if (it == subviews_.end()) return;
  // Holds the view across the erase so it is not destroyed before being re-added.
  auto keep = *it;
  subviews_.erase(it);
  subviews_.push_back(keep);
}

void View::sendSubviewToBack(const View* view) {
  auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](const auto& s) { return s.get() == view; });
  if (it == subviews_.end()) return;
  auto keep = *it;
  subviews_.erase(it);
  subviews_.insert(subviews_.begin(), keep);
}

bool View::isDescendantOf(const View* view) const {
  // Includes the view itself.
  for (const View* v = this; v; v = v->superview_) {
    if (v == view) return true;
  }
  return false;
}

View* View::viewWithTag(int64_t tag) {
  // Depth-first: this view first, then each subview's subtree in order; the first match wins.
  if (this->tag == tag) return this;
  for (auto& s : subviews_) {
    if (View* found = s->viewWithTag(tag)) return found;
  }
  return nullptr;
}

View* View::viewNamed(const std::string& n) {
  // An empty name never matches.
  if (!n.empty() && name == n) return this;
  for (auto& s : subviews_) {
    if (View* found = s->viewNamed(n)) return found;
  }
  return nullptr;
}

Window* View::window() const { return window_; }

ViewController* View::viewController() const { return controller_.lock().get(); }

// --- layout

void View::setNeedsLayout() {
  needsLayout_ = true;
  // Only views in a window schedule a pass; others keep the flag until layoutIfNeeded runs.
  if (window_) window_->scheduleLayout();
}

void View::layoutIfNeeded() {
  if (needsLayout_) {
    // The flag is cleared before layoutSubviews, so a setNeedsLayout made during it survives to
    // the next pass.
    needsLayout_ = false;
    auto vc = controller_.lock();
    if (vc) vc->viewWillLayoutSubviews();
    layoutSubviews();
    if (vc) vc->viewDidLayoutSubviews();
  }
  // Every subview is visited even when this view was clean, over a copy because layout may change
  // the list.
  auto copy = subviews_;
  for (auto& s : copy) s->layoutIfNeeded();
}

void View::layoutSubviews() {}

// By default a view fits at its current size; sizeToFit keeps the origin and applies this size.
Size View::sizeThatFits(Size) const { return bounds_.size; }

void View::sizeToFit() {
  Rect f = frame();
  Size s = sizeThatFits(bounds_.size);
  setFrame({f.origin, s});
}

void View::setNeedsDisplay() {
  // Drawing is synchronous: each call records drawRect into a fresh RecordingContext kept as
  // lastDrawing_, which describe reads.
  ++displayCount_;
  auto drawing = std::make_shared<RecordingContext>();
  drawInto(*drawing);
  lastDrawing_ = std::move(drawing);
}

void View::drawInto(GraphicsContext& context) {
  GraphicsContextScope scope(context);
  drawRect(bounds_);
}

void View::addConstraint(std::shared_ptr<LayoutConstraint> constraint) {
  if (constraint) constraints_.push_back(std::move(constraint));
}

void View::removeConstraint(const LayoutConstraint* constraint) {
  constraints_.erase(std::remove_if(constraints_.begin(), constraints_.end(),
                                    [&](const auto& c) { return c.get() == constraint; }),
                     constraints_.end());
}

LayoutConstraint* View::constraintNamed(const std::string& identifier) {
  // This view's own constraints are searched first, then each subview's subtree.
  for (auto& c : constraints_) {
    if (c->identifier == identifier) return c.get();
  }
  for (auto& s : subviews_) {
    if (auto* c = s->constraintNamed(identifier)) return c;
  }
  return nullptr;
}

// --- coordinates

namespace {
Point toSuper(const View* v, Point p) {
  Rect b = v->bounds();
  // The point is taken relative to the bounds center, which includes the bounds origin, then
  // transformed and added to the center in superview coordinates.
  Point q{p.x - (b.x() + b.width() / 2), p.y - (b.y() + b.height() / 2)};
  Point t = v->transform().apply(q);
  return {v->center().x + t.x, v->center().y + t.y};
}

Point fromSuper(const View* v, Point p) {
  Rect b = v->bounds();
  Point q{p.x - v->center().x, p.y - v->center().y};
  AffineTransform t = v->transform();
  double det = t.a * t.d - t.b * t.c;
  Point r = q;
  // Inverts the transform's linear part after taking away its translation; a transform with a
  // determinant near zero is skipped and the point only shifts.
  if (!t.isIdentity() && std::fabs(det) > 1e-12) {
    double x = q.x - t.tx, y = q.y - t.ty;
    r = {(t.d * x - t.c * y) / det, (-t.b * x + t.a * y) / det};
  }
  return {r.x + b.x() + b.width() / 2, r.y + b.y() + b.height() / 2};
}

// Top of the tree: a window's own coordinates are "window coordinates".
Point toRoot(const View* v, Point p) {
  // Climbs to the root; a Window root adds nothing because its coordinates are window coordinates,
  // but a root that is not a Window still maps through its own center.
  for (; v && v->superview(); v = v->superview()) p = toSuper(v, p);
  if (v && !dynamic_cast<const Window*>(v)) p = toSuper(v, p);
  return p;
}

Point fromRoot(const View* v, Point p) {
  std::vector<const View*> chain;
  for (const View* u = v; u; u = u->superview()) chain.push_back(u);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const View* u = *it;
    // Applies the conversions from the root down, skipping only a Window at the top.
    if (!u->superview() && dynamic_cast<const Window*>(u)) continue;
    p = fromSuper(u, p);
  }
  return p;
}
}  // namespace

Point View::convertPointTo(Point point, const View* view) const {
  Point w = toRoot(this, point);
  // A null target means window coordinates.
  return view ? fromRoot(view, w) : w;
}

Point View::convertPointFrom(Point point, const View* view) const {
  Point w = view ? toRoot(view, point) : point;
  return fromRoot(this, w);
}

Rect View::convertRectTo(const Rect& rect, const View* view) const {
  Point a = convertPointTo(rect.origin, view);
  Point b = convertPointTo({rect.maxX(), rect.maxY()}, view);
  // The rectangle is rebuilt from its two converted opposite corners, normalized so that width and
  // height stay positive when an axis flips.
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y)};
}

Rect View::convertRectFrom(const Rect& rect, const View* view) const {
  Point a = convertPointFrom(rect.origin, view);
  Point b = convertPointFrom({rect.maxX(), rect.maxY()}, view);
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y)};
}

Rect View::frameInWindow() const { return convertRectTo(bounds_, nullptr); }

bool View::pointInside(Point point) const { return bounds_.contains(point); }

View* View::hitTest(Point point) {
  // Hidden views, views with alpha under 0.01, views with interaction off, and points outside
  // bounds hit nothing. Subviews are tried from the front (last in the list) with the point in
  // each one's own coordinates, and this view answers only when none hits.
  if (hidden_ || alpha_ < 0.01 || !userInteractionEnabled || !pointInside(point)) return nullptr;
  for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
    View* s = it->get();
    if (View* hit = s->hitTest(fromSuper(s, point))) return hit;
  }
  return this;
}

bool View::isVisibleInTree() const {
  for (const View* v = this; v; v = v->superview_) {
    if (v->hidden_ || v->alpha_ < 0.01) return false;
  }
  return true;
}

// --- responders

Responder* View::nextResponder() const {
  // A view's controller comes before its superview in the responder chain.
  if (auto vc = controller_.lock()) return vc.get();
  return superview_;
}

bool View::endEditing(bool force) {
  Window* w = window();
  if (!w) return true;
  Responder* fr = w->firstResponder();
  auto* frView = dynamic_cast<View*>(fr);
  // There is nothing to end when the first responder is neither this view nor inside it.
  if (!frView || !frView->isDescendantOf(this)) return true;
  if (fr->resignFirstResponder()) return true;
  if (force) {
    // With force, a first responder that refused is cleared anyway and the call reports success.
    w->setFirstResponder(nullptr);
    return true;
  }
  return false;
}

// --- gestures

void View::addGestureRecognizer(std::shared_ptr<GestureRecognizer> recognizer) {
  if (!recognizer) return;
  // A recognizer belongs to one view at a time and is detached from its old view first.
  if (View* old = recognizer->view()) old->removeGestureRecognizer(recognizer.get());
  recognizer->view_ = this;
  recognizers_.push_back(std::move(recognizer));
}

void View::removeGestureRecognizer(const GestureRecognizer* recognizer) {
  auto it = std::find_if(recognizers_.begin(), recognizers_.end(), [&](const auto& r) { return r.get() == recognizer; });
  if (it == recognizers_.end()) return;
  (*it)->view_ = nullptr;
  recognizers_.erase(it);
}

// --- description

void View::describe(DescribeContext& context) const {
  // A view that draws a document page says which; a screen may add what
  // else it shows (mode, marks) as the accessibility value.
  const DrawingStep* page = lastDrawing_ && !isHidden() ? lastDrawing_->lastPage() : nullptr;
  // A line is written only for a view that drew a page or has an accessibility value; its subviews
  // are described either way.
  if (page || !accessibilityValue.empty()) {
    std::string text = page ? "pdf" : "view";
    if (!name.empty()) text += " @" + name;
    if (page) text += " " + DescribeContext::quote(page->document) + " page " + std::to_string(page->pageNumber);
    if (!accessibilityValue.empty()) text += (page ? ", " : " ") + accessibilityValue;
    context.line(text);
  }
  describeSubviews(context);
}

void View::describeSubviews(DescribeContext& context) const {
  for (const auto& s : subviews_) {
    if (s->isHidden() || s->alpha() < 0.01) continue;
    // Clipped away by this view.
    if (clipsToBounds && !s->frame().isEmpty() && !s->frame().intersects(bounds_)) continue;
    if (!isInSight(*s)) continue;
    s->describe(context);
  }
}

bool View::isInSight(const View& view) {
  Window* w = view.window();
  if (!w) return true;
  Rect f = view.frameInWindow();
  // Views outside any window and views with empty frames count as in sight.
  return f.isEmpty() || f.intersects(w->bounds());
}

bool View::isWhollyInSight(const View& view) {
  constexpr double kSlack = 0.5;
  const Rect b = view.bounds();
  for (const View* s = view.superview(); s; s = s->superview()) {
    // Only clipping ancestors and the top-level view bound the check, each with half a point of
    // slack.
    if (!s->clipsToBounds && s->superview()) continue;  // the window cuts at its edges
    const Rect inside = view.convertRectTo(b, s);
    const Rect edge = s->bounds();
    if (inside.minX() < edge.minX() - kSlack || inside.minY() < edge.minY() - kSlack ||
        inside.maxX() > edge.maxX() + kSlack || inside.maxY() > edge.maxY() + kSlack)
      return false;
  }
  return true;
}

// --- animations

void View::animate(double duration, std::function<void()> animations, std::function<void(bool)> completion) {
  animate(duration, 0, 0, std::move(animations), std::move(completion));
}

void View::animate(double duration, double delay, unsigned options, std::function<void()> animations,
                   std::function<void(bool)> completion) {
  auto& a = Animator::shared();
  // Plain animations mask out bits 20 to 23, which only transition reads.
  a.begin(duration, delay, options & ~(0xFu << 20), std::move(completion));
  if (animations) animations();
  a.commit();
}

void View::transition(View* view, double duration, unsigned options, std::function<void()> animations,
                      std::function<void(bool)> completion) {
  auto& a = Animator::shared();
  a.begin(duration, 0, options, std::move(completion));
  unsigned tr = (options >> 20) & 0xF;
  // The transition code comes from bits 20 to 23; values above 5 fall back to 0.
  a.setTransition(static_cast<ViewTransition>(tr <= 5 ? tr : 0), view, false);
  if (animations) animations();
  a.commit();
}

// Begin-commit style: the block starts at 0.2 seconds, and the setters below adjust it before
// commitAnimations.
void View::beginAnimations(const std::string& identifier) { Animator::shared().begin(0.2, 0, 0, {}, identifier); }
void View::setAnimationDuration(double seconds) { Animator::shared().setDuration(seconds); }
void View::setAnimationDelay(double seconds) { Animator::shared().setDelay(seconds); }
void View::setAnimationCurve(AnimationCurve curve) { Animator::shared().setCurve(curve); }
void View::setAnimationTransition(ViewTransition transition, View* view, bool cache) {
  Animator::shared().setTransition(transition, view, cache);
}
void View::setAnimationDidStop(std::function<void(bool)> handler) { Animator::shared().setCompletion(std::move(handler)); }
void View::commitAnimations() { Animator::shared().commit(); }

void View::performWithoutAnimation(const std::function<void()>& changes) {
  auto& a = Animator::shared();
  // Animation is disabled around the changes and restored after them.
  a.pushDisabled();
  if (changes) changes();
  a.popDisabled();
}

}  // namespace ui
