#pragma once
// Colours as red, green, blue and alpha fractions (0..1). The default colour
// is clear. A colour may instead be a pattern made of a named image.

#include <string>

namespace ui {

struct Color {
  double red = 0;
  double green = 0;
  double blue = 0;
  double alpha = 0;
  std::string patternImage;  // non-empty: a pattern of this named image

  bool operator==(const Color&) const = default;

  // Components 0..255, alpha 0..1.
  static Color rgb(double r, double g, double b, double a = 1.0) { return {r / 255.0, g / 255.0, b / 255.0, a, {}}; }
  static Color fractions(double r, double g, double b, double a = 1.0) { return {r, g, b, a, {}}; }
  static Color white(double level, double a = 1.0) { return {level, level, level, a, {}}; }
  static Color pattern(const std::string& imageName) { return {0, 0, 0, 1, imageName}; }

  static Color clearColor() { return {}; }
  static Color blackColor() { return white(0); }
  static Color whiteColor() { return white(1); }
  static Color grayColor() { return white(0.5); }
  static Color lightGrayColor() { return white(2.0 / 3.0); }
  static Color darkGrayColor() { return white(1.0 / 3.0); }
  static Color redColor() { return fractions(1, 0, 0); }
  static Color greenColor() { return fractions(0, 1, 0); }
  static Color blueColor() { return fractions(0, 0, 1); }
  static Color orangeColor() { return fractions(1, 0.5, 0); }
  static Color yellowColor() { return fractions(1, 1, 0); }

  bool isClear() const { return alpha <= 0 && patternImage.empty(); }
  Color withAlpha(double a) const {
    Color c = *this;
    c.alpha = a;
    return c;
  }
  // "#RRGGBB" or "#RRGGBBAA", or "pattern:name".
  std::string toString() const;
};

}  // namespace ui
