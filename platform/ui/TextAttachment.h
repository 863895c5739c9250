#pragma once
// An image placed in attributed text as one character (U+FFFC) with its own
// bounds; the image may be absent (the character still takes its place).

#include <memory>

#include "platform/ui/Geometry.h"

namespace ui {

class Image;

struct TextAttachment {
  std::shared_ptr<Image> image;
  Rect bounds;
};

}  // namespace ui
