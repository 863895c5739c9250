#pragma once
// A layer that strokes and fills a path (recorded, not drawn).

#include <optional>

#include "platform/ui/BezierPath.h"
#include "platform/ui/Layer.h"

namespace ui {

class ShapeLayer : public Layer {
 public:
  BezierPath path;
  std::optional<Color> fillColor = Color::blackColor();  // nullopt: no fill
  std::optional<Color> strokeColor;
  double lineWidth = 1;
  double strokeStart = 0;
  double strokeEnd = 1;
  std::string lineCap = "butt";
};

}  // namespace ui
