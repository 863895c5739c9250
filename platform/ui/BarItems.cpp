#include "platform/base/AppContext.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TabBarItem.h"

namespace ui {

namespace {
struct BarButtonAppearanceHolder {
  BarButtonItem::Appearance value;
};
}  // namespace

BarButtonItem::Appearance& BarButtonItem::appearance() {
  return base::AppContext::current().single<BarButtonAppearanceHolder>().value;
}

BarButtonItem::BarButtonItem() {
  if (base::AppContext::currentIfAny()) tintColor = appearance().tintColor;
}

std::shared_ptr<BarButtonItem> BarButtonItem::withTitle(const std::string& title, BarButtonItemStyle style,
                                                        Action action) {
  auto item = std::make_shared<BarButtonItem>();
  item->title = title;
  item->style = style;
  item->action = std::move(action);
  return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::withImage(std::shared_ptr<Image> image, BarButtonItemStyle style,
                                                        Action action) {
  auto item = std::make_shared<BarButtonItem>();
  item->image = std::move(image);
  item->style = style;
  item->action = std::move(action);
  return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::withCustomView(std::shared_ptr<View> view) {
  auto item = std::make_shared<BarButtonItem>();
  item->customView = std::move(view);
  return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::withSystemItem(BarButtonSystemItem system, Action action) {
  auto item = std::make_shared<BarButtonItem>();
  item->systemItem = system;
  if (system == BarButtonSystemItem::Done) item->style = BarButtonItemStyle::Done;
  item->action = std::move(action);
  return item;
}

std::string BarButtonItem::displayText() const {
  if (!title.empty()) return title;
  switch (systemItem) {
    case BarButtonSystemItem::Done: return "Done";
    case BarButtonSystemItem::Cancel: return "Cancel";
    case BarButtonSystemItem::Edit: return "Edit";
    case BarButtonSystemItem::Save: return "Save";
    case BarButtonSystemItem::Add: return "+";
    case BarButtonSystemItem::Compose: return "Compose";
    case BarButtonSystemItem::Reply: return "Reply";
    case BarButtonSystemItem::Action: return "Action";
    case BarButtonSystemItem::Trash: return "Trash";
    case BarButtonSystemItem::Refresh: return "Refresh";
    case BarButtonSystemItem::Search: return "Search";
    default: break;
  }
  if (image) return "[" + image->label() + "]";
  return "";
}

void BarButtonItem::activate() {
  if (!enabled || !action) return;
  auto a = action;
  a(*this);
}

// --- NavigationItem

void NavigationItem::setTitle(const std::string& title) {
  title_ = title;
  changed();
}

void NavigationItem::setTitleView(std::shared_ptr<View> view) {
  titleView_ = std::move(view);
  changed();
}

std::shared_ptr<BarButtonItem> NavigationItem::leftBarButtonItem() const { return left_.empty() ? nullptr : left_.front(); }

void NavigationItem::setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item, bool) {
  left_.clear();
  if (item) left_.push_back(std::move(item));
  changed();
}

void NavigationItem::setLeftBarButtonItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool) {
  left_ = std::move(items);
  changed();
}

std::shared_ptr<BarButtonItem> NavigationItem::rightBarButtonItem() const {
  return right_.empty() ? nullptr : right_.front();
}

void NavigationItem::setRightBarButtonItem(std::shared_ptr<BarButtonItem> item, bool) {
  right_.clear();
  if (item) right_.push_back(std::move(item));
  changed();
}

void NavigationItem::setRightBarButtonItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool) {
  right_ = std::move(items);
  changed();
}

void NavigationItem::setBackBarButtonItem(std::shared_ptr<BarButtonItem> item) {
  back_ = std::move(item);
  changed();
}

void NavigationItem::setHidesBackButton(bool hides, bool) {
  hidesBack_ = hides;
  changed();
}

// --- TabBarItem

TabBarItem::TabBarItem(std::string t, std::shared_ptr<Image> img, int64_t tg)
    : title(std::move(t)), image(std::move(img)), tag(tg) {}

TabBarItem::TabBarItem(std::string t, std::shared_ptr<Image> img, std::shared_ptr<Image> selected)
    : title(std::move(t)), image(std::move(img)), selectedImage(std::move(selected)) {}

}  // namespace ui
