#pragma once
// A bar of items (buttons, spaces), as used above the keyboard and at the
// bottom of a navigation container.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/NavigationBar.h"

namespace ui {

class Toolbar : public View {
 public:
  explicit Toolbar(Rect frame = {});

  BarStyle barStyle = BarStyle::Default;
  std::optional<Color> barTintColor;
  bool translucent = true;

  const std::vector<std::shared_ptr<BarButtonItem>>& items() const { return items_; }
  void setItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool animated = false);

  void layoutSubviews() override;
  void describe(DescribeContext& context) const override;

 private:
  void rebuild();
  std::vector<std::shared_ptr<BarButtonItem>> items_;
  // Rebuilds the bar when an item changes what it shows.
  std::shared_ptr<std::function<void()>> itemsListener_;
};

}  // namespace ui
