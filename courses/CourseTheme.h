#pragma once
// The look shared by the course screens.

#include "platform/ui/Color.h"

namespace courses {

// The theme colour: selected tabs, markers, chosen rows, highlighted numbers.
inline const ui::Color kThemeColor = ui::Color::rgb(0, 113, 220);

}  // namespace courses
