#pragma once
// The pen: each touch move adds a quadratic curve from the stroke's current
// point to the midpoint of the move, bent towards the point the touch came
// from, so that the stroke runs smoothly through the midpoints of the touch
// path. It ends at the midpoint of its last move (the last half-move is not
// drawn); a stroke without a move leaves no mark.

#include "study/docs/DrawingTool.h"

class DrawingPenTool : public DrawingTool {
 public:
  void moveFromPoint(ui::Point from, ui::Point to) override;
};
