#pragma once
#include "platform/ui/GestureRecognizer.h"

namespace ui {

// Follows two fingers moving apart or together: scale relative to the start.
class PinchGestureRecognizer : public GestureRecognizer {
 public:
  using GestureRecognizer::GestureRecognizer;
  GestureKind kind() const override { return GestureKind::Pinch; }
  double scale = 1;
  double velocity = 0;
};

}  // namespace ui
