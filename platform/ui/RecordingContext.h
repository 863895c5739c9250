#pragma once
// A graphics context that keeps what was drawn, as steps in order, each with
// the transform and colours it was drawn with: what a view's drawing looks
// like, checked as geometry (a stroke's points on the page) without pixels.
//
//   ui::RecordingContext rec;
//   { ui::GraphicsContextScope scope(rec); view->drawRect(view->bounds()); }
//   for (const auto& s : rec.steps()) if (s.kind == ui::DrawingStep::Kind::StrokePath) ...
//
// View::setNeedsDisplay draws into one and keeps it (View::lastDrawing).

#include <string>
#include <vector>

#include "platform/ui/GraphicsContext.h"

namespace ui {

struct DrawingStep {
  enum class Kind { FillRect, StrokePath, DrawPdfPage };
  Kind kind = Kind::FillRect;
  AffineTransform ctm;        // user space to the context's space
  Color color;                // fill or stroke colour, alpha included
  BlendMode blend = BlendMode::Normal;
  Rect rect;                  // FillRect
  BezierPath path;            // StrokePath, in user space
  int pageNumber = 0;         // DrawPdfPage
  std::string document;       // DrawPdfPage: the file name
  Size pageSize;              // DrawPdfPage: the page as read

  // A stroke's points (each element's end point) in the context's space.
  std::vector<Point> devicePoints() const;
  // A stroke's width in the context's space.
  double deviceLineWidth() const;
};

class RecordingContext : public GraphicsContext {
 public:
  RecordingContext() = default;

  void fillRect(const Rect& rect) override;
  void strokePath(const BezierPath& path, BlendMode mode = BlendMode::Normal, double alpha = 1.0) override;
  void drawPdfPage(const pdf::Page& page) override;

  const std::vector<DrawingStep>& steps() const { return steps_; }
  // The steps of one kind.
  std::vector<const DrawingStep*> stepsOf(DrawingStep::Kind kind) const;
  // The last page drawn, or nullptr.
  const DrawingStep* lastPage() const;

 private:
  DrawingStep begin(DrawingStep::Kind kind) const;
  std::vector<DrawingStep> steps_;
};

}  // namespace ui
