#pragma once
// A pen stroke on a PDF page: at once the stroke's path and the tool that
// draws it. It starts at a point, grows as the touch moves and strokes
// itself, with its colour and opacity, into the current graphics context
// (GraphicsContext.h). The pen (DrawingPenTool) smooths the touch samples
// into quadratic curves, the line tool (DrawingLineTool) joins them with
// straight segments; a stroke's width is the path's own.
//
//   auto pen = std::make_shared<DrawingPenTool>();
//   pen->lineColor = ui::Color::redColor();
//   pen->lineAlpha = 1.0;
//   pen->lineWidth = 4;
//   pen->setInitialPoint(p);
//   pen->moveFromPoint(previous, now);          // on every touch move
//   { ui::GraphicsContextScope s(ctx); pen->draw(); }
//
// A stroke belongs to the page view's lists only. THREADS: any one thread
// at a time (a background save draws copies of the page's strokes).

#include "platform/ui/BezierPath.h"
#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"

class DrawingTool : public ui::BezierPath {
 public:
  // A new stroke has round ends and is invisible until lineAlpha is set.
  DrawingTool();
  virtual ~DrawingTool() = default;

  ui::Color lineColor = ui::Color::blackColor();
  double lineAlpha = 0;

  // The stroke starts at `point`.
  void setInitialPoint(ui::Point point);
  // The touch moved from `from` to `to`.
  virtual void moveFromPoint(ui::Point from, ui::Point to) = 0;
  // Strokes the path in lineColor at lineAlpha, normal blending, into the
  // current graphics context (nothing outside drawing).
  void draw() const;
};
