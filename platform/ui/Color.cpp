/*
 * Formats a colour as hex, rounding each fraction times 255 (0.5 gives 128, or 80). Alpha below 1
 * adds a fourth pair, and patterns print their image name.
 */
#include "platform/ui/Color.h"

#include <cmath>
#include <cstdio>

namespace ui {

std::string Color::toString() const {
  if (!patternImage.empty()) return "pattern:" + patternImage;
  auto c = [](double v) { return static_cast<int>(std::lround(v * 255.0)); };
  char buf[16];
  if (alpha >= 1.0) {
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X", c(red), c(green), c(blue));
  } else {
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X%02X", c(red), c(green), c(blue), c(alpha));
  }
  return buf;
}

}  // namespace ui
