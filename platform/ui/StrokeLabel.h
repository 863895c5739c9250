#pragma once
// A label drawn with an outline (stroke) and a soft shadow, for captions over
// pictures. The decoration is recorded only.

#include <optional>

#include "platform/ui/Label.h"

namespace ui {

class StrokeLabel : public Label {
 public:
  using Label::Label;
  std::optional<Color> strokeColor = Color::blackColor();
  double strokeWidth = 1;
  double shadowBlur = 0;
};

}  // namespace ui
