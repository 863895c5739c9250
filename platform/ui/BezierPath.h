#pragma once
// A path as a list of drawing steps: arcs, lines, curves. Stroking it into a
// graphics context (GraphicsContext.h) uses its own width and line cap.

#include <vector>

#include "platform/ui/Geometry.h"

namespace ui {

enum class LineCap { Butt, Round, Square };

struct BezierPath {
  enum class Kind { MoveTo, LineTo, QuadTo, CurveTo, Arc, Close };
  struct Element {
    Kind kind = Kind::MoveTo;
    Point point;
    Point control1;
    Point control2;
    // Arc: centre in `point`.
    double radius = 0;
    double startAngle = 0;
    double endAngle = 0;
    bool clockwise = true;
  };

  std::vector<Element> elements;
  double lineWidth = 1;
  LineCap lineCap = LineCap::Butt;

  static BezierPath arc(Point center, double radius, double startAngle, double endAngle, bool clockwise) {
    BezierPath p;
    p.addArc(center, radius, startAngle, endAngle, clockwise);
    return p;
  }
  void moveTo(Point p) { elements.push_back({Kind::MoveTo, p, {}, {}, 0, 0, 0, true}); }
  void lineTo(Point p) { elements.push_back({Kind::LineTo, p, {}, {}, 0, 0, 0, true}); }
  void quadTo(Point p, Point control) { elements.push_back({Kind::QuadTo, p, control, {}, 0, 0, 0, true}); }
  void curveTo(Point p, Point c1, Point c2) { elements.push_back({Kind::CurveTo, p, c1, c2, 0, 0, 0, true}); }
  void addArc(Point center, double radius, double start, double end, bool clockwise) {
    elements.push_back({Kind::Arc, center, {}, {}, radius, start, end, clockwise});
  }
  void close() { elements.push_back({Kind::Close, {}, {}, {}, 0, 0, 0, true}); }
  bool isEmpty() const { return elements.empty(); }
};

}  // namespace ui
