/*
 * Value types for layout and drawing. Rect stores an origin and a size; its min, max and mid
 * accessors derive the edges, and a width or height of zero or less makes it empty. Rectangle
 * tests and set operations treat empty rectangles as holding nothing. AffineTransform maps points
 * by the formula above it, and concat chains transforms in the order they apply.
 */
#pragma once
// Plain geometry in points (double): points, sizes, rectangles, insets,
// ranges of text (in UTF-16 units, as the platform counted them) and affine
// transforms.

#include <cmath>
#include <cstddef>
#include <string>

namespace ui {

struct Point {
  double x = 0;
  double y = 0;
  bool operator==(const Point&) const = default;
};

struct Size {
  double width = 0;
  double height = 0;
  bool operator==(const Size&) const = default;
};

struct Rect {
  Point origin;
  Size size;

  Rect() = default;
  Rect(double x, double y, double w, double h) : origin{x, y}, size{w, h} {}
  Rect(Point o, Size s) : origin(o), size(s) {}
  bool operator==(const Rect&) const = default;

  double x() const { return origin.x; }
  double y() const { return origin.y; }
  double width() const { return size.width; }
  double height() const { return size.height; }
  double minX() const { return origin.x; }
  double minY() const { return origin.y; }
  double maxX() const { return origin.x + size.width; }
  double maxY() const { return origin.y + size.height; }
  double midX() const { return origin.x + size.width / 2; }
  double midY() const { return origin.y + size.height / 2; }
  Point center() const { return {midX(), midY()}; }
  // Negative sizes count as empty too; no method here normalises them.
  bool isEmpty() const { return size.width <= 0 || size.height <= 0; }

  // Half-open on the far edges, as the platform's hit tests were.
  bool contains(Point p) const { return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY(); }
  // Empty rectangles never intersect anything, and edges that only touch do not count: (0,0,10,10)
  // and (10,0,5,5) do not intersect.
  bool intersects(const Rect& r) const {
    return !isEmpty() && !r.isEmpty() && minX() < r.maxX() && r.minX() < maxX() && minY() < r.maxY() &&
           r.minY() < maxY();
  }
  Rect intersection(const Rect& r) const;
  Rect unionWith(const Rect& r) const;
  Rect offsetBy(double dx, double dy) const { return {origin.x + dx, origin.y + dy, size.width, size.height}; }
  // Positive values shrink the rectangle on both sides: insetBy(2, 3) on (0,0,10,10) gives
  // (2,3,6,4).
  Rect insetBy(double dx, double dy) const {
    return {origin.x + dx, origin.y + dy, size.width - 2 * dx, size.height - 2 * dy};
  }
};

struct EdgeInsets {
  double top = 0;
  double left = 0;
  double bottom = 0;
  double right = 0;
  bool operator==(const EdgeInsets&) const = default;
};

Rect insetRect(const Rect& r, const EdgeInsets& insets);

// A range of text in UTF-16 code units.
struct Range {
  size_t location = 0;
  size_t length = 0;
  // The position just past the range, so a range of {3, 2} covers 3 and 4 and ends at 5.
  size_t end() const { return location + length; }
  bool operator==(const Range&) const = default;
};

// x' = a*x + c*y + tx, y' = b*x + d*y + ty
struct AffineTransform {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
  bool operator==(const AffineTransform&) const = default;

  static AffineTransform identity() { return {}; }
  static AffineTransform scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
  // Under the apply formula, rotation(pi/2) maps (1,0) to about (0,1).
  static AffineTransform rotation(double radians) {
    return {std::cos(radians), std::sin(radians), -std::sin(radians), std::cos(radians), 0, 0};
  }
  static AffineTransform translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
  bool isIdentity() const { return *this == AffineTransform{}; }
  Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
  // This transform followed by `t`.
  AffineTransform concat(const AffineTransform& t) const;
  // These read the first column (a, b): for rotation(r) the angle is r and scaleX is 1; for
  // scale(2,3) scaleX is 2.
  double rotationAngle() const { return std::atan2(b, a); }
  double scaleX() const { return std::sqrt(a * a + b * b); }
};

std::string toString(Point p);
std::string toString(Size s);
std::string toString(const Rect& r);

}  // namespace ui
