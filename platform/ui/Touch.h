#pragma once
// One finger on the screen. Locations are kept in window coordinates and
// converted into any view's coordinates on request.

#include <memory>
#include <vector>

#include "platform/ui/Geometry.h"

namespace ui {

class View;
class Window;

enum class TouchPhase { Began, Moved, Stationary, Ended, Cancelled };

struct Touch {
  // How far a finger may wander from where it came down and still tap.
  static constexpr double kTapSlop = 10;

  std::weak_ptr<View> view;  // the view the touch started in
  Point location;            // in the window
  Point previousLocation;    // in the window
  Point startLocation;       // in the window, where the finger came down
  TouchPhase phase = TouchPhase::Began;
  int tapCount = 1;
  double timestamp = 0;
  // True once the finger went further than kTapSlop from startLocation: a
  // drag, a scroll or a swipe, never a tap, wherever it ends.
  bool movedAway = false;

  Point locationInView(const View* view) const;
  Point previousLocationInView(const View* view) const;
  // Moves the finger to `point` (in the window), keeping the last location.
  void moveTo(Point point);
  bool isTap() const { return !movedAway; }
};

using Touches = std::vector<std::shared_ptr<Touch>>;

}  // namespace ui
