#pragma once
#include "platform/ui/GestureRecognizer.h"

namespace ui {

// Recognises a press held for minimumPressDuration: Began, then Ended when
// the finger lifts.
class LongPressGestureRecognizer : public GestureRecognizer {
 public:
  using GestureRecognizer::GestureRecognizer;
  GestureKind kind() const override { return GestureKind::LongPress; }
  double minimumPressDuration = 0.5;
  double allowableMovement = 10;
};

}  // namespace ui
