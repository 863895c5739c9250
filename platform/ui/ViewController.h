#pragma once
// A screen: it owns a root view (made on first use by loadView, then
// viewDidLoad) and receives its lifecycle in the platform's order:
//
//   push B over A (animated): B.viewDidLoad, A.viewWillDisappear,
//     B.viewWillAppear, [0.35 s on the clock], A.viewDidDisappear,
//     B.viewDidAppear, then the navigation delegate's didShow.
//   pop, present, dismiss, tab switch and root replacement likewise.
//
// A host screen's appearance reaches the screens embedded in it: every screen
// whose root view lies inside the host's view tree (added with
// addChildViewController or only as a subview) gets the host's
// will/did appear/disappear after the host. An embedded screen's view that
// enters or leaves a window while its host is shown gets its own appearance
// then.
//
// Screens are std::shared_ptr; make them with std::make_shared (or through
// a Storyboard).

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Geometry.h"
#include "platform/ui/Orientation.h"
#include "platform/ui/Responder.h"

namespace ui {

class BarButtonItem;
class NavigationController;
class NavigationItem;
class Storyboard;
class StoryboardSegue;
class TabBarController;
class TabBarItem;
class View;
class Window;

// How long an animated push, pop, presentation or dismissal takes.
inline constexpr double kTransitionDuration = 0.35;

enum class ModalTransitionStyle { CoverVertical, FlipHorizontal, CrossDissolve, PartialCurl };
enum class ModalPresentationStyle { FullScreen, PageSheet, FormSheet, CurrentContext, OverFullScreen, OverCurrentContext, Custom };
enum class AppearState { Disappeared, Appearing, Appeared, Disappearing };

enum RectEdge : unsigned { RectEdgeNone = 0, RectEdgeTop = 1, RectEdgeLeft = 2, RectEdgeBottom = 4, RectEdgeRight = 8, RectEdgeAll = 15 };

class ViewController : public Responder {
 public:
  ViewController();
  explicit ViewController(std::string nibName);
  ~ViewController() override;

  std::shared_ptr<ViewController> sharedController();
  template <typename T>
  std::shared_ptr<T> shared() {
    return std::dynamic_pointer_cast<T>(sharedController());
  }

  // --- the view
  std::shared_ptr<View> view();
  View* viewIfLoaded() const { return view_.get(); }
  bool isViewLoaded() const { return view_ != nullptr; }
  void setView(std::shared_ptr<View> view);
  void loadViewIfNeeded() { view(); }
  // Makes the root view: the nib named nibName when one is registered, else
  // a plain view the size of the screen.
  virtual void loadView();

  // --- lifecycle
  virtual void viewDidLoad() {}
  virtual void viewWillAppear(bool animated) {}
  virtual void viewDidAppear(bool animated) {}
  virtual void viewWillDisappear(bool animated) {}
  virtual void viewDidDisappear(bool animated) {}
  virtual void viewWillLayoutSubviews() {}
  virtual void viewDidLayoutSubviews() {}
  virtual void didReceiveMemoryWarning() {}
  virtual void awakeFromNib() {}
  virtual void willMoveToParentViewController(ViewController* parent) {}
  virtual void didMoveToParentViewController(ViewController* parent) {}
  AppearState appearState() const { return state_; }
  bool isVisible() const { return state_ == AppearState::Appeared || state_ == AppearState::Appearing; }

  // --- properties
  const std::string& title() const { return title_; }
  // Also the navigation item's title, and the tab item's.
  virtual void setTitle(const std::string& title);
  NavigationItem& navigationItem();
  std::shared_ptr<NavigationItem> navigationItemPtr();
  TabBarItem& tabBarItem();
  std::shared_ptr<TabBarItem> tabBarItemPtr();
  void setTabBarItem(std::shared_ptr<TabBarItem> item);

  bool hidesBottomBarWhenPushed = false;
  bool automaticallyAdjustsScrollViewInsets = true;
  bool extendedLayoutIncludesOpaqueBars = false;
  unsigned edgesForExtendedLayout = RectEdgeAll;
  ModalTransitionStyle modalTransitionStyle = ModalTransitionStyle::CoverVertical;
  ModalPresentationStyle modalPresentationStyle = ModalPresentationStyle::FullScreen;
  bool definesPresentationContext = false;
  std::string nibName;
  std::string storyboardIdentifier;
  std::vector<std::shared_ptr<BarButtonItem>> toolbarItems;
  Size preferredContentSize;
  // The screen shown while the application starts (a splash): the screen
  // description says so in place of its content, and the terminal waits for
  // it to give way before it runs a command.
  bool launchScreen = false;

  // The storyboard this screen was made from (nullptr for screens made in code).
  std::shared_ptr<Storyboard> storyboard() const;

