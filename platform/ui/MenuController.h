#pragma once
// The edit menu shown over a view (for example "复制" after a long press on a
// copyable label). Its items are tapped by title like other buttons.
//
// The menu belongs to the moment it was asked for: it closes when its view
// leaves the window, when any other touch reaches the window, and when the
// screen holding its view begins to go (a push, a pop, a presentation over
// it, a tab switch). It never shows over a later screen.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Geometry.h"

namespace ui {

class DescribeContext;
class View;

class MenuController {
 public:
  struct Item {
    std::string title;
    std::function<void()> action;
  };

  MenuController() = default;
  static MenuController& shared();

  void show(std::vector<Item> items, View* targetView, Rect targetRect);
  void hide();
  bool isVisible() const { return visible_; }
  const std::vector<Item>& items() const { return items_; }
  View* targetView() const { return target_.lock().get(); }
  // A tap on the item: runs it and hides the menu. False when not shown.
  bool tap(const std::string& title);

  void describe(DescribeContext& context) const;

  // Closes the menu of the current application when its view is `view` or
  // lies inside it (the view leaving the window, its screen going). Does
  // nothing without an application context.
  static void closeWithin(const View& view);
  // Closes the menu of the current application, if one is shown (another
  // touch).
  static void closeAny();

 private:
  std::vector<Item> items_;
  std::weak_ptr<View> target_;
  Rect rect_;
  bool visible_ = false;
};

}  // namespace ui
