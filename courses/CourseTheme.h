#pragma once
// The look shared by the course screens.

#include <cstddef>
#include <string>

#include "platform/ui/AttributedString.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"

namespace courses {

// The theme colour: selected tabs, markers, chosen rows, highlighted numbers.
inline const ui::Color kThemeColor = ui::Color::rgb(0, 113, 220);

// The text in the font with `length` UTF-16 units from `location` (a number
// inside it) drawn in the theme colour; a range past the end is cut.
ui::AttributedString highlighted(const std::string& text, size_t location, size_t length, const ui::Font& font);

}  // namespace courses
