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
  std::weak_ptr<View> view;  // the view the touch started in
  Point location;            // in the window
  Point previousLocation;    // in the window
  TouchPhase phase = TouchPhase::Began;
  int tapCount = 1;
  double timestamp = 0;

  Point locationInView(const View* view) const;
  Point previousLocationInView(const View* view) const;
};

using Touches = std::vector<std::shared_ptr<Touch>>;

}  // namespace ui
