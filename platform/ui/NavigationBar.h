#pragma once
// The bar at the top of a navigation container: the top item's title (or
// title view), its left items (or a back button naming the previous
// screen), its right items. Bar items appear as buttons (or their custom
// views) inside the bar, so they are tapped like any other control.
//
// The appearance settings (NavigationBar::appearance()) apply to bars made
// afterwards, including those of containers presented later.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/Font.h"
#include "platform/ui/View.h"

namespace ui {

class BarButtonItem;
class Image;
class NavigationItem;

enum class BarStyle { Default, Black };

class NavigationBar : public View {
 public:
  struct Appearance {
    std::optional<Color> barTintColor;
    std::optional<Color> tintColor;
    std::optional<Font> titleFont;
    std::optional<Color> titleColor;
    std::shared_ptr<Image> backgroundImage;
  };
  static Appearance& appearance();
  static constexpr double kHeight = 44;

  explicit NavigationBar(Rect frame = {});

  BarStyle barStyle = BarStyle::Default;
  std::optional<Color> barTintColor;
  bool translucent = true;
  std::optional<Font> titleFont;
  std::optional<Color> titleColor;
  std::shared_ptr<Image> backgroundImage;
  std::shared_ptr<Image> shadowImage;

  const std::vector<std::shared_ptr<NavigationItem>>& items() const { return items_; }
  void setItems(std::vector<std::shared_ptr<NavigationItem>> items);
  NavigationItem* topItem() const { return items_.empty() ? nullptr : items_.back().get(); }
  NavigationItem* backItem() const { return items_.size() < 2 ? nullptr : items_[items_.size() - 2].get(); }

  // Called when the generated back button is tapped.
  std::function<void()> onBack;

  // The text of the back button shown now ("" when none).
  std::string backButtonTitle() const;
  // Rebuilds the bar's content from the top item.
  void refresh();

  void layoutSubviews() override;
  void describe(DescribeContext& context) const override;

 private:
  std::shared_ptr<View> viewFor(const std::shared_ptr<BarButtonItem>& item);
  std::vector<std::shared_ptr<NavigationItem>> items_;
  bool dirty_ = true;
};

}  // namespace ui
