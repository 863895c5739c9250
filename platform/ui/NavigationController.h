#pragma once
// A stack of screens under a navigation bar. Animated pushes and pops take
// kTransitionDuration on the clock; every completed transition, animated or
// not, is reported to the delegate (didShow), and so is the top screen when
// the container itself appears. A push or pop asked for while a transition
// is under way first completes that transition at once.
//
// The visible screen includes one presented modally over the container.

#include <memory>
#include <vector>

#include "platform/ui/ViewController.h"
#include "platform/ui/Weak.h"

namespace ui {

class NavigationBar;
class NavigationController;
class Toolbar;

class NavigationControllerDelegate : public Delegate {
 public:
  virtual void willShowViewController(NavigationController& navigationController, ViewController& viewController,
                                      bool animated) {}
  virtual void didShowViewController(NavigationController& navigationController, ViewController& viewController,
                                     bool animated) {}
};

class NavigationController : public ViewController {
 public:
  NavigationController();
  explicit NavigationController(std::shared_ptr<ViewController> root);
  ~NavigationController() override;

  Weak<NavigationControllerDelegate> delegate;

  const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return childViewControllers(); }
  void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated = false);
  ViewController* topViewController() const;
  ViewController* visibleViewController() const;

  virtual void pushViewController(std::shared_ptr<ViewController> controller, bool animated);
  // The popped screen, or nullptr when only the root is left.
  virtual std::shared_ptr<ViewController> popViewController(bool animated);
  virtual std::vector<std::shared_ptr<ViewController>> popToRootViewController(bool animated);
  virtual std::vector<std::shared_ptr<ViewController>> popToViewController(ViewController* controller, bool animated);

  NavigationBar& navigationBar();
  bool isNavigationBarHidden() const { return barHidden_; }
  void setNavigationBarHidden(bool hidden, bool animated = false);
  Toolbar& toolbar();
  bool isToolbarHidden() const { return toolbarHidden_; }
  void setToolbarHidden(bool hidden, bool animated = false);

  // A transition is under way.
  bool isTransitioning() const { return static_cast<bool>(pendingFinish_); }
  // Completes the transition under way at once.
  void finishTransition();
  // True when a screen above the root asks to hide the tab bar.
  bool hidesBottomBar() const;

  void loadView() override;
  std::vector<ViewController*> appearanceChildren() override;
  ViewController* visibleLeaf() override;
  bool shouldAutorotate() const override;
  unsigned supportedInterfaceOrientations() const override;

 protected:
  void appearanceBegan(bool appearing, bool animated) override;
  void appearanceEnded(bool appeared, bool animated) override;

 private:
  void transition(const std::shared_ptr<ViewController>& from, const std::shared_ptr<ViewController>& to,
                  std::vector<std::shared_ptr<ViewController>> removed, bool animated);
  void layoutContent();
  void syncBar();
  void stackChanged();

  std::shared_ptr<NavigationBar> bar_;
  std::shared_ptr<Toolbar> toolbar_;
  bool barHidden_ = false;
  bool toolbarHidden_ = true;
  std::function<void()> pendingFinish_;
  uint64_t pendingTask_ = 0;
};

}  // namespace ui
