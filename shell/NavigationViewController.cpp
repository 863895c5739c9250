#include "shell/NavigationViewController.h"

// The container is its own navigation delegate from the start, so that a
// transition shown before its view loads still closes the guard.
NavigationViewController::NavigationViewController() { delegate = this; }

NavigationViewController::NavigationViewController(std::shared_ptr<ui::ViewController> root)
    : ui::NavigationController(std::move(root)) {
  delegate = this;
}

void NavigationViewController::viewDidLoad() {
  ui::NavigationController::viewDidLoad();
  delegate = this;
}

void NavigationViewController::pushViewController(std::shared_ptr<ui::ViewController> controller, bool animated) {
  if (isAnimating || !controller) return;
  isAnimating = animated;
  ui::NavigationController::pushViewController(std::move(controller), animated);
}

std::shared_ptr<ui::ViewController> NavigationViewController::popViewController(bool animated) {
  if (isAnimating) return nullptr;
  // Only the root left: nothing is popped and no transition will be shown,
  // so the guard must not close behind it.
  if (viewControllers().size() < 2) return nullptr;
  isAnimating = animated;
  return ui::NavigationController::popViewController(animated);
}

void NavigationViewController::didShowViewController(ui::NavigationController&, ui::ViewController&, bool) {
  isAnimating = false;
}
