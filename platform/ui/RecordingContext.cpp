/*
 * Records drawing calls as DrawingStep values instead of rendering them. begin takes a snapshot of
 * the current transform and blend mode, each drawing method fills in its own fields and appends
 * the step, and the query methods read the list back in drawing order.
 */
#include "platform/ui/RecordingContext.h"

#include <cmath>

#include "platform/pdf/Page.h"

namespace ui {

std::vector<Point> DrawingStep::devicePoints() const {
  std::vector<Point> out;
  for (const auto& e : path.elements) {
    // Close elements are skipped; each other element's point is mapped through the step's
    // transform.
    if (e.kind != BezierPath::Kind::Close) out.push_back(ctm.apply(e.point));
  }
  return out;
}

double DrawingStep::deviceLineWidth() const {
  // The width scaled by the transform's mean scale (exact for uniform ones).
  return path.lineWidth * std::sqrt(std::abs(ctm.a * ctm.d - ctm.b * ctm.c));
}

DrawingStep RecordingContext::begin(DrawingStep::Kind kind) const {
  DrawingStep s;
  s.kind = kind;
  s.ctm = ctm();
  s.blend = blendMode();
  return s;
}

void RecordingContext::fillRect(const Rect& rect) {
  DrawingStep s = begin(DrawingStep::Kind::FillRect);
  s.rect = rect;
  // The context's overall alpha multiplies the colour's own alpha, so 0.5 and 0.5 give 0.25.
  s.color = fillColor().withAlpha(fillColor().alpha * alpha());
  steps_.push_back(std::move(s));
}

void RecordingContext::strokePath(const BezierPath& path, BlendMode mode, double a) {
  DrawingStep s = begin(DrawingStep::Kind::StrokePath);
  s.path = path;
  // The blend mode passed in replaces the one begin read from the context.
  s.blend = mode;
  s.color = strokeColor().withAlpha(strokeColor().alpha * alpha() * a);
  steps_.push_back(std::move(s));
}

void RecordingContext::drawPdfPage(const pdf::Page& page) {
  DrawingStep s = begin(DrawingStep::Kind::DrawPdfPage);
  s.pageNumber = page.number();
  s.document = page.documentName();
  s.pageSize = {page.width(), page.height()};
  steps_.push_back(std::move(s));
}

std::vector<const DrawingStep*> RecordingContext::stepsOf(DrawingStep::Kind kind) const {
  std::vector<const DrawingStep*> out;
  for (const auto& s : steps_) {
    if (s.kind == kind) out.push_back(&s);
  }
  return out;
}

const DrawingStep* RecordingContext::lastPage() const {
  for (auto it = steps_.rbegin(); it != steps_.rend(); ++it) {
    if (it->kind == DrawingStep::Kind::DrawPdfPage) return &*it;
  }
  return nullptr;
}

}  // namespace ui