  // --- status bar and orientation
  virtual StatusBarStyle preferredStatusBarStyle() const { return StatusBarStyle::Default; }
  virtual bool prefersStatusBarHidden() const { return false; }
  virtual bool shouldAutorotate() const { return true; }
  virtual unsigned supportedInterfaceOrientations() const { return OrientationMaskAllButUpsideDown; }
  virtual InterfaceOrientation preferredInterfaceOrientationForPresentation() const {
    return InterfaceOrientation::Portrait;
  }
  // Records the top screen's preferred status bar style and visibility.
  void setNeedsStatusBarAppearanceUpdate();

  // --- containment
  ViewController* parentViewController() const { return parent_; }
  const std::vector<std::shared_ptr<ViewController>>& childViewControllers() const { return children_; }
  void addChildViewController(std::shared_ptr<ViewController> child);
  void removeFromParentViewController();
  // The nearest navigation (tab) container above this screen.
  NavigationController* navigationController() const;
  TabBarController* tabBarController() const;

  // --- modal presentation
  // Presents over the top of this screen's containment (the outermost
  // container). Refused (logged, completion not called) when that screen is
  // already presenting one or is not in a window.
  virtual void presentViewController(std::shared_ptr<ViewController> controller, bool animated,
                                     std::function<void()> completion = {});
  // Called on a presenting screen: dismisses what it presents (and all
  // above). Called on a presented one: asks its presenter to.
  virtual void dismissViewController(bool animated, std::function<void()> completion = {});
  ViewController* presentedViewController() const { return presented_.get(); }
  std::shared_ptr<ViewController> presentedViewControllerPtr() const { return presented_; }
  ViewController* presentingViewController() const;
  bool isBeingPresented() const { return beingPresented_; }
  bool isBeingDismissed() const { return beingDismissed_; }
  bool isMovingToParentViewController() const { return movingTo_; }
  bool isMovingFromParentViewController() const { return movingFrom_; }

  // --- segues (links between scenes of a storyboard)
  void performSegue(const std::string& identifier, Responder* sender);
  virtual bool shouldPerformSegue(const std::string& identifier, Responder* sender) { return true; }
  virtual void prepareForSegue(StoryboardSegue& segue, Responder* sender) {}

  // --- responder chain
  Responder* nextResponder() const override;
  Window* responderWindow() const override;

  // --- toolkit internals (containers, windows, automation)
  void beginAppearance(bool appearing, bool animated);
  void endAppearance();
  // The screens that share this one's appearance (see the top of the file).
  virtual std::vector<ViewController*> appearanceChildren();
  // The screen shown to a person through this one: containers answer their
  // visible child's, presentations are followed.
  virtual ViewController* visibleLeaf();
  // This screen, the screens it contains and those presented over it.
  void collectTree(std::vector<ViewController*>& out);
  void rootViewMovedToWindow(Window* oldWindow, Window* newWindow);
  // Ends any presentation transition under way at once.
  void finishPresentationTransition();
  bool isPresentationTransitioning() const { return static_cast<bool>(presentationFinish_); }

  // While one lives, views of screens entering or leaving a window get no
  // automatic appearance calls (containers send them themselves).
  class ManualAppearance {
   public:
    ManualAppearance();
    ~ManualAppearance();
  };

  void setStoryboard(std::shared_ptr<Storyboard> storyboard);
  // Internal: for containers.
  void setParent(ViewController* parent) { parent_ = parent; }
  void setMoving(bool to, bool from) {
    movingTo_ = to;
    movingFrom_ = from;
  }
  std::vector<std::shared_ptr<ViewController>>& mutableChildren() { return children_; }

 protected:
  // Hooks for containers around the lifecycle calls.
  virtual void appearanceBegan(bool appearing, bool animated) {}
  virtual void appearanceEnded(bool appeared, bool animated) {}

 private:
  std::string title_;
  std::shared_ptr<View> view_;
  std::shared_ptr<NavigationItem> navigationItem_;
  std::shared_ptr<TabBarItem> tabBarItem_;
  std::shared_ptr<Storyboard> storyboard_;
  ViewController* parent_ = nullptr;
  std::vector<std::shared_ptr<ViewController>> children_;
  std::shared_ptr<ViewController> presented_;
  std::weak_ptr<ViewController> presenting_;
  AppearState state_ = AppearState::Disappeared;
  bool animated_ = false;
  bool beingPresented_ = false;
  bool beingDismissed_ = false;
  bool movingTo_ = false;
  bool movingFrom_ = false;
  bool loadingView_ = false;
  uint64_t presentationTask_ = 0;
  std::function<void()> presentationFinish_;
};

// The screen behind a weak reference, as its own class; null when it has
// gone (callbacks that must not keep their screen alive hold it weakly).
template <typename T>
std::shared_ptr<T> lockAs(const std::weak_ptr<ViewController>& weak) {
  return std::dynamic_pointer_cast<T>(weak.lock());
}

}  // namespace ui
