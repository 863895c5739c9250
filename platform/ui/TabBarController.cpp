/*
 * Holds child screens as child view controllers, one of them selected by index. It mirrors them as
 * items on a lazily built tab bar whose delegate it is. setViewControllers and setSelectedIndex
 * both end in showSelected, which swaps the selected child's view in below the tab bar and sends
 * the appearance calls. Tab bar taps come back through tabBarDidSelectItem to userSelectTab, which
 * also consults the delegate. Rotation answers and the visible leaf follow the selected child.
 */
#include "platform/ui/TabBarController.h"

#include <algorithm>

#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TabBarItem.h"
#include "platform/ui/View.h"

namespace ui {

TabBarController::TabBarController() = default;
TabBarController::~TabBarController() = default;

TabBar& TabBarController::tabBar() {
  // The tab bar is built on first use along the bottom of the main screen, kHeight tall. For
  // example, a 568-high screen puts it at y 519.
  if (!tabBar_) {
    Size s = Screen::main().size();
    tabBar_ = std::make_shared<TabBar>(Rect{0, s.height - TabBar::kHeight, s.width, TabBar::kHeight});
    tabBar_->delegate = this;
  }
  return *tabBar_;
}

ViewController* TabBarController::selectedViewController() const {
  // With no children, selected_ is kNotFound, which is never below the size, so the result is
  // null.
  return selected_ < viewControllers().size() ? viewControllers()[selected_].get() : nullptr;
}

void TabBarController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool) {
  ViewController* previous = selectedViewController();
  // Keeps the previously selected controller alive while it is detached, so showSelected can still
  // send it its disappearance calls.
  auto keepPrevious = previous ? previous->sharedController() : nullptr;
  auto& list = mutableChildren();
  for (auto& old : list) {
    // Children absent from the new list are detached with the will/did-move sequence. Children
    // that stay in the list are left untouched.
    if (std::find(controllers.begin(), controllers.end(), old) == controllers.end()) {
      old->willMoveToParentViewController(nullptr);
      old->setParent(nullptr);
      old->didMoveToParentViewController(nullptr);
    }
  }
  for (auto& c : controllers) {
    if (c->parentViewController() != this) {
      // A controller owned by another container is taken out of it first.
      if (c->parentViewController()) c->removeFromParentViewController();
      c->willMoveToParentViewController(this);
      c->setParent(this);
      c->didMoveToParentViewController(this);
    }
  }
  // The child list is replaced only after both passes, because the first pass iterates over it.
  list = std::move(controllers);
  std::vector<std::shared_ptr<TabBarItem>> items;
  for (auto& c : list) items.push_back(c->tabBarItemPtr());
  tabBar().setItems(std::move(items));
  if (list.empty()) {
    selected_ = kNotFound;
  } else if (selected_ == kNotFound || selected_ >= list.size()) {
    selected_ = 0;
  }
  showSelected(previous);
}

void TabBarController::setSelectedIndex(size_t index) {
  // An out-of-range index or the current selection is a no-op, so reselecting the same tab sends
  // no appearance calls.
  if (index >= viewControllers().size() || index == selected_) return;
  ViewController* previous = selectedViewController();
  auto keep = previous ? previous->sharedController() : nullptr;
  selected_ = index;
  showSelected(previous);
}

void TabBarController::setSelectedViewController(ViewController* controller) {
  const auto& list = viewControllers();
  for (size_t i = 0; i < list.size(); ++i) {
    // Controllers that are not children are ignored.
    if (list[i].get() == controller) setSelectedIndex(i);
  }
}

void TabBarController::showSelected(ViewController* previous) {
  ViewController* current = selectedViewController();
  // The tab bar's highlight and visibility are updated even before the view is loaded. View
  // swapping waits for loadView.
  tabBar().setSelectedItem(current ? current->tabBarItemPtr().get() : nullptr);
  updateTabBarVisibility();
  if (!isViewLoaded() || previous == current) return;
  View* container = viewIfLoaded();
  const bool visible = isVisible();
  if (current) {
    auto v = current->view();
    v->setFrame(container->bounds());
    ManualAppearance manual;
    // The child view is inserted below the tab bar so the bar stays on top.
    container->insertSubviewBelow(v, tabBar_.get());
  }
  if (visible) {
    // The begin calls run between the insert and the removal, and the end calls run after both.
    // This gives the order: old will, new will, old did, new did.
    if (previous) previous->beginAppearance(false, false);
    if (current) current->beginAppearance(true, false);
  }
  if (previous) {
    ManualAppearance manual;
    // The previous view is removed only if it is still inside this container, so a view moved
    // elsewhere is left alone.
    if (View* pv = previous->viewIfLoaded(); pv && pv->superview() == container) pv->removeFromSuperview();
  }
  if (visible) {
    if (previous) previous->endAppearance();
    if (current) current->endAppearance();
  }
}

bool TabBarController::userSelectTab(size_t index) {
  if (index >= viewControllers().size()) return false;
  auto target = viewControllers()[index];
  // The delegate can veto a user tap. Programmatic selection does not ask it.
  if (auto* d = delegate.get(); d && !d->shouldSelectViewController(*this, *target)) return false;
  if (index == selected_) {
    // Tapping the current tab again pops a navigation child back to its root, and the delegate is
    // still told of the selection.
    if (auto* nav = dynamic_cast<NavigationController*>(target.get())) nav->popToRootViewController(true);
  } else {
    setSelectedIndex(index);
  }
  if (auto* d = delegate.get()) d->didSelectViewController(*this, *target);
  return true;
}

void TabBarController::tabBarDidSelectItem(TabBar&, TabBarItem& item) {
  const auto& list = viewControllers();
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i]->tabBarItemPtr().get() == &item) {
      userSelectTab(i);
      return;
    }
  }
}

void TabBarController::updateTabBarVisibility() {
  auto* nav = dynamic_cast<NavigationController*>(selectedViewController());
  // The tab bar hides only when the selected child is a navigation controller reporting
  // hidesBottomBar.
  tabBar().setHidden(nav && nav->hidesBottomBar());
}

void TabBarController::loadView() {
  auto v = std::make_shared<View>(Screen::main().bounds());
  v->setBackgroundColor(Color::whiteColor());
  setView(v);
  // The tab bar is added first and the child view is inserted at index 0, so the child sits
  // beneath it.
  v->addSubview(tabBar().sharedView());
  if (auto* current = selectedViewController()) {
    auto cv = current->view();
    cv->setFrame(v->bounds());
    ManualAppearance manual;
    v->insertSubview(cv, 0);
  }
  updateTabBarVisibility();
}

// Only the selected child receives forwarded appearance calls.
std::vector<ViewController*> TabBarController::appearanceChildren() {
  std::vector<ViewController*> out;
  if (auto* s = selectedViewController()) out.push_back(s);
  return out;
}

ViewController* TabBarController::visibleLeaf() {
  // A presented controller takes precedence over the selected tab.
  if (presentedViewController()) return presentedViewController()->visibleLeaf();
  if (auto* s = selectedViewController()) return s->visibleLeaf();
  return this;
}

bool TabBarController::shouldAutorotate() const {
  auto* s = selectedViewController();
  return s ? s->shouldAutorotate() : ViewController::shouldAutorotate();
}

unsigned TabBarController::supportedInterfaceOrientations() const {
  auto* s = selectedViewController();
  return s ? s->supportedInterfaceOrientations() : ViewController::supportedInterfaceOrientations();
}

}  // namespace ui
