#pragma once
// A touch event: every touch of one gesture step and the time.

#include "platform/ui/Touch.h"

namespace ui {

struct Event {
  double timestamp = 0;
  Touches allTouches;

  // The first touch, or nullptr.
  Touch* firstTouch() const { return allTouches.empty() ? nullptr : allTouches.front().get(); }
};

}  // namespace ui
