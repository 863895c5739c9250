/*
 * Builds the bar's contents from its top item. Left items, or a generated back button, are packed
 * from the left edge and right items from the right edge. A title view is centred on the bar;
 * otherwise a title label fills the gap between the two sides. Each item's onChange is pointed at
 * the bar, so editing an item rebuilds the bar, and describe renders the same layout as one text
 * line. Appearance defaults come from the application context and are copied into each bar when it
 * is made.
 */
#include "platform/ui/NavigationBar.h"

#include "platform/base/AppContext.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Describe.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TextMetrics.h"

namespace ui {

namespace {
struct NavigationBarAppearanceHolder {
  NavigationBar::Appearance value;
};

// The views a bar made for its items, remembered with the item.
struct ItemView : public View {
  using View::View;
};

// A custom view's described lines are joined with spaces, or give "[custom]" when it describes
// nothing; other items give their quoted display text.
std::string itemText(const BarButtonItem& item) {
  if (item.customView) {
    DescribeContext inner;
    item.customView->describe(inner);
    std::string s;
    for (const auto& l : inner.lines()) s += (s.empty() ? "" : " ") + l;
    return s.empty() ? std::string("[custom]") : s;
  }
  return DescribeContext::quote(item.displayText());
}
}  // namespace

NavigationBar::Appearance& NavigationBar::appearance() {
  return base::AppContext::current().single<NavigationBarAppearanceHolder>().value;
}

// Appearance is copied only here, so later changes reach only bars made afterwards; without an
// application context the bar keeps its own defaults.
NavigationBar::NavigationBar(Rect frame) : View(frame) {
  if (base::AppContext::currentIfAny()) {
    const Appearance& a = appearance();
    barTintColor = a.barTintColor;
    if (a.tintColor) setTintColor(*a.tintColor);
    titleFont = a.titleFont;
    titleColor = a.titleColor;
    backgroundImage = a.backgroundImage;
  }
}

// Old items are unhooked so that an item dropped from this bar no longer rebuilds it. The new
// items are hooked through a weak pointer, so they do not keep the bar alive; each new entry is
// dereferenced, so it must be non-null.
void NavigationBar::setItems(std::vector<std::shared_ptr<NavigationItem>> items) {
  for (auto& i : items_) {
    if (i) i->onChange = nullptr;
  }
  items_ = std::move(items);
  std::weak_ptr<View> weak = sharedView();
  for (auto& i : items_) {
    i->onChange = [weak] {
      if (auto v = weak.lock()) static_cast<NavigationBar*>(v.get())->refresh();
    };
  }
  refresh();
}

// There is no back button when no item lies below the top, when the top hides it, or when the top
// has left items. Otherwise the title is the back item's own back-button title, then its title,
// then "Back".
std::string NavigationBar::backButtonTitle() const {
  NavigationItem* top = topItem();
  NavigationItem* back = backItem();
  if (!top || !back || top->hidesBackButton() || !top->leftBarButtonItems().empty()) return "";
  if (auto b = back->backBarButtonItem(); b && !b->title().empty()) return b->title();
  if (!back->title().empty()) return back->title();
  return "Back";
}

std::shared_ptr<View> NavigationBar::viewFor(const std::shared_ptr<BarButtonItem>& item) {
  if (!item || item->isSpace()) return nullptr;
  if (item->customView) return item->customView;
  auto b = Button::make(ButtonType::System);
  // The title is set when the item has one or has no image, so an image-only item shows just its
  // image.
  if (!item->title().empty() || !item->image()) b->setTitle(item->displayText());
  if (item->image()) b->setImage(item->image());
  b->setEnabled(item->isEnabled());
  b->tag = item->tag;
  std::weak_ptr<BarButtonItem> weakItem = item;
  b->addTarget(TouchUpInside, [weakItem](Control&) {
    if (auto i = weakItem.lock()) i->activate();
  });
  Size s = b->sizeThatFits({});
  // Buttons get at least 30 points of width and the full bar height.
  b->setFrame({0, 0, std::max(s.width, 30.0), NavigationBar::kHeight});
  return b;
}

void NavigationBar::refresh() {
  removeAllSubviews();
  NavigationItem* top = topItem();
  if (!top) return;
  // left and right are cursors moved inward with 8-point gaps. Example on a 320-wide bar: right
  // items 40 and 50 wide land at x 272 and 214, leaving right at 206. A view with no width counts
  // as 30, and heights are capped at 44 and centred.
  double left = 8;
  double right = bounds().width() - 8;
  auto place = [&](const std::shared_ptr<View>& v, bool atLeft) {
    if (!v) return;
    Rect f = v->frame();
    double w = f.width() > 0 ? f.width() : 30;
    double h = f.height() > 0 ? std::min(f.height(), kHeight) : kHeight;
    double x = atLeft ? left : right - w;
    v->setFrame({x, (kHeight - h) / 2, w, h});
    if (atLeft) {
      left += w + 8;
    } else {
      right -= w + 8;
    }
    addSubview(v);
  };
  if (!top->leftBarButtonItems().empty()) {
    for (auto& item : top->leftBarButtonItems()) place(viewFor(item), true);
  } else if (std::string back = backButtonTitle(); !back.empty()) {
    auto b = Button::make(ButtonType::System);
    b->setTitle("< " + back);
    b->name = "back";
    std::weak_ptr<View> weak = sharedView();
    b->addTarget(TouchUpInside, [weak](Control&) {
      if (auto v = weak.lock()) {
        auto* bar = static_cast<NavigationBar*>(v.get());
        if (bar->onBack) bar->onBack();
      }
    });
    Size s = b->sizeThatFits({});
    b->setFrame({0, 0, s.width, kHeight});
    place(b, true);
  }
  for (auto& item : top->rightBarButtonItems()) place(viewFor(item), false);
  // A title view is centred on the whole bar, whatever the buttons take. A plain title gets only
  // the space between the cursors, clamped at zero width.
  if (auto tv = top->titleView()) {
    Rect f = tv->frame();
    tv->setFrame({(bounds().width() - f.width()) / 2, (kHeight - f.height()) / 2, f.width(), f.height()});
    addSubview(tv);
  } else if (!top->title().empty()) {
    auto l = std::make_shared<Label>(Rect{left, 0, std::max(0.0, right - left), kHeight});
    l->setText(top->title());
    l->font = titleFont.value_or(Font::boldSystem(17));
    l->textColor = titleColor.value_or(Color::blackColor());
    l->textAlignment = TextAlignment::Center;
    l->name = "navigationTitle";
    addSubview(l);
  }
}

// Empty: all placement happens in refresh.
void NavigationBar::layoutSubviews() {}

void NavigationBar::describe(DescribeContext& context) const {
  NavigationItem* top = topItem();
  if (!top) return;
  std::string s = "nav";
  if (auto tv = top->titleView()) {
    DescribeContext inner;
    tv->describe(inner);
    for (const auto& l : inner.lines()) s += " " + l;
  } else {
    s += " " + DescribeContext::quote(top->title());
  }
  if (!top->leftBarButtonItems().empty()) {
    for (auto& item : top->leftBarButtonItems()) {
      if (!item->isSpace()) s += "  [left " + itemText(*item) + "]";
    }
  } else if (std::string back = backButtonTitle(); !back.empty()) {
    s += "  [< " + back + "]";
  }
  for (auto& item : top->rightBarButtonItems()) {
    if (!item->isSpace()) s += "  [right " + itemText(*item) + "]";
  }
  context.line(s);
}

}  // namespace ui
