#pragma once
#include "platform/ui/GestureRecognizer.h"

namespace ui {

enum SwipeDirection : unsigned {
  SwipeRight = 1u << 0,
  SwipeLeft = 1u << 1,
  SwipeUp = 1u << 2,
  SwipeDown = 1u << 3,
};

// Recognises a swipe in one of its directions (right by default).
class SwipeGestureRecognizer : public GestureRecognizer {
 public:
  using GestureRecognizer::GestureRecognizer;
  GestureKind kind() const override { return GestureKind::Swipe; }
  unsigned direction = SwipeRight;
  int numberOfTouchesRequired = 1;
};

}  // namespace ui
