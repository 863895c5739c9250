/*
 * Holds the geometry code that is too long to sit in the header: rectangle intersection and union,
 * applying insets, composing affine transforms, and text forms of points, sizes and rectangles for
 * the screen description and tests.
 */
#include "platform/ui/Geometry.h"

#include <algorithm>
#include <cstdio>

namespace ui {

namespace {
// Whole numbers print with no decimals and anything else with two: 3 gives "3", 2.5 gives "2.50".
// Whole values of 1e15 or more also take the two-decimal form.
std::string num(double v) {
  char buf[64];
  if (v == std::floor(v) && std::fabs(v) < 1e15) {
    std::snprintf(buf, sizeof buf, "%.0f", v);
  } else {
    std::snprintf(buf, sizeof buf, "%.2f", v);
  }
  return buf;
}
}  // namespace

Rect Rect::intersection(const Rect& r) const {
  double x0 = std::max(minX(), r.minX());
  double y0 = std::max(minY(), r.minY());
  double x1 = std::min(maxX(), r.maxX());
  double y1 = std::min(maxY(), r.maxY());
  // Rectangles that only touch or do not overlap give the empty Rect at the origin. For example,
  // (0,0,10,10) with (5,5,10,10) gives (5,5,5,5).
  if (x1 <= x0 || y1 <= y0) return {};
  return {x0, y0, x1 - x0, y1 - y0};
}

Rect Rect::unionWith(const Rect& r) const {
  // An empty rectangle is ignored whatever its origin, so a zero-size rectangle far away does not
  // stretch the union.
  if (isEmpty()) return r;
  if (r.isEmpty()) return *this;
  double x0 = std::min(minX(), r.minX());
  double y0 = std::min(minY(), r.minY());
  double x1 = std::max(maxX(), r.maxX());
  double y1 = std::max(maxY(), r.maxY());
  return {x0, y0, x1 - x0, y1 - y0};
}

Rect insetRect(const Rect& r, const EdgeInsets& in) {
  // Insets larger than the rectangle leave a negative width or height, which isEmpty then reports
  // as empty.
  return {r.x() + in.left, r.y() + in.top, r.width() - in.left - in.right, r.height() - in.top - in.bottom};
}

AffineTransform AffineTransform::concat(const AffineTransform& t) const {
  // The product is self then t, as a point would be mapped by this->apply followed by t.apply.
  return {a * t.a + b * t.c,        a * t.b + b * t.d,        c * t.a + d * t.c,
          c * t.b + d * t.d,        tx * t.a + ty * t.c + t.tx, tx * t.b + ty * t.d + t.ty};
}

std::string toString(Point p) { return "(" + num(p.x) + ", " + num(p.y) + ")"; }
std::string toString(Size s) { return num(s.width) + "x" + num(s.height); }
std::string toString(const Rect& r) { return "(" + num(r.x()) + ", " + num(r.y()) + ", " + num(r.width()) + ", " + num(r.height()) + ")"; }

}  // namespace ui
