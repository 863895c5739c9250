/*
 * Stores each registered action with an id and an event mask. Touches set tracking_ and the
 * highlight from began until ended or cancelled, and each phase reports the matching control
 * events through sendActions.
 */
#include "platform/ui/Control.h"

#include <algorithm>

#include "platform/ui/GestureRecognizer.h"

namespace ui {

Control::Control(Rect frame) : View(frame) {}

// The flags are ORed together, so a highlighted, disabled control reports 1 | 2 = 3.
unsigned Control::state() const {
  unsigned s = StateNormal;
  if (highlighted_) s |= StateHighlighted;
  if (!enabled_) s |= StateDisabled;
  if (selected_) s |= StateSelected;
  return s;
}

Control::ActionId Control::addTarget(unsigned events, Action action) {
  // An empty action is refused with 0, which is never a real id because ids start at 1.
  if (!action) return 0;
  return addTargetWithEvent(events, [a = std::move(action)](Control& c, const Event*) { a(c); });
}

Control::ActionId Control::addTargetWithEvent(unsigned events, ActionWithEvent action) {
  if (!action) return 0;
  ActionId id = nextId_++;
  actions_.push_back({id, events, std::move(action)});
  return id;
}

void Control::removeTarget(ActionId id) {
  actions_.erase(std::remove_if(actions_.begin(), actions_.end(), [&](const Entry& e) { return e.id == id; }),
                 actions_.end());
}

void Control::removeAllTargets(unsigned events) {
  // Clears only the given bits. An entry registered for TouchDown | TouchUpInside keeps firing on
  // TouchUpInside after TouchDown is removed, and entries left with no events are dropped.
  for (auto& e : actions_) e.events &= ~events;
  actions_.erase(std::remove_if(actions_.begin(), actions_.end(), [](const Entry& e) { return e.events == 0; }),
                 actions_.end());
}

bool Control::hasActions(unsigned events) const {
  return std::any_of(actions_.begin(), actions_.end(), [&](const Entry& e) { return (e.events & events) != 0; });
}

void Control::sendActions(unsigned events, const Event* event) {
  // Keeps the control alive while its actions run, and copies the matching actions first so an
  // action that adds or removes targets does not disturb the loop.
  auto keep = sharedView();
  std::vector<ActionWithEvent> toRun;
  for (const auto& e : actions_) {
    if (e.events & events) toRun.push_back(e.action);
  }
  for (auto& a : toRun) a(*this, event);
}

void Control::touchesBegan(const Touches& touches, const Event& event) {
  if (!enabled_) return;
  tracking_ = true;
  setHighlighted(true);
  sendActions(TouchDown, &event);
}

void Control::touchesMoved(const Touches& touches, const Event& event) {
  if (!tracking_) return;
  Touch* t = event.firstTouch();
  // When there is no touch in the event, it counts as outside.
  bool inside = t && pointInside(t->locationInView(this));
  setHighlighted(inside);
  sendActions(inside ? TouchDragInside : TouchDragOutside, &event);
}

void Control::touchesEnded(const Touches& touches, const Event& event) {
  // Without a matching touchesBegan, for example when the control was disabled at touch down,
  // nothing is sent.
  if (!tracking_) return;
  tracking_ = false;
  setHighlighted(false);
  Touch* t = event.firstTouch();
  bool inside = t && pointInside(t->locationInView(this));
  sendActions(inside ? TouchUpInside : TouchUpOutside, &event);
}

void Control::touchesCancelled(const Touches& touches, const Event& event) {
  if (!tracking_) return;
  tracking_ = false;
  setHighlighted(false);
  sendActions(TouchCancel, &event);
}

bool Control::gestureRecognizerShouldBegin(GestureRecognizer& recognizer) {
  // Only tap recognisers of other views are refused, and only when this control has actions for
  // TouchUpInside, TouchDown or ValueChanged. The control's own recogniser still begins.
  if (recognizer.kind() == GestureKind::Tap && recognizer.view() != this &&
      hasActions(TouchUpInside | TouchDown | ValueChanged)) {
    return false;
  }
  return true;
}

View* Control::hitTest(Point point) { return View::hitTest(point); }

}  // namespace ui
