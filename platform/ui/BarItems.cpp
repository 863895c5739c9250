/*
 * Implements bar buttons and the item lists that hold them. A BarButtonItem copies its tint from
 * settings kept once per application context, and its setters notify weakly held listeners only
 * when the title, image or enabled state actually changes. A NavigationItem registers one shared
 * listener on each of its left, right and back items, so an item that changes makes the navigation
 * item call its own changed(), just as its own setters do. TabBarItem is only constructed here.
 */
#include "platform/base/AppContext.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TabBarItem.h"

namespace ui {

namespace {
// Wraps the appearance so the context's single() can hold exactly one per application context.
struct BarButtonAppearanceHolder {
  BarButtonItem::Appearance value;
};
}  // namespace

// Returns the current context's one Appearance; editing it affects only items constructed later,
// because the constructor copies the tint once.
BarButtonItem::Appearance& BarButtonItem::appearance() {
  return base::AppContext::current().single<BarButtonAppearanceHolder>().value;
}

BarButtonItem::BarButtonItem() {
  // Without a current context there are no settings to read, so the item's tintColor stays empty.
  if (base::AppContext::currentIfAny()) tintColor = appearance().tintColor;
}

std::shared_ptr<BarButtonItem> BarButtonItem::withTitle(const std::string& title, BarButtonItemStyle style,
                                                        Action action) {
  auto item = std::make_shared<BarButtonItem>();
  item->title_ = title;
  item->style = style;
  item->action = std::move(action);
  return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::withImage(std::shared_ptr<Image> image, BarButtonItemStyle style,
                                                        Action action) {
  auto item = std::make_shared<BarButtonItem>();
  item->image_ = std::move(image);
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

void BarButtonItem::setTitle(const std::string& title) {
  // An equal title returns without notifying, so bars rebuild only on a real change.
  if (title == title_) return;
  title_ = title;
  changed();
}

void BarButtonItem::setImage(std::shared_ptr<Image> image) {
  // Compares the pointers, not the pictures: a new Image object always notifies.
  if (image == image_) return;
  image_ = std::move(image);
  changed();
}

void BarButtonItem::setEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  changed();
}

void BarButtonItem::addChangeListener(const std::shared_ptr<ChangeListener>& listener) {
  // Purging expired entries first stops dead bars from piling up; the duplicate check then means
  // repeated registration of the same listener leaves a single entry, so it fires once per change.
  std::erase_if(listeners_, [](const std::weak_ptr<ChangeListener>& l) { return l.expired(); });
  for (const auto& l : listeners_)
    if (l.lock() == listener) return;
  listeners_.push_back(listener);
}

void BarButtonItem::changed() {
  // A copy: a bar rebuilding may add listeners.
  const auto listeners = listeners_;
  // Each weak entry is locked for the call; one whose owner has released it, or that holds an
  // empty function, is skipped.
  for (const auto& weak : listeners)
    if (auto listener = weak.lock(); listener && *listener) (*listener)();
}

// Precedence is title, then the system item's word, then the image label in brackets, else "". For
// example, withSystemItem(Add) with no title gives "+", and FlexibleSpace falls through to the
// image check.
std::string BarButtonItem::displayText() const {
  if (!title_.empty()) return title_;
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
  if (image_) return "[" + image_->label() + "]";
  return "";
}

void BarButtonItem::activate() {
  // A disabled item, or one without an action, ignores the tap.
  if (!enabled_ || !action) return;
  // The action runs from a local copy, so it may reassign this item's action mid-call without
  // destroying the function being run.
  auto a = action;
  a(*this);
}

// --- NavigationItem

void NavigationItem::listenToItems() {
  // Created once and owned here; because items hold it only weakly, it cannot be called once this
  // navigation item is destroyed, even though it captures this.
  if (!itemsListener_) itemsListener_ = std::make_shared<BarButtonItem::ChangeListener>([this] { changed(); });
  // Called after every change to the lists, so newly added items are registered.
  for (const auto* items : {&left_, &right_})
    for (const auto& item : *items)
      if (item) item->addChangeListener(itemsListener_);
  if (back_) back_->addChangeListener(itemsListener_);
}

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
  listenToItems();
  changed();
}

void NavigationItem::setLeftBarButtonItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool) {
  left_ = std::move(items);
  listenToItems();
  changed();
}

std::shared_ptr<BarButtonItem> NavigationItem::rightBarButtonItem() const {
  return right_.empty() ? nullptr : right_.front();
}

void NavigationItem::setRightBarButtonItem(std::shared_ptr<BarButtonItem> item, bool) {
  right_.clear();
  if (item) right_.push_back(std::move(item));
  listenToItems();
  changed();
}

void NavigationItem::setRightBarButtonItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool) {
  right_ = std::move(items);
  listenToItems();
  changed();
}

void NavigationItem::setBackBarButtonItem(std::shared_ptr<BarButtonItem> item) {
  back_ = std::move(item);
  listenToItems();
  changed();
}

void NavigationItem::setHidesBackButton(bool hides, bool) {
  hidesBack_ = hides;
  changed();
}

// --- TabBarItem

TabBarItem::TabBarItem(std::string t, std::shared_ptr<Image> img, int64_t tg)
    : title(std::move(t)), image(std::move(img)), tag(tg) {}

// This overload takes a selected image instead of a tag.
TabBarItem::TabBarItem(std::string t, std::shared_ptr<Image> img, std::shared_ptr<Image> selected)
    : title(std::move(t)), image(std::move(img)), selectedImage(std::move(selected)) {}

}  // namespace ui
