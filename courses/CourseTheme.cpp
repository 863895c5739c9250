/*
 * Builds a copy of the text in the given font with one range drawn in the theme colour.
 */
#include "courses/CourseTheme.h"

#include <algorithm>

namespace courses {

ui::AttributedString highlighted(const std::string& text, size_t location, size_t length, const ui::Font& font) {
  ui::TextAttributes attributes;
  attributes.font = font;
  ui::AttributedString out(text, attributes);
  const size_t size = out.length();
  // Nothing is coloured when the location is at or past the end. Otherwise the range is cut at the
  // end: with size 10, location 8 and length 5, units 8 and 9 are coloured.
  if (location < size) out.setColor(kThemeColor, {location, std::min(length, size - location)});
  return out;
}

}  // namespace courses
