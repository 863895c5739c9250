#pragma once
// Told of the download-quality chooser's rows: 0 to 2 when a row was tapped,
// kConfirmed when the choice was stored and the chooser should close.

#include <cstdint>

#include "platform/ui/Weak.h"

class DemoViewDelegate : public ui::Delegate {
 public:
  static constexpr int64_t kConfirmed = 4;
  virtual void selectRowWith(int64_t row) {}
};
