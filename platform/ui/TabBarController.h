#pragma once
// Screens side by side, one shown at a time, chosen with the tab bar. A tab
// switch sends the old screen its disappearance and the new one its
// appearance (old willDisappear, new willAppear, old didDisappear, new
// didAppear). Tapping the selected tab again takes its navigation container
// back to its root. The tab bar hides while the selected navigation
// container shows a screen that hides the bottom bar.

#include <memory>
#include <vector>

#include "platform/ui/TabBar.h"
#include "platform/ui/ViewController.h"

namespace ui {

class TabBarController;

class TabBarControllerDelegate : public Delegate {
 public:
  virtual bool shouldSelectViewController(TabBarController& tabBarController, ViewController& viewController) {
    return true;
  }
  virtual void didSelectViewController(TabBarController& tabBarController, ViewController& viewController) {}
};

class TabBarController : public ViewController, public TabBarDelegate {
 public:
  static constexpr size_t kNotFound = static_cast<size_t>(-1);

  TabBarController();
  ~TabBarController() override;

  Weak<TabBarControllerDelegate> delegate;

  const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return childViewControllers(); }
  void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated = false);

  size_t selectedIndex() const { return selected_; }
  // Programmatic selection: no delegate calls.
  void setSelectedIndex(size_t index);
  ViewController* selectedViewController() const;
  void setSelectedViewController(ViewController* controller);

  TabBar& tabBar();
  // Driver: a person taps the tab (asks and tells the delegate).
  bool userSelectTab(size_t index);

  void updateTabBarVisibility();

  void loadView() override;
  std::vector<ViewController*> appearanceChildren() override;
  ViewController* visibleLeaf() override;
  bool shouldAutorotate() const override;
  unsigned supportedInterfaceOrientations() const override;
  void tabBarDidSelectItem(TabBar& tabBar, TabBarItem& item) override;

 private:
  void showSelected(ViewController* previous);
  std::shared_ptr<TabBar> tabBar_;
  size_t selected_ = kNotFound;
};

}  // namespace ui
