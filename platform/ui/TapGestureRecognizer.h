#pragma once
#include "platform/ui/GestureRecognizer.h"

namespace ui {

// Recognises taps (one by default; a double tap when two are required).
class TapGestureRecognizer : public GestureRecognizer {
 public:
  using GestureRecognizer::GestureRecognizer;
  GestureKind kind() const override { return GestureKind::Tap; }
  int numberOfTapsRequired = 1;
  int numberOfTouchesRequired = 1;
};

}  // namespace ui
