/*
 * Keeps a stack of child screens under a navigation bar and toolbar made on first use, and moves
 * between the screens. push, pop, popTo and setViewControllers first complete any pending
 * transition, then edit the stack and the children's parent and moving flags, then call
 * transition. transition syncs the bar, places the new top's view below the bar, begins appearance
 * calls, and runs the finishing step in pendingFinish_ at once or after kTransitionDuration. That
 * step removes the old view, ends appearance, completes parent moves, lays out content and tells
 * the delegate.
 */
#include "platform/ui/NavigationController.h"

#include <algorithm>

#include "platform/base/Log.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/View.h"

namespace ui {

namespace {
// The container's view reads top to bottom: the bar, the screen, the toolbar.
class NavigationContainerView : public View {
 public:
  using View::View;
  // Whatever the subview order, the description reads bar, then content, then toolbar. Content
  // views that are hidden or nearly transparent (alpha under 0.01) are left out.
  void describe(DescribeContext& context) const override {
    for (const auto& s : subviews()) {
      if (dynamic_cast<const NavigationBar*>(s.get()) && !s->isHidden()) s->describe(context);
    }
    for (const auto& s : subviews()) {
      if (s->isHidden() || s->alpha() < 0.01) continue;
      if (dynamic_cast<const NavigationBar*>(s.get()) || dynamic_cast<const Toolbar*>(s.get())) continue;
      s->describe(context);
    }
    for (const auto& s : subviews()) {
      if (dynamic_cast<const Toolbar*>(s.get()) && !s->isHidden()) s->describe(context);
    }
  }
};
}  // namespace

NavigationController::NavigationController() = default;

NavigationController::NavigationController(std::shared_ptr<ViewController> root) {
  // The root is attached directly, without will-move or did-move calls.
  if (root) {
    root->setParent(this);
    mutableChildren().push_back(std::move(root));
  }
}

NavigationController::~NavigationController() {
  // Cancels a timed finishing step still queued on the main loop; the task itself also checks that
  // the controller still exists.
  if (pendingTask_) {
    if (auto* loop = base::RunLoop::mainIfAny()) loop->cancel(pendingTask_);
  }
}

ViewController* NavigationController::topViewController() const {
  return viewControllers().empty() ? nullptr : viewControllers().back().get();
}

ViewController* NavigationController::visibleViewController() const {
  // Follows the presentation chain to its last presented controller.
  if (auto* p = presentedViewController()) {
    while (p->presentedViewController()) p = p->presentedViewController();
    return p;
  }
  return topViewController();
}

NavigationBar& NavigationController::navigationBar() {
  if (!bar_) {
    bar_ = std::make_shared<NavigationBar>(Rect{0, Screen::kStatusBarHeight, Screen::main().size().width, NavigationBar::kHeight});
    // Created on first use just below the status bar; its back button pops one screen, and syncBar
    // gives it the current stack's items.
    bar_->onBack = [this] { popViewController(true); };
    syncBar();
  }
  return *bar_;
}

Toolbar& NavigationController::toolbar() {
  if (!toolbar_) {
    Size s = Screen::main().size();
    toolbar_ = std::make_shared<Toolbar>(Rect{0, s.height - 44, s.width, 44});
    toolbar_->setHidden(toolbarHidden_);
  }
  return *toolbar_;
}

void NavigationController::setNavigationBarHidden(bool hidden, bool) {
  // The flag is kept so that a bar made later starts with it; the animated argument is ignored.
  barHidden_ = hidden;
  if (bar_) bar_->setHidden(hidden);
}

void NavigationController::setToolbarHidden(bool hidden, bool) {
  toolbarHidden_ = hidden;
  if (toolbar_) toolbar_->setHidden(hidden);
}

bool NavigationController::hidesBottomBar() const {
  const auto& list = viewControllers();
  // Starts at 1, so the root's own flag is ignored; any pushed screen asking for it hides the
  // bottom bar for the whole stack.
  for (size_t i = 1; i < list.size(); ++i) {
    if (list[i]->hidesBottomBarWhenPushed) return true;
  }
  return false;
}

void NavigationController::loadView() {
  auto v = std::make_shared<NavigationContainerView>(Screen::main().bounds());
  v->setBackgroundColor(Color::whiteColor());
  setView(v);
  // The bar and toolbar are added above the top screen's view, which goes in at index 0 beneath
  // them.
  navigationBar().setHidden(barHidden_);
  toolbar();
  v->addSubview(bar_);
  v->addSubview(toolbar_);
  if (auto* top = topViewController()) {
    ManualAppearance manual;
    auto tv = top->view();
    tv->setFrame(v->bounds());
    v->insertSubview(tv, 0);
  }
}

void NavigationController::layoutContent() {
  if (!isViewLoaded()) return;
  View* v = viewIfLoaded();
  // Views a screen put over the bar (masks, sheets) stay over it.
  for (auto& c : viewControllers()) {
    // Each child whose view sits directly in the container is sized to the full container, bar
    // area included.
    if (View* cv = c->viewIfLoaded(); cv && cv->superview() == v) cv->setFrame(v->bounds());
  }
}

void NavigationController::syncBar() {
  if (!bar_) return;
  std::vector<std::shared_ptr<NavigationItem>> items;
  // One item per screen, root first, so the bar's top item is the top screen's and its back item
  // belongs to the screen below.
  for (auto& c : viewControllers()) items.push_back(c->navigationItemPtr());
  bar_->setItems(std::move(items));
}

void NavigationController::stackChanged() {
  syncBar();
  // The tab bar is updated because hidesBottomBar depends on the stack.
  if (auto* tab = tabBarController()) tab->updateTabBarVisibility();
}

void NavigationController::finishTransition() {
  if (!pendingFinish_) return;
  // The step is moved out and cleared before it runs, and its timer is cancelled. A finish forced
  // early by the next push or pop therefore runs the step once, and the timer finds nothing left.
  auto fn = std::move(pendingFinish_);
  pendingFinish_ = nullptr;
  if (pendingTask_) base::RunLoop::main().cancel(pendingTask_);
  pendingTask_ = 0;
  fn();
}

void NavigationController::transition(const std::shared_ptr<ViewController>& from,
                                      const std::shared_ptr<ViewController>& to,
                                      std::vector<std::shared_ptr<ViewController>> removed, bool animated) {
  stackChanged();
  auto finishMoves = [this, removed, to] {
    for (auto& r : removed) {
      r->setParent(nullptr);
      r->setMoving(false, false);
      r->didMoveToParentViewController(nullptr);
    }
    if (to && to->isMovingToParentViewController()) {
      to->setMoving(false, false);
      to->didMoveToParentViewController(this);
    }
  };
  // With no view there is nothing to show: moves complete at once, and the delegate hears of the
  // new top as unanimated.
  if (!isViewLoaded()) {
    finishMoves();
    if (to) {
      if (auto* d = delegate.get()) d->didShowViewController(*this, *to, false);
    }
    return;
  }
  const bool visible = isVisible();
  // Off screen there is no animation and no appearance calls.
  if (!visible) animated = false;
  View* container = viewIfLoaded();
  if (to) {
    auto tv = to->view();
    tv->setFrame(container->bounds());
    ManualAppearance manual;
    // Inserting below the bar keeps the bar, and the toolbar added after it, above the incoming
    // screen.
    container->insertSubviewBelow(tv, bar_.get());
  }
  if (visible) {
    if (from && from != to) from->beginAppearance(false, animated);
    if (to) to->beginAppearance(true, animated);
    if (to) {
      if (auto* d = delegate.get()) d->willShowViewController(*this, *to, animated);
    }
  }
  std::weak_ptr<ViewController> weakSelf = sharedController();
  pendingFinish_ = [this, weakSelf, from, to, visible, animated, finishMoves] {
    // The lock keeps the controller alive while the step runs, since the step uses this directly.
    auto keep = weakSelf.lock();
    if (from && from != to) {
      ManualAppearance manual;
      // The outgoing view is removed only if it is still in the container.
      if (View* fv = from->viewIfLoaded(); fv && fv->superview() == viewIfLoaded()) fv->removeFromSuperview();
    }
    if (visible) {
      if (from && from != to) from->endAppearance();
      if (to) to->endAppearance();
    }
    finishMoves();
    layoutContent();
    if (to) {
      if (auto* d = delegate.get()) d->didShowViewController(*this, *to, animated);
    }
  };
  if (animated) {
    pendingTask_ = base::RunLoop::main().postAfter(kTransitionDuration, [weakSelf, this] {
      if (!weakSelf.lock()) return;
      // Cleared first so that finishTransition does not cancel the task that is running.
      pendingTask_ = 0;
      finishTransition();
    });
  } else {
    finishTransition();
  }
}

void NavigationController::pushViewController(std::shared_ptr<ViewController> controller, bool animated) {
  if (!controller) return;
  finishTransition();
  auto& list = mutableChildren();
  // A controller already in the stack is refused with a log line, and nothing changes.
  if (std::find(list.begin(), list.end(), controller) != list.end()) {
    base::log::line("Pushing the same view controller instance more than once is not supported");
    return;
  }
  // A controller taken from another parent is detached from it first.
  if (controller->parentViewController()) controller->removeFromParentViewController();
  std::shared_ptr<ViewController> from = list.empty() ? nullptr : list.back();
  controller->willMoveToParentViewController(this);
  controller->setParent(this);
  controller->setMoving(true, false);
  list.push_back(controller);
  transition(from, controller, {}, animated);
}

std::shared_ptr<ViewController> NavigationController::popViewController(bool animated) {
  finishTransition();
  auto& list = mutableChildren();
  // The root is never popped: with fewer than two screens nothing happens and null is returned.
  if (list.size() < 2) return nullptr;
  auto popped = list.back();
  list.pop_back();
  popped->willMoveToParentViewController(nullptr);
  popped->setMoving(false, true);
  // The popped screen goes in the removed list so that the finishing step detaches it.
  transition(popped, list.back(), {popped}, animated);
  return popped;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToViewController(ViewController* target,
                                                                                        bool animated) {
  finishTransition();
  auto& list = mutableChildren();
  auto it = std::find_if(list.begin(), list.end(), [&](const auto& c) { return c.get() == target; });
  // An unknown target, or the current top, returns empty and changes nothing.
  if (it == list.end() || it + 1 == list.end()) return {};
  std::vector<std::shared_ptr<ViewController>> removed(it + 1, list.end());
  list.erase(it + 1, list.end());
  for (auto& r : removed) {
    r->willMoveToParentViewController(nullptr);
    r->setMoving(false, true);
  }
  // Only the screen that was on top takes part in the transition.
  auto from = removed.back();
  {
    ManualAppearance manual;
    // Example: stack A B C D popped to B removes C and D. C's view leaves at once, and only D
    // takes part in the transition back to B.
    for (size_t i = 0; i + 1 < removed.size(); ++i) {
      if (View* v = removed[i]->viewIfLoaded(); v && v->superview() == viewIfLoaded()) v->removeFromSuperview();
    }
  }
  transition(from, list.back(), removed, animated);
  return removed;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToRootViewController(bool animated) {
  if (viewControllers().empty()) return {};
  return popToViewController(viewControllers().front().get(), animated);
}

void NavigationController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers,
                                              bool animated) {
  finishTransition();
  auto& list = mutableChildren();
  std::shared_ptr<ViewController> from = list.empty() ? nullptr : list.back();
  std::vector<std::shared_ptr<ViewController>> removed;
  for (auto& old : list) {
    // Screens missing from the new list are removed and new ones adopted; screens in both lists
    // keep their parent and flags.
    if (std::find(controllers.begin(), controllers.end(), old) == controllers.end()) {
      old->willMoveToParentViewController(nullptr);
      old->setMoving(false, true);
      removed.push_back(old);
    }
  }
  for (auto& c : controllers) {
    if (std::find(list.begin(), list.end(), c) == list.end()) {
      if (c->parentViewController()) c->removeFromParentViewController();
      c->willMoveToParentViewController(this);
      c->setParent(this);
      c->setMoving(true, false);
    }
  }
  list = std::move(controllers);
  std::shared_ptr<ViewController> to = list.empty() ? nullptr : list.back();
  {
    ManualAppearance manual;
    for (auto& r : removed) {
      if (r == from) continue;
      if (View* v = r->viewIfLoaded(); v && isViewLoaded() && v->superview() == viewIfLoaded()) v->removeFromSuperview();
    }
  }
  // An unchanged top, including both lists empty, needs no transition: the bar is synced and moves
  // complete directly. Example: setting A B to A C B adopts C without any animation.
  if (from == to) {
    stackChanged();
    for (auto& r : removed) {
      r->setParent(nullptr);
      r->setMoving(false, false);
      r->didMoveToParentViewController(nullptr);
    }
    for (auto& c : list) {
      if (c->isMovingToParentViewController()) {
        c->setMoving(false, false);
        c->didMoveToParentViewController(this);
      }
    }
    return;
  }
  transition(from, to, removed, animated);
}

std::vector<ViewController*> NavigationController::appearanceChildren() {
  std::vector<ViewController*> out;
  // Only the top screen receives forwarded appearance calls.
  if (auto* top = topViewController()) out.push_back(top);
  return out;
}

ViewController* NavigationController::visibleLeaf() {
  // A presented controller wins over the stack; with an empty stack the container itself is the
  // leaf.
  if (presentedViewController()) return presentedViewController()->visibleLeaf();
  if (auto* top = topViewController()) return top->visibleLeaf();
  return this;
}

bool NavigationController::shouldAutorotate() const {
  auto* top = topViewController();
  return top ? top->shouldAutorotate() : ViewController::shouldAutorotate();
}

unsigned NavigationController::supportedInterfaceOrientations() const {
  auto* top = topViewController();
  return top ? top->supportedInterfaceOrientations() : ViewController::supportedInterfaceOrientations();
}

void NavigationController::appearanceBegan(bool appearing, bool animated) {
  // When the container itself appears, the delegate hears that its top screen will show;
  // appearanceEnded reports that it did.
  if (appearing) {
    if (auto* top = topViewController()) {
      if (auto* d = delegate.get()) d->willShowViewController(*this, *top, animated);
    }
  }
}

void NavigationController::appearanceEnded(bool appeared, bool animated) {
  if (appeared) {
    if (auto* top = topViewController()) {
      if (auto* d = delegate.get()) d->didShowViewController(*this, *top, animated);
    }
  }
}

}  // namespace ui
