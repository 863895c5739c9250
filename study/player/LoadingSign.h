#pragma once
// The sign a player shows while its media loads: a dark translucent square
// with a turning spinner, hidden until the player needs it. Every player
// (embedded, single, three-screen) shows the same one.
#include <memory>

#include "platform/ui/Geometry.h"

namespace ui {
class View;
}

namespace player {

std::shared_ptr<ui::View> makeLoadingSign(const ui::Rect& frame);

}  // namespace player
