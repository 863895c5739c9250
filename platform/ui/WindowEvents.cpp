// A finger on the window: touches to the view under it, and gestures to the
// recognisers along its chain of views (rules in GestureRecognizer.h).
#include <algorithm>
#include <cmath>

#include "platform/base/RunLoop.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/LongPressGestureRecognizer.h"
#include "platform/ui/MenuController.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/PinchGestureRecognizer.h"
#include "platform/ui/SwipeGestureRecognizer.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/Window.h"

namespace ui {

namespace {

// Without a main loop every timestamp is 0.
double now() {
  auto* loop = base::RunLoop::mainIfAny();
  return loop ? loop->now() : 0;
}

struct Gesture {
  std::shared_ptr<View> hit;
  std::shared_ptr<Touch> touch;
  Event event;
};

// The touch a finger at the point would make, on the view it hits.
Gesture touchAt(Window& w, Point p, int taps) {
  Gesture g;
  // Layout runs before the hit test so frames are current.
  w.layoutIfNeeded();
  View* hit = w.hitTest(p);
  // When nothing is hit, hit and touch stay null and callers answer false.
  if (!hit) return g;
  g.hit = hit->sharedView();
  g.touch = std::make_shared<Touch>();
  g.touch->view = g.hit;
  g.touch->location = g.touch->previousLocation = g.touch->startLocation = p;
  g.touch->phase = TouchPhase::Began;
  g.touch->tapCount = taps;
  g.touch->timestamp = now();
  g.event.timestamp = g.touch->timestamp;
  g.event.allTouches = {g.touch};
  return g;
}

Gesture start(Window& w, Point p, int taps) {
  // A finger coming down anywhere closes an edit menu left open (a long
  // press that shows a new one does so after this).
  MenuController::closeAny();
  // Menus close before the hit test, even when the finger hits nothing.
  return touchAt(w, p, taps);
}

bool matches(GestureRecognizer& r, GestureKind kind, int taps, unsigned direction) {
  if (r.kind() != kind) return false;
  // The tap count must match exactly: a double-tap recogniser does not take a single tap.
  if (kind == GestureKind::Tap) return static_cast<TapGestureRecognizer&>(r).numberOfTapsRequired == taps;
  // Directions are bit masks and any shared bit matches: a Left|Right recogniser takes a left
  // swipe.
  if (kind == GestureKind::Swipe) return (static_cast<SwipeGestureRecognizer&>(r).direction & direction) != 0;
  return true;
}

// The recognisers that take the gesture: the first that may start, and those
// allowed to recognise with it.
std::vector<std::shared_ptr<GestureRecognizer>> arbitrate(const Gesture& g, GestureKind kind, int taps,
                                                         unsigned direction) {
  std::vector<std::shared_ptr<GestureRecognizer>> candidates;
  // Candidates are gathered from the hit view up to the window, innermost first; a hidden or
  // non-interactive view's recognisers are skipped, but the walk still goes on to its superviews.
  for (View* v = g.hit.get(); v; v = v->superview()) {
    if (v->isHidden() || !v->userInteractionEnabled) continue;
    for (auto& r : v->gestureRecognizers()) {
      if (r->enabled && matches(*r, kind, taps, direction)) candidates.push_back(r);
    }
  }
  auto mayBegin = [&](GestureRecognizer& r) {
    // The recogniser's delegate is asked about the touch first, then each view from the hit view
    // up to the recogniser's own view, then the delegate's shouldBegin.
    if (auto* d = r.delegate.get(); d && !d->gestureRecognizerShouldReceiveTouch(r, *g.touch)) return false;
    for (View* v = g.hit.get(); v; v = v->superview()) {
      if (!v->gestureRecognizerShouldBegin(r)) return false;
      if (v == r.view()) break;
    }
    if (auto* d = r.delegate.get(); d && !d->gestureRecognizerShouldBegin(r)) return false;
    return true;
  };
  std::vector<std::shared_ptr<GestureRecognizer>> winners;
  for (auto& r : candidates) {
    if (!mayBegin(*r)) continue;
    // The first recogniser allowed to begin wins; with candidates innermost first, that is the one
    // nearest the touch.
    if (winners.empty()) {
      winners.push_back(r);
      continue;
    }
    auto& first = *winners.front();
    bool together = false;
    // A later recogniser joins only if either its delegate or the first winner's allows
    // recognising together with that first winner; the other joiners are not consulted.
    if (auto* d = first.delegate.get()) together = d->gestureRecognizerShouldRecognizeSimultaneously(first, *r);
    if (auto* d = r->delegate.get()) together = together || d->gestureRecognizerShouldRecognizeSimultaneously(*r, first);
    if (together) winners.push_back(r);
  }
  return winners;
}

void finishTouches(Gesture& g, const std::vector<std::shared_ptr<GestureRecognizer>>& winners) {
  // If any winner cancels touches in view, the view gets touchesCancelled instead of touchesEnded.
  bool cancel = std::any_of(winners.begin(), winners.end(), [](const auto& r) { return r->cancelsTouchesInView; });
  g.touch->timestamp = g.event.timestamp = now();
  if (cancel) {
    g.touch->phase = TouchPhase::Cancelled;
    g.hit->touchesCancelled(g.event.allTouches, g.event);
  } else {
    g.touch->phase = TouchPhase::Ended;
    g.hit->touchesEnded(g.event.allTouches, g.event);
  }
}

}  // namespace

bool Window::tapAt(Point point, int taps) {
  Gesture g = start(*this, point, taps);
  if (!g.hit) return false;
  auto winners = arbitrate(g, GestureKind::Tap, taps, 0);
  // The view sees the touch begin after arbitration and before the recognisers fire, and it ends
  // after them.
  g.hit->touchesBegan(g.event.allTouches, g.event);
  for (auto& r : winners) r->fire(GestureRecognized, point);
  finishTouches(g, winners);
  return true;
}

std::vector<std::shared_ptr<GestureRecognizer>> Window::tapRecognizersAt(Point point) {
  Gesture g = touchAt(*this, point, 1);
  if (!g.hit) return {};
  // Only arbitration runs: menus stay open, and no touch is delivered or recogniser fired.
  return arbitrate(g, GestureKind::Tap, 1, 0);
}

bool Window::longPressAt(Point point) {
  Gesture g = start(*this, point, 1);
  if (!g.hit) return false;
  auto winners = arbitrate(g, GestureKind::LongPress, 1, 0);
  g.hit->touchesBegan(g.event.allTouches, g.event);
  // Began and Ended follow at once, with no time passing between them.
  for (auto& r : winners) r->fire(GestureState::Began, point);
  for (auto& r : winners) r->fire(GestureState::Ended, point);
  finishTouches(g, winners);
  return true;
}

bool Window::swipeAt(Point point, SwipeDirection direction) {
  Gesture g = start(*this, point, 1);
  if (!g.hit) return false;
  auto winners = arbitrate(g, GestureKind::Swipe, 1, direction);
  if (winners.empty()) {
    // No swipe recogniser: it is a quick drag that leaves with speed (a
    // flick, which turns a page of a paging scroll view).
    Point t{direction == SwipeRight ? 120.0 : direction == SwipeLeft ? -120.0 : 0.0,
            direction == SwipeDown ? 120.0 : direction == SwipeUp ? -120.0 : 0.0};
    // panAt starts over: it closes menus and hit-tests again.
    return panAt(point, t, 2, {t.x * 10, t.y * 10});
  }
  g.hit->touchesBegan(g.event.allTouches, g.event);
  for (auto& r : winners) r->fire(GestureRecognized, point);
  finishTouches(g, winners);
  return true;
}

bool Window::panAt(Point point, Point translation, int steps, Point endVelocity) {
  Gesture g = start(*this, point, 1);
  if (!g.hit) return false;
  // At least one step, so the fraction below never divides by zero.
  steps = std::max(1, steps);
  // Recognisers look at the direction of the movement before they start.
  for (View* v = g.hit.get(); v; v = v->superview()) {
    for (auto& r : v->gestureRecognizers()) {
      if (r->kind() == GestureKind::Pan) static_cast<PanGestureRecognizer&>(*r).setMotion(translation, {});
    }
  }
  auto winners = arbitrate(g, GestureKind::Pan, 1, 0);
  g.hit->touchesBegan(g.event.allTouches, g.event);
  for (auto& r : winners) {
    // The winners restart from zero motion when they begin.
    static_cast<PanGestureRecognizer&>(*r).setMotion({0, 0}, {0, 0});
    r->fire(GestureState::Began, point);
  }
  bool cancelled = false;
  for (int k = 1; k <= steps; ++k) {
    // With 4 steps and translation (100, 0), Changed fires at x offsets 25, 50, 75 and 100.
    double f = static_cast<double>(k) / steps;
    Point t{translation.x * f, translation.y * f};
    Point at{point.x + t.x, point.y + t.y};
    g.touch->moveTo(at);
    g.touch->phase = TouchPhase::Moved;
    for (auto& r : winners) {
      static_cast<PanGestureRecognizer&>(*r).setMotion(t, {0, 0});
      r->fire(GestureState::Changed, at);
    }
    // With no winner the view gets every move; with a winner that cancels touches, the view is
    // cancelled once at the first step; with winners that do not cancel, it gets no moves but
    // still gets Ended.
    if (winners.empty()) {
      g.hit->touchesMoved(g.event.allTouches, g.event);
    } else if (!cancelled && std::any_of(winners.begin(), winners.end(), [](const auto& r) { return r->cancelsTouchesInView; })) {
      g.touch->phase = TouchPhase::Cancelled;
      g.hit->touchesCancelled(g.event.allTouches, g.event);
      cancelled = true;
    }
  }
  Point end{point.x + translation.x, point.y + translation.y};
  for (auto& r : winners) {
    // The end velocity is given only with the final translation.
    static_cast<PanGestureRecognizer&>(*r).setMotion(translation, endVelocity);
    r->fire(GestureState::Ended, end);
  }
  if (!cancelled) {
    g.touch->phase = TouchPhase::Ended;
    g.hit->touchesEnded(g.event.allTouches, g.event);
  }
  return true;
}

bool Window::pinchAt(Point point, double scale) {
  Gesture g = start(*this, point, 1);
  if (!g.hit) return false;
  auto winners = arbitrate(g, GestureKind::Pinch, 1, 0);
  g.hit->touchesBegan(g.event.allTouches, g.event);
  for (auto& r : winners) {
    auto& p = static_cast<PinchGestureRecognizer&>(*r);
    // Scale goes 1, halfway, then final: 3 gives 1, 2, 3. Each fire reports two touches, while the
    // view gets only the one touch.
    p.scale = 1;
    r->fire(GestureState::Began, point, 2);
    p.scale = 1 + (scale - 1) / 2;
    r->fire(GestureState::Changed, point, 2);
    p.scale = scale;
    r->fire(GestureState::Changed, point, 2);
    r->fire(GestureState::Ended, point, 2);
  }
  finishTouches(g, winners);
  return true;
}

std::shared_ptr<Touch> Window::touchDown(Point point) {
  Gesture g = start(*this, point, 1);
  // Raw touches skip arbitration, so no recogniser fires.
  if (!g.hit) return nullptr;
  g.hit->touchesBegan(g.event.allTouches, g.event);
  return g.touch;
}

namespace {
void deliver(const std::shared_ptr<Touch>& touch, TouchPhase phase) {
  // A null touch or a view that is gone makes this a no-op.
  auto v = touch ? touch->view.lock() : nullptr;
  if (!v) return;
  Event e;
  e.timestamp = touch->timestamp = now();
  e.allTouches = {touch};
  touch->phase = phase;
  switch (phase) {
    case TouchPhase::Moved: v->touchesMoved(e.allTouches, e); break;
    case TouchPhase::Ended: v->touchesEnded(e.allTouches, e); break;
    case TouchPhase::Cancelled: v->touchesCancelled(e.allTouches, e); break;
    // Began and any other phase deliver nothing here.
    default: break;
  }
}
}  // namespace

void Window::touchMove(const std::shared_ptr<Touch>& touch, Point point) {
  // A null touch returns before it is moved.
  if (!touch) return;
  touch->moveTo(point);
  deliver(touch, TouchPhase::Moved);
}

void Window::touchUp(const std::shared_ptr<Touch>& touch) { deliver(touch, TouchPhase::Ended); }

void Window::touchCancel(const std::shared_ptr<Touch>& touch) { deliver(touch, TouchPhase::Cancelled); }

}  // namespace ui
