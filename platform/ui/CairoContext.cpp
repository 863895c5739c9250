/*
 * Draws through cairo. Each drawing call first runs enter, which saves cairo's state, sets cairo's
 * matrix to this context's current transform followed by the transform cairo had when setTarget
 * took it over, and sets the blend operator. The call restores cairo's state when it is done.
 * Colours combine the colour's own alpha with the context alpha. With no target, every drawing
 * call returns without drawing.
 */
#include "platform/ui/CairoContext.h"

#include <cairo.h>

#include "platform/pdf/Page.h"

namespace ui {

namespace {

cairo_operator_t toOperator(BlendMode mode) {
  switch (mode) {
    case BlendMode::Multiply:
      return CAIRO_OPERATOR_MULTIPLY;
    case BlendMode::Clear:
      return CAIRO_OPERATOR_CLEAR;
    case BlendMode::Normal:
      break;
  }
  return CAIRO_OPERATOR_OVER;
}

cairo_line_cap_t toCap(LineCap cap) {
  switch (cap) {
    case LineCap::Round:
      return CAIRO_LINE_CAP_ROUND;
    case LineCap::Square:
      return CAIRO_LINE_CAP_SQUARE;
    case LineCap::Butt:
      break;
  }
  return CAIRO_LINE_CAP_BUTT;
}

}  // namespace

CairoContext::CairoContext(cairo_t* cr) { setTarget(cr); }

// Records cairo's matrix at this moment, so enter composes user transforms onto it rather than
// onto whatever cairo holds later.
void CairoContext::setTarget(cairo_t* cr) {
  cr_ = cr;
  if (!cr_) return;
  cairo_matrix_t m;
  cairo_get_matrix(cr_, &m);
  base_[0] = m.xx;
  base_[1] = m.yx;
  base_[2] = m.xy;
  base_[3] = m.yy;
  base_[4] = m.x0;
  base_[5] = m.y0;
}

bool CairoContext::enter() {
  if (!cr_) return false;
  // Each successful enter must be paired with a cairo_restore, which every drawing method does at
  // its end.
  cairo_save(cr_);
  const AffineTransform& t = ctm();
  cairo_matrix_t user, base, both;
  cairo_matrix_init(&user, t.a, t.b, t.c, t.d, t.tx, t.ty);
  cairo_matrix_init(&base, base_[0], base_[1], base_[2], base_[3], base_[4], base_[5]);
  // cairo_matrix_multiply applies user first, then base.
  cairo_matrix_multiply(&both, &user, &base);
  cairo_set_matrix(cr_, &both);
  cairo_set_operator(cr_, toOperator(blendMode()));
  return true;
}

void CairoContext::setColor(const Color& color, double alpha) {
  // Example: a colour with alpha 0.5 drawn at context alpha 0.4 is painted at 0.2.
  cairo_set_source_rgba(cr_, color.red, color.green, color.blue, color.alpha * alpha);
}

void CairoContext::fillRect(const Rect& rect) {
  if (!enter()) return;
  setColor(fillColor(), alpha());
  cairo_rectangle(cr_, rect.x(), rect.y(), rect.width(), rect.height());
  cairo_fill(cr_);
  cairo_restore(cr_);
}

void CairoContext::strokePath(const BezierPath& path, BlendMode mode, double a) {
  if (!enter()) return;
  // The path call's own blend mode replaces the one enter set.
  cairo_set_operator(cr_, toOperator(mode));
  setColor(strokeColor(), alpha() * a);
  cairo_set_line_width(cr_, path.lineWidth);
  cairo_set_line_cap(cr_, toCap(path.lineCap));
  for (const auto& e : path.elements) {
    switch (e.kind) {
      case BezierPath::Kind::MoveTo:
        cairo_move_to(cr_, e.point.x, e.point.y);
        break;
      case BezierPath::Kind::LineTo:
        cairo_line_to(cr_, e.point.x, e.point.y);
        break;
      case BezierPath::Kind::QuadTo: {
        // The quadratic curve as the cubic one with the same shape.
        double x0 = e.control1.x, y0 = e.control1.y;
        // With no current point, the start falls back to the control point, which makes the first
        // cubic control equal to the control itself.
        if (cairo_has_current_point(cr_)) cairo_get_current_point(cr_, &x0, &y0);
        const Point& c = e.control1;
        const Point& p = e.point;
        // Each cubic control lies two thirds of the way from an end point towards the quadratic
        // control. Example: start (0,0), control (3,0) and end (3,3) give controls (2,0) and
        // (3,1).
        cairo_curve_to(cr_, x0 + 2.0 / 3 * (c.x - x0), y0 + 2.0 / 3 * (c.y - y0), p.x + 2.0 / 3 * (c.x - p.x),
                       p.y + 2.0 / 3 * (c.y - p.y), p.x, p.y);
        break;
      }
      case BezierPath::Kind::CurveTo:
        cairo_curve_to(cr_, e.control1.x, e.control1.y, e.control2.x, e.control2.y, e.point.x, e.point.y);
        break;
      case BezierPath::Kind::Arc:
        // Clockwise on a y-downwards screen is cairo's positive direction.
        if (e.clockwise) {
          cairo_arc(cr_, e.point.x, e.point.y, e.radius, e.startAngle, e.endAngle);
        } else {
          cairo_arc_negative(cr_, e.point.x, e.point.y, e.radius, e.startAngle, e.endAngle);
        }
        break;
      case BezierPath::Kind::Close:
        cairo_close_path(cr_);
        break;
    }
  }
  cairo_stroke(cr_);
  cairo_restore(cr_);
}

void CairoContext::drawPdfPage(const pdf::Page& page) {
  if (!enter()) return;
  // The page draws itself y-downwards from its top left corner.
  cairo_translate(cr_, 0, page.height());
  cairo_scale(cr_, 1, -1);
  bool faded = alpha() < 1.0;
  // The page is drawn into a group and painted once with the alpha, so overlapping parts fade as a
  // whole instead of stacking their transparency.
  if (faded) cairo_push_group(cr_);
  page.render(cr_);
  if (faded) {
    cairo_pop_group_to_source(cr_);
    cairo_paint_with_alpha(cr_, alpha());
  }
  cairo_restore(cr_);
}

}  // namespace ui
