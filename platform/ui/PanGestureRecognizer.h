#pragma once
#include "platform/ui/GestureRecognizer.h"

namespace ui {

// Follows a dragging finger: Began, Changed for each step, Ended.
class PanGestureRecognizer : public GestureRecognizer {
 public:
  using GestureRecognizer::GestureRecognizer;
  GestureKind kind() const override { return GestureKind::Pan; }

  int minimumNumberOfTouches = 1;
  int maximumNumberOfTouches = 10;

  // Movement since the gesture began (in the view's coordinates: the
  // toolkit applies no rotation to pans).
  Point translationInView(const View* view) const { return translation_; }
  void setTranslation(Point translation, const View* view) { translation_ = translation; }
  Point velocityInView(const View* view) const { return velocity_; }

  // Driver.
  void setMotion(Point translation, Point velocity) {
    translation_ = translation;
    velocity_ = velocity;
  }

 private:
  Point translation_;
  Point velocity_;
};

}  // namespace ui
