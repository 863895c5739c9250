#pragma once
// A plain button that carries the address of a medium for its owner (the
// chat cells' play buttons).

#include <string>

#include "platform/ui/Button.h"

class Button : public ui::Button {
 public:
  explicit Button(ui::Rect frame = {}) : ui::Button(frame, ui::ButtonType::Custom) {}

  // The address of the medium the button plays; set and read by its owner.
  std::string mediaURL;
  void setMediaURL(const std::string& url) { mediaURL = url; }
};
