#pragma once
// A label whose text a person can copy: a long press shows the menu with
// one item (copyTitle, "复制" by default) that puts the text on the general
// pasteboard.

#include <string>

#include "platform/ui/Label.h"

namespace ui {

class CopyableLabel : public Label {
 public:
  explicit CopyableLabel(Rect frame = {});
  std::string copyTitle = "\xE5\xA4\x8D\xE5\x88\xB6";  // 复制
  void showCopyMenu();
};

}  // namespace ui
