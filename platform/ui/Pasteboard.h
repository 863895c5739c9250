#pragma once
// The general pasteboard: one text.

#include <optional>
#include <string>

namespace ui {

class Pasteboard {
 public:
  Pasteboard() = default;
  static Pasteboard& general();
  std::optional<std::string> string;
};

}  // namespace ui
