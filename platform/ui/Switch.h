#pragma once
// An on/off switch; a tap toggles it and sends ValueChanged.

#include <optional>

#include "platform/ui/Control.h"

namespace ui {

class Switch : public Control {
 public:
  explicit Switch(Rect frame = {});
  bool isOn() const { return on_; }
  void setOn(bool on, bool animated = false) { on_ = on; }
  std::optional<Color> onTintColor;

  void touchesEnded(const Touches& touches, const Event& event) override;
  void describe(DescribeContext& context) const override;

 private:
  bool on_ = false;
};

}  // namespace ui
