/*
 * Implements the first-responder calls through the responder's window. Each raw touch phase goes
 * on to the next responder, so an unhandled touch climbs the chain until an override handles it or
 * the chain ends. Touch locations are mapped into views here, and a touch is marked once it strays
 * beyond the tap slop.
 */
#include "platform/ui/Responder.h"

#include <cmath>

#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace ui {

bool Responder::becomeFirstResponder() {
  if (!canBecomeFirstResponder()) return false;
  Window* w = responderWindow();
  if (!w) return false;
  return w->makeFirstResponder(this);
}

bool Responder::resignFirstResponder() {
  // Returns true even when this was not the window's first responder; only canResignFirstResponder
  // can refuse.
  if (!canResignFirstResponder()) return false;
  Window* w = responderWindow();
  if (w && w->firstResponder() == this) w->setFirstResponder(nullptr);
  return true;
}

bool Responder::isFirstResponder() const {
  Window* w = responderWindow();
  return w && w->firstResponder() == this;
}

void Responder::touchesBegan(const Touches& touches, const Event& event) {
  if (auto* next = nextResponder()) next->touchesBegan(touches, event);
}
void Responder::touchesMoved(const Touches& touches, const Event& event) {
  if (auto* next = nextResponder()) next->touchesMoved(touches, event);
}
void Responder::touchesEnded(const Touches& touches, const Event& event) {
  if (auto* next = nextResponder()) next->touchesEnded(touches, event);
}
void Responder::touchesCancelled(const Touches& touches, const Event& event) {
  if (auto* next = nextResponder()) next->touchesCancelled(touches, event);
}

// With no view, the stored location is returned unchanged.
Point Touch::locationInView(const View* v) const { return v ? v->convertPointFrom(location, nullptr) : location; }

Point Touch::previousLocationInView(const View* v) const {
  return v ? v->convertPointFrom(previousLocation, nullptr) : previousLocation;
}

void Touch::moveTo(Point point) {
  previousLocation = location;
  location = point;
  // Distance is measured from the start location, not the previous one. movedAway is never cleared
  // here, so moving back within the slop keeps it set.
  if (std::hypot(point.x - startLocation.x, point.y - startLocation.y) > kTapSlop) movedAway = true;
}

}  // namespace ui
