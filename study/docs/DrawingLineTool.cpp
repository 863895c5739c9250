/*
 * Ignores the move's start and draws straight to its end.
 */
#include "study/docs/DrawingLineTool.h"

void DrawingLineTool::moveFromPoint(ui::Point, ui::Point to) { lineTo(to); }
