#pragma once
// A font: family, point size and weight. Only the size and the weight take
// part in text measurement (see TextMetrics.h).

#include <string>

namespace ui {

struct Font {
  std::string family = "System";
  double size = 17;
  bool bold = false;

  bool operator==(const Font&) const = default;

  static Font system(double size) { return Font{"System", size, false}; }
  static Font boldSystem(double size) { return Font{"System", size, true}; }
  static Font named(const std::string& family, double size) {
    bool isBold = family.find("Bold") != std::string::npos || family.find("bold") != std::string::npos;
    return Font{family, size, isBold};
  }
  Font withSize(double s) const { return Font{family, s, bold}; }
  // Height of one line of this font (TextMetrics::lineHeight).
  double lineHeight() const;
};

}  // namespace ui
