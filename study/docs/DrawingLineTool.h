#pragma once
// The line tool: each touch move adds a straight segment from the stroke's
// current point to where the touch went.

#include "study/docs/DrawingTool.h"

class DrawingLineTool : public DrawingTool {
 public:
  void moveFromPoint(ui::Point from, ui::Point to) override;
};
