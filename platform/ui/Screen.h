#pragma once
// The phone's screen: 320 x 568 points by default, 320 x 480 selectable,
// at scale 2, portrait. The bounds always report portrait metrics; screens
// shown in landscape work with the swapped numbers themselves.

#include "platform/ui/Geometry.h"

namespace ui {

class Screen {
 public:
  static constexpr Size kTallSize{320, 568};
  static constexpr Size kShortSize{320, 480};
  static constexpr double kStatusBarHeight = 20;

  Screen() = default;
  static Screen& main();

  Rect bounds() const { return {0, 0, size_.width, size_.height}; }
  Size size() const { return size_; }
  void setSize(Size size) { size_ = size; }
  double scale = 2;
  // The bounds without the status bar.
  Rect applicationFrame() const { return {0, kStatusBarHeight, size_.width, size_.height - kStatusBarHeight}; }

 private:
  Size size_ = kTallSize;
};

}  // namespace ui
