#pragma once
// The bar of tabs at the bottom of a tab container: one button per item,
// the selected one marked. A tap on an item tells the delegate (the tab
// container).

#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/View.h"
#include "platform/ui/Weak.h"

namespace ui {

class Image;
class TabBar;
class TabBarItem;

class TabBarDelegate : public Delegate {
 public:
  virtual void tabBarDidSelectItem(TabBar& tabBar, TabBarItem& item) {}
};

class TabBar : public View {
 public:
  static constexpr double kHeight = 49;

  struct Appearance {
    std::optional<Color> tintColor;
    std::optional<Color> barTintColor;
    std::shared_ptr<Image> backgroundImage;
    std::shared_ptr<Image> selectionIndicatorImage;
  };
  static Appearance& appearance();

  explicit TabBar(Rect frame = {});

  Weak<TabBarDelegate> delegate;
  std::optional<Color> barTintColor;
  std::shared_ptr<Image> backgroundImage;
  std::shared_ptr<Image> selectionIndicatorImage;
  std::optional<Color> selectedImageTintColor;

  const std::vector<std::shared_ptr<TabBarItem>>& items() const { return items_; }
  void setItems(std::vector<std::shared_ptr<TabBarItem>> items, bool animated = false);
  TabBarItem* selectedItem() const { return selected_.get(); }
  void setSelectedItem(TabBarItem* item);
  int selectedIndex() const;

  void describe(DescribeContext& context) const override;

 private:
  void rebuild();
  std::vector<std::shared_ptr<TabBarItem>> items_;
  std::shared_ptr<TabBarItem> selected_;
};

}  // namespace ui
