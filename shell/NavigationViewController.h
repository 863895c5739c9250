#pragma once
// The navigation container of the client's stacks ("MainNav", "ResetNav" and
// the stacks inside the tabs). While an animated push or pop is under way a
// further push is dropped (not queued) and a further pop answers nullptr, so
// two quick taps push a screen once and a back tap during a push is ignored.
// Non-animated changes are never held up. Pop to root, pop to a screen and
// replacing the stack are not guarded. Portrait only.
//
// THREADS: main thread.

#include <memory>

#include "platform/ui/NavigationController.h"

class NavigationViewController : public ui::NavigationController, public ui::NavigationControllerDelegate {
 public:
  NavigationViewController();
  explicit NavigationViewController(std::shared_ptr<ui::ViewController> root);

  // A push or pop started with animation has not yet been shown.
  bool isAnimating = false;

  void viewDidLoad() override;
  void pushViewController(std::shared_ptr<ui::ViewController> controller, bool animated) override;
  std::shared_ptr<ui::ViewController> popViewController(bool animated) override;
  void didShowViewController(ui::NavigationController& navigationController, ui::ViewController& viewController,
                             bool animated) override;
  bool shouldAutorotate() const override { return false; }
  unsigned supportedInterfaceOrientations() const override { return ui::OrientationMaskPortrait; }
};
