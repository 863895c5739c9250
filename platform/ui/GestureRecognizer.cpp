/*
 * Keeps a recogniser's target actions and its last state, location and touch count, all of which
 * the driver sets through fire(). Actions read them back during the call, with locations changed
 * from window to view coordinates on request.
 */
#include "platform/ui/GestureRecognizer.h"

#include "platform/ui/View.h"

namespace ui {

GestureRecognizer::GestureRecognizer(Action action) {
  // An empty std::function is not stored, so fire() never calls an empty action.
  if (action) actions_.push_back(std::move(action));
}

void GestureRecognizer::addTarget(Action action) {
  if (action) actions_.push_back(std::move(action));
}

Point GestureRecognizer::locationInView(const View* v) const {
  // location_ is in window coordinates; with a null view the window point comes back unchanged.
  return v ? v->convertPointFrom(location_, nullptr) : location_;
}

void GestureRecognizer::fire(GestureState s, Point locationInWindow, size_t touches) {
  state = s;
  location_ = locationInWindow;
  touches_ = touches;
  // Holding a shared_ptr keeps the recogniser alive if an action drops the last other owner. It
  // also needs the recogniser to be owned by a shared_ptr.
  auto keep = shared_from_this();
  // Calling a copy lets an action add or remove targets without disturbing this loop; those
  // changes take effect from the next fire.
  auto actions = actions_;
  for (auto& a : actions) a(*this);
  // Actions see the final state during the call; the reset afterwards lets the next gesture start
  // from Possible.
  if (s == GestureState::Ended || s == GestureState::Cancelled || s == GestureState::Failed) {
    state = GestureState::Possible;
  }
}

}  // namespace ui
