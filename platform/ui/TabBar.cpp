/*
 * Lays out one custom Button per TabBarItem across the bar's width, and rebuilds all of them
 * whenever the items or the selection change. A tap goes to the delegate if one is set; otherwise
 * the bar selects the item itself. The selected item is held by shared_ptr and is kept only while
 * it is among the current items.
 */
#include "platform/ui/TabBar.h"

#include <algorithm>

#include "platform/base/AppContext.h"
#include "platform/ui/Button.h"
#include "platform/ui/Describe.h"
#include "platform/ui/Image.h"
#include "platform/ui/TabBarItem.h"

namespace ui {

namespace {
struct TabBarAppearanceHolder {
  TabBar::Appearance value;
};
}  // namespace

// There is one Appearance per AppContext, created on first access through single<>().
TabBar::Appearance& TabBar::appearance() { return base::AppContext::current().single<TabBarAppearanceHolder>().value; }

TabBar::TabBar(Rect frame) : View(frame) {
  // A bar built with no current AppContext skips the appearance defaults rather than calling
  // appearance().
  if (base::AppContext::currentIfAny()) {
    const Appearance& a = appearance();
    if (a.tintColor) setTintColor(*a.tintColor);
    barTintColor = a.barTintColor;
    backgroundImage = a.backgroundImage;
    selectionIndicatorImage = a.selectionIndicatorImage;
  }
}

void TabBar::setItems(std::vector<std::shared_ptr<TabBarItem>> items, bool) {
  items_ = std::move(items);
  // A selection that is not among the new items is dropped, so selectedIndex reports only current
  // items.
  if (selected_ && std::find(items_.begin(), items_.end(), selected_) == items_.end()) selected_.reset();
  rebuild();
}

void TabBar::setSelectedItem(TabBarItem* item) {
  selected_.reset();
  for (auto& i : items_) {
    // Items are matched by address. An item not in the list, including null, leaves nothing
    // selected.
    if (i.get() == item) selected_ = i;
  }
  rebuild();
}

int TabBar::selectedIndex() const {
  for (size_t i = 0; i < items_.size(); ++i) {
    if (items_[i] == selected_) return static_cast<int>(i);
  }
  return -1;
}

void TabBar::rebuild() {
  removeAllSubviews();
  if (items_.empty()) return;
  // The buttons get equal widths. For example, a 320-wide bar with 4 items gives 80-point buttons
  // at x 0, 80, 160 and 240.
  double w = bounds().width() / static_cast<double>(items_.size());
  // The button handlers capture the bar and the item weakly, so they do not keep either alive. The
  // handler does nothing once either is gone.
  std::weak_ptr<View> weak = sharedView();
  for (size_t i = 0; i < items_.size(); ++i) {
    auto& item = items_[i];
    auto b = Button::make(ButtonType::Custom, {w * static_cast<double>(i), 0, w, bounds().height()});
    b->setTitle(item->title);
    b->setImage(item->image);
    if (item->selectedImage) b->setImage(item->selectedImage, StateSelected);
    b->setSelected(item == selected_);
    b->setEnabled(item->enabled);
    b->tag = item->tag;
    std::weak_ptr<TabBarItem> weakItem = item;
    b->addTarget(TouchUpInside, [weak, weakItem](Control&) {
      auto v = weak.lock();
      auto it = weakItem.lock();
      if (!v || !it) return;
      auto* bar = static_cast<TabBar*>(v.get());
      if (auto* d = bar->delegate.get()) {
        d->tabBarDidSelectItem(*bar, *it);
      } else {
        bar->setSelectedItem(it.get());
      }
    });
    addSubview(b);
  }
}

void TabBar::describe(DescribeContext& context) const {
  std::string s = "tabs:";
  for (size_t i = 0; i < items_.size(); ++i) {
    const auto& item = items_[i];
    // An untitled item with an image is shown by the image's label in brackets, and the selected
    // item is bracketed. For example, Home selected and Mail with badge 3 gives "tabs: [Home] |
    // Mail(3)".
    std::string t = item->title.empty() && item->image ? "[" + item->image->label() + "]" : item->title;
    if (item->badgeValue) t += "(" + *item->badgeValue + ")";
    s += (i ? " | " : " ") + (item == selected_ ? "[" + t + "]" : t);
  }
  context.line(s);
}

}  // namespace ui
