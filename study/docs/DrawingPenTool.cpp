/*
 * Curves to each move's midpoint, with the move's start as control.
 */
#include "study/docs/DrawingPenTool.h"

void DrawingPenTool::moveFromPoint(ui::Point from, ui::Point to) {
  quadTo({(from.x + to.x) / 2, (from.y + to.y) / 2}, from);
}
