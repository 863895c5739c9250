/*
 * Fetches the general pasteboard and the edit menu from the current application context, and holds
 * the menu's items, its target view (weakly) and its rect while it is shown. show replaces all of
 * these and reports the menu's described line to the application; tap, closeWithin and closeAny
 * hide it. CopyableLabel opens a one-item menu on a long press, and that item's action copies the
 * label's text.
 */
#include "platform/base/AppContext.h"
#include "platform/ui/Application.h"
#include "platform/ui/CopyableLabel.h"
#include "platform/ui/Describe.h"
#include "platform/ui/LongPressGestureRecognizer.h"
#include "platform/ui/MenuController.h"
#include "platform/ui/Pasteboard.h"

namespace ui {

Pasteboard& Pasteboard::general() { return base::AppContext::current().single<Pasteboard>(); }

MenuController& MenuController::shared() { return base::AppContext::current().single<MenuController>(); }

void MenuController::show(std::vector<Item> items, View* targetView, Rect targetRect) {
  items_ = std::move(items);
  target_ = targetView ? targetView->sharedView() : nullptr;
  rect_ = targetRect;
  // An empty item list leaves the menu hidden, and nothing is reported to the application.
  visible_ = !items_.empty();
  if (visible_) {
    DescribeContext menu;
    describe(menu);
    // With visible_ set and items present, describe has just written its one line: items titled
    // Copy and Paste give "menu: [Copy] [Paste]".
    Application::shared().noteShown(menu.lines().front());
  }
}

void MenuController::hide() {
  visible_ = false;
  items_.clear();
  target_.reset();
}

void MenuController::closeWithin(const View& view) {
  auto* ctx = base::AppContext::currentIfAny();
  if (!ctx) return;
  auto& menu = ctx->single<MenuController>();
  if (!menu.visible_) return;
  auto target = menu.target_.lock();
  // A target that has gone away also closes the menu, since no view is left for it to belong to.
  if (!target || target->isDescendantOf(&view)) menu.hide();
}

void MenuController::closeAny() {
  auto* ctx = base::AppContext::currentIfAny();
  if (!ctx) return;
  auto& menu = ctx->single<MenuController>();
  if (menu.visible_) menu.hide();
}

bool MenuController::tap(const std::string& title) {
  if (!visible_) return false;
  for (const auto& item : items_) {
    if (item.title == title) {
      // The action is copied before hide() clears items_, which destroys the item holding it.
      // Running it after hiding lets it show a new menu without that menu being cleared.
      auto action = item.action;
      hide();
      if (action) action();
      return true;
    }
  }
  return false;
}

void MenuController::describe(DescribeContext& context) const {
  if (!visible_) return;
  std::string s = "menu:";
  for (const auto& item : items_) s += " [" + item.title + "]";
  context.line(s);
}

CopyableLabel::CopyableLabel(Rect frame) : Label(frame, true) {
  auto press = std::make_shared<LongPressGestureRecognizer>([this](GestureRecognizer& g) {
    if (g.state == GestureState::Began) showCopyMenu();
  });
  addGestureRecognizer(press);
}

void CopyableLabel::showCopyMenu() {
  // The weak pointer makes the copy action do nothing once the label is gone.
  std::weak_ptr<View> weak = sharedView();
  MenuController::shared().show({{copyTitle, [weak] {
                                    if (auto v = weak.lock()) {
                                      Pasteboard::general().string = static_cast<Label*>(v.get())->text();
                                    }
                                  }}},
                                this, bounds());
}

}  // namespace ui
