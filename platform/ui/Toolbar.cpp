/*
 * Lays a toolbar's items out as one row of views from left to right. setItems stores the items,
 * hands each the same listener so that any item change calls rebuild, and rebuilds at once.
 * rebuild removes every subview, makes a system button for each plain item or takes its custom
 * view, then places views and spaces in order, with flexible spaces sharing the width the other
 * parts leave free. layoutSubviews does nothing, so a bounds change alone does not rearrange the
 * row.
 */
#include "platform/ui/Toolbar.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Describe.h"

namespace ui {

Toolbar::Toolbar(Rect frame) : View(frame) {
  // The appearance tint is read only here, at construction.
  if (auto c = BarButtonItem::appearance().tintColor) setTintColor(*c);
}

void Toolbar::setItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool) {
  items_ = std::move(items);
  // The listener is created once and reused, so repeated setItems calls hand every item the same
  // listener object.
  if (!itemsListener_) itemsListener_ = std::make_shared<BarButtonItem::ChangeListener>([this] { rebuild(); });
  for (const auto& item : items_)
    if (item) item->addChangeListener(itemsListener_);
  rebuild();
}

void Toolbar::layoutSubviews() {}

void Toolbar::rebuild() {
  removeAllSubviews();
  // Fixed widths first; flexible spaces share what is left.
  std::vector<std::shared_ptr<View>> views;
  double used = 0;
  int flexible = 0;
  for (auto& item : items_) {
    std::shared_ptr<View> v;
    if (item->systemItem == BarButtonSystemItem::FlexibleSpace) {
      ++flexible;
    } else if (item->systemItem == BarButtonSystemItem::FixedSpace) {
      used += item->width;
    } else if (item->customView) {
      v = item->customView;
    } else {
      auto b = Button::make(ButtonType::System);
      b->setTitle(item->displayText());
      b->setEnabled(item->isEnabled());
      b->tag = item->tag;
      // The button holds its item weakly, so its action does nothing once the item is gone.
      std::weak_ptr<BarButtonItem> weak = item;
      b->addTarget(TouchUpInside, [weak](Control&) {
        if (auto i = weak.lock()) i->activate();
      });
      Size s = b->sizeThatFits({});
      // A button is at least 44 points wide, is 12 points wider than its fitted title, and fills
      // the bar's height.
      b->setFrame({0, 0, std::max(44.0, s.width + 12), bounds().height()});
      v = b;
    }
    if (v) used += v->frame().width();
    // Spaces leave a null entry, which keeps views index-aligned with items_ for the placing loop.
    views.push_back(v);
  }
  // Width 320, buttons of 60 and 80 and two flexible spaces give each space (320 - 140) / 2 = 90;
  // when the fixed parts fill the width, flexible spaces get 0.
  double flex = flexible ? std::max(0.0, bounds().width() - used) / flexible : 0;
  double x = 0;
  for (size_t i = 0; i < items_.size(); ++i) {
    auto& item = items_[i];
    if (item->systemItem == BarButtonSystemItem::FlexibleSpace) {
      x += flex;
      continue;
    }
    if (item->systemItem == BarButtonSystemItem::FixedSpace) {
      x += item->width;
      continue;
    }
    if (auto& v = views[i]) {
      Rect f = v->frame();
      // Each view is centred vertically in the bar.
      v->setFrame({x, (bounds().height() - f.height()) / 2, f.width(), f.height()});
      x += f.width();
      addSubview(v);
    }
  }
}

void Toolbar::describe(DescribeContext& context) const {
  std::string s = "toolbar:";
  for (auto& item : items_) {
    // Spaces are left out; a custom view contributes each line of its own description in brackets.
    if (item->isSpace()) continue;
    if (item->customView) {
      DescribeContext inner;
      item->customView->describe(inner);
      for (const auto& l : inner.lines()) s += " [" + l + "]";
    } else {
      s += " [" + item->displayText() + "]";
    }
  }
  context.line(s);
}

}  // namespace ui
