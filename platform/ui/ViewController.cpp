/*
 * Loads a screen's root view on first use, from a nib or as a plain view, and drives the will/did
 * appearance calls down to child screens found in that view tree. It also keeps parent and child
 * links between screens and presents or dismisses modal screens. A transition finishes either at
 * once or after kTransitionDuration on the main run loop, through the one pending
 * presentationFinish_ closure kept on the root-most screen. The thread-local manualAppearance
 * counter, raised by ManualAppearance scopes, silences the automatic appearance calls of
 * rootViewMovedToWindow, so that presentation can make those calls itself in its own order.
 */
#include "platform/ui/ViewController.h"

#include <algorithm>

#include "platform/base/Log.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/Origin.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/MenuController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Nib.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TabBarItem.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace ui {

namespace {
// Number of live ManualAppearance scopes on this thread; while it is above zero,
// rootViewMovedToWindow returns at once.
thread_local int manualAppearance = 0;

// Label for log messages: the storyboard identifier first, then the title, else "screen"; a null
// screen gives "(none)".
std::string nameOf(const ViewController* vc) {
  if (!vc) return "(none)";
  if (!vc->storyboardIdentifier.empty()) return vc->storyboardIdentifier;
  if (!vc->title().empty()) return vc->title();
  return "screen";
}
}  // namespace

ViewController::ManualAppearance::ManualAppearance() { ++manualAppearance; }
ViewController::ManualAppearance::~ManualAppearance() { --manualAppearance; }

ViewController::ViewController() = default;
ViewController::ViewController(std::string nib) : nibName(std::move(nib)) {}

ViewController::~ViewController() {
  // Children may outlive this screen through other owners, so their parent_ pointers are cleared
  // rather than left dangling.
  for (auto& c : children_) c->parent_ = nullptr;
  // A pending delayed transition is cancelled only when a main run loop exists.
  if (auto* loop = base::RunLoop::mainIfAny(); loop && presentationTask_) loop->cancel(presentationTask_);
}

std::shared_ptr<ViewController> ViewController::sharedController() {
  // Gives nullptr when this screen is not owned by a shared_ptr, since the weak self-reference
  // then never locks.
  return std::static_pointer_cast<ViewController>(weak_from_this().lock());
}

// --- view

std::shared_ptr<View> ViewController::view() {
  // loadingView_ makes a view() call from inside loadView return nullptr instead of recursing.
  // When loadView sets nothing, a view the size of the screen is used, without the white
  // background the default loadView gives. viewDidLoad runs once per loaded view, after the guard
  // is cleared.
  if (!view_ && !loadingView_) {
    loadingView_ = true;
    loadView();
    if (!view_) setView(std::make_shared<View>(Screen::main().bounds()));
    loadingView_ = false;
    // What a screen asks for as it loads and appears is its own (the
    // terminal waits for those answers before the next command).
    base::OriginScope scope(this);
    viewDidLoad();
  }
  return view_;
}

void ViewController::setView(std::shared_ptr<View> view) {
  // The old view's back-reference is dropped so its viewController() stops reporting this screen;
  // the new one is weak and stays empty when this screen is not shared.
  if (view_) view_->controller_.reset();
  view_ = std::move(view);
  if (view_) view_->controller_ = std::static_pointer_cast<ViewController>(weak_from_this().lock());
}

void ViewController::loadView() {
  // The first non-null nib object becomes the view; a missing nib, or one with no objects, falls
  // through to a white view the size of the screen.
  if (!nibName.empty() && Nib::exists(nibName)) {
    auto objects = Nib::load(nibName, this);
    for (auto& o : objects) {
      if (o) {
        setView(o);
        return;
      }
    }
  }
  auto v = std::make_shared<View>(Screen::main().bounds());
  v->setBackgroundColor(Color::whiteColor());
  setView(v);
}

// --- properties

void ViewController::setTitle(const std::string& title) {
  title_ = title;
  navigationItem().setTitle(title);
  // A tab bar item is updated only when it already exists; one made later copies title_ when it is
  // created, as does the navigation item.
  if (tabBarItem_) tabBarItem_->title = title;
}

NavigationItem& ViewController::navigationItem() { return *navigationItemPtr(); }

std::shared_ptr<NavigationItem> ViewController::navigationItemPtr() {
  if (!navigationItem_) {
    navigationItem_ = std::make_shared<NavigationItem>();
    navigationItem_->setTitle(title_);
  }
  return navigationItem_;
}

TabBarItem& ViewController::tabBarItem() { return *tabBarItemPtr(); }

std::shared_ptr<TabBarItem> ViewController::tabBarItemPtr() {
  if (!tabBarItem_) {
    tabBarItem_ = std::make_shared<TabBarItem>();
    tabBarItem_->title = title_;
  }
  return tabBarItem_;
}

void ViewController::setTabBarItem(std::shared_ptr<TabBarItem> item) { tabBarItem_ = std::move(item); }

std::shared_ptr<Storyboard> ViewController::storyboard() const {
  if (storyboard_) return storyboard_;
  // The nearest ancestor's storyboard is used when this screen has none.
  for (auto* p = parent_; p; p = p->parent_) {
    if (p->storyboard_) return p->storyboard_;
  }
  return nullptr;
}

void ViewController::setStoryboard(std::shared_ptr<Storyboard> storyboard) { storyboard_ = std::move(storyboard); }

void ViewController::setNeedsStatusBarAppearanceUpdate() {
  auto& app = Application::shared();
  Window* w = app.keyWindow();
  // The status bar follows the key window's visible screen, not necessarily this one; this screen
  // is used when there is no key window or no visible screen.
  ViewController* top = w ? w->visibleScreen() : this;
  if (!top) top = this;
  app.setStatusBarStyle(top->preferredStatusBarStyle(), false);
  app.setStatusBarHidden(top->prefersStatusBarHidden(), StatusBarAnimation::None);
}

// --- containment

void ViewController::addChildViewController(std::shared_ptr<ViewController> child) {
  // Null, self and an existing child are ignored, so a child is never listed twice. A child of
  // another parent leaves that parent first. Only willMoveToParentViewController is called here.
  if (!child || child.get() == this || child->parent_ == this) return;
  if (child->parent_) child->removeFromParentViewController();
  child->willMoveToParentViewController(this);
  child->parent_ = this;
  children_.push_back(std::move(child));
}

void ViewController::removeFromParentViewController() {
  ViewController* p = parent_;
  if (!p) return;
  // Holds this screen alive while the parent's list erases its owning pointer.
  auto keep = sharedController();
  auto& list = p->children_;
  list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& c) { return c.get() == this; }), list.end());
  parent_ = nullptr;
  didMoveToParentViewController(nullptr);
}

NavigationController* ViewController::navigationController() const {
  // Gives the nearest enclosing navigation controller, not the outermost.
  for (auto* p = parent_; p; p = p->parent_) {
    if (auto* nav = dynamic_cast<NavigationController*>(p)) return nav;
  }
  return nullptr;
}

TabBarController* ViewController::tabBarController() const {
  for (auto* p = parent_; p; p = p->parent_) {
    if (auto* tab = dynamic_cast<TabBarController*>(p)) return tab;
  }
  return nullptr;
}

// --- appearance

void ViewController::beginAppearance(bool appearing, bool animated) {
  // Repeated calls in the same direction are ignored, so each will-call pairs with at most one
  // did-call. The view is loaded before viewWillAppear, and this screen's will-call comes before
  // its children's.
  if (appearing) {
    if (state_ == AppearState::Appeared || state_ == AppearState::Appearing) return;
    loadViewIfNeeded();
    state_ = AppearState::Appearing;
    animated_ = animated;
    appearanceBegan(true, animated);
    base::OriginScope scope(this);
    viewWillAppear(animated);
  } else {
    if (state_ == AppearState::Disappeared || state_ == AppearState::Disappearing) return;
    // An edit menu over this screen goes with it.
    if (isViewLoaded()) MenuController::closeWithin(*view());
    state_ = AppearState::Disappearing;
    animated_ = animated;
    appearanceBegan(false, animated);
    viewWillDisappear(animated);
  }
  for (auto* child : appearanceChildren()) child->beginAppearance(appearing, animated);
}

void ViewController::endAppearance() {
  // Callbacks may release the last outside owner; this keeps the screen alive to the end.
  auto keep = weak_from_this().lock();
  bool ended = false, appeared = false;
  // In any other state this screen gets no callback, but its children are still ended.
  if (state_ == AppearState::Appearing) {
    state_ = AppearState::Appeared;
    ended = appeared = true;
    base::OriginScope scope(this);
    viewDidAppear(animated_);
  } else if (state_ == AppearState::Disappearing) {
    state_ = AppearState::Disappeared;
    ended = true;
    viewDidDisappear(animated_);
  }
  // Children finish after viewDidAppear/viewDidDisappear but before the appearanceEnded hook.
  for (auto* child : appearanceChildren()) child->endAppearance();
  if (ended) appearanceEnded(appeared, animated_);
}

// Depth-first in subview order (pushed reversed so the first subview pops first). The search stops
// at each view owned by another screen, so with root→A→B (X's root)→C (Y's root) only X is
// returned; Y is reached through X's own recursion.
std::vector<ViewController*> ViewController::appearanceChildren() {
  std::vector<ViewController*> out;
  if (!view_) return out;
  std::vector<View*> stack;
  for (auto it = view_->subviews().rbegin(); it != view_->subviews().rend(); ++it) stack.push_back(it->get());
  while (!stack.empty()) {
    View* v = stack.back();
    stack.pop_back();
    ViewController* vc = v->viewController();
    if (vc && vc != this) {
      out.push_back(vc);
      continue;
    }
    for (auto it = v->subviews().rbegin(); it != v->subviews().rend(); ++it) stack.push_back(it->get());
  }
  return out;
}

void ViewController::rootViewMovedToWindow(Window* oldWindow, Window* newWindow) {
  if (manualAppearance > 0 || !view_) return;
  // The host: the screen owning the nearest enclosing view.
  ViewController* host = nullptr;
  // The host is the screen owning the nearest enclosing view that has one.
  for (View* v = view_->superview(); v; v = v->superview()) {
    if (auto* vc = v->viewController()) {
      host = vc;
      break;
    }
  }
  // A screen appears only when its host is visible and it has fully disappeared. It finishes at
  // once only when the host has fully appeared; otherwise the host's endAppearance reaches it
  // through appearanceChildren.
  if (newWindow && host && host->isVisible() && state_ == AppearState::Disappeared) {
    beginAppearance(true, false);
    if (host->appearState() == AppearState::Appeared) endAppearance();
  } else if (!newWindow && isVisible()) {
    beginAppearance(false, false);
    endAppearance();
  }
}

ViewController* ViewController::visibleLeaf() {
  // Follows the presented chain to the top-most screen.
  if (presented_) return presented_->visibleLeaf();
  return this;
}

void ViewController::collectTree(std::vector<ViewController*>& out) {
  // Order is self, then children depth-first, then the presented chain.
  out.push_back(this);
  for (auto& c : children_) c->collectTree(out);
  if (presented_) presented_->collectTree(out);
}

// --- responder chain

Responder* ViewController::nextResponder() const {
  // The view's superview comes first, then the parent screen, then the window.
  if (view_ && view_->superview()) return view_->superview();
  if (parent_) return parent_;
  return view_ ? view_->window() : nullptr;
}

Window* ViewController::responderWindow() const { return view_ ? view_->window() : nullptr; }

// --- presentation

ViewController* ViewController::presentingViewController() const {
  if (auto p = presenting_.lock()) return p.get();
  // A child of a presented screen reports its ancestor's presenter.
  for (auto* p = parent_; p; p = p->parent_) {
    if (auto pp = p->presenting_.lock()) return pp.get();
  }
  return nullptr;
}

void ViewController::finishPresentationTransition() {
  if (!presentationFinish_) return;
  // The closure is moved out and cleared before it runs, so a present or dismiss made from its
  // completion sees no pending finish and cannot run it twice.
  auto fn = std::move(presentationFinish_);
  presentationFinish_ = nullptr;
  if (presentationTask_) base::RunLoop::main().cancel(presentationTask_);
  presentationTask_ = 0;
  fn();
}

void ViewController::presentViewController(std::shared_ptr<ViewController> controller, bool animated,
                                           std::function<void()> completion) {
  if (!controller) return;
  // Presentation always hangs on the root-most ancestor.
  ViewController* host = this;
  while (host->parent_) host = host->parent_;
  // Presenting from a screen that presents already: the one on top takes it
  // only when asked directly; otherwise the platform refused.
  Window* window = host->responderWindow();
  if (!window) {
    base::log::format("Attempt to present %s on %s whose view is not in the window hierarchy",
                      nameOf(controller.get()).c_str(), nameOf(host).c_str());
    return;
  }
  // Any transition in flight completes first, so presented_ holds its final value before the
  // check.
  host->finishPresentationTransition();
  if (host->presented_) {
    base::log::format("Attempt to present %s on %s which is already presenting %s", nameOf(controller.get()).c_str(),
                      nameOf(host).c_str(), nameOf(host->presented_.get()).c_str());
    return;
  }
  // A screen that is a child or is already presented is refused.
  if (controller->parent_ || controller->presenting_.lock()) {
    base::log::format("Attempt to present %s which is already shown", nameOf(controller.get()).c_str());
    return;
  }
  host->presented_ = controller;
  controller->presenting_ = std::static_pointer_cast<ViewController>(host->weak_from_this().lock());
  controller->beingPresented_ = true;
  auto v = controller->view();
  v->setFrame(window->bounds());
  {
    // Keeps rootViewMovedToWindow from firing while the view joins the window; the appearance
    // calls below are made explicitly instead.
    ManualAppearance manual;
    window->addSubview(v);
  }
  // A screen that cannot show the current orientation turns the interface
  // now, loaded with the bounds it had and laid out in the new ones.
  window->updateInterfaceOrientation();
  // The Over… styles leave the host on show, so the host gets no disappear calls.
  const bool coversHost = controller->modalPresentationStyle != ModalPresentationStyle::OverFullScreen &&
                          controller->modalPresentationStyle != ModalPresentationStyle::OverCurrentContext;
  if (coversHost) host->beginAppearance(false, animated);
  controller->beginAppearance(true, animated);
  std::weak_ptr<ViewController> weakHost = std::static_pointer_cast<ViewController>(host->weak_from_this().lock());
  std::weak_ptr<ViewController> weakVc = controller;
  // Weak captures let a destroyed host or controller be skipped. The host's didDisappear comes
  // before the presented screen's didAppear, and beingPresented_ stays true until then.
  host->presentationFinish_ = [weakHost, weakVc, coversHost, completion] {
    auto h = weakHost.lock();
    auto c = weakVc.lock();
    if (h && coversHost) h->endAppearance();
    if (c) {
      c->endAppearance();
      c->beingPresented_ = false;
    }
    if (completion) completion();
  };
  if (animated) {
    // The task id is stored so finishPresentationTransition or the destructor can cancel it; it is
    // cleared before finishing so the running task is not cancelled.
    host->presentationTask_ = base::RunLoop::main().postAfter(kTransitionDuration, [weakHost] {
      if (auto h = weakHost.lock()) {
        h->presentationTask_ = 0;
        h->finishPresentationTransition();
      }
    });
  } else {
    host->finishPresentationTransition();
  }
}

void ViewController::dismissViewController(bool animated, std::function<void()> completion) {
  // Works from either side: a root that presents dismisses what it presents, and otherwise the
  // screen dismisses itself through its presenter.
  ViewController* host = this;
  while (host->parent_) host = host->parent_;
  ViewController* presenter = nullptr;
  if (host->presented_) {
    presenter = host;
  } else if (auto p = host->presenting_.lock()) {
    presenter = p.get();
  }
  if (!presenter) return;
  presenter->finishPresentationTransition();
  auto victim = presenter->presented_;
  if (!victim) return;
  Window* window = victim->view() ? victim->view()->window() : nullptr;
  // Everything presented above the victim goes with it.
  std::vector<std::shared_ptr<ViewController>> chain;
  // For A presenting B presenting C, dismissing from A gives chain [B, C]; disappear calls then
  // run C first, then B.
  for (auto c = victim; c; c = c->presented_) chain.push_back(c);
  const bool coversHost = victim->modalPresentationStyle != ModalPresentationStyle::OverFullScreen &&
                          victim->modalPresentationStyle != ModalPresentationStyle::OverCurrentContext;
  victim->beingDismissed_ = true;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) (*it)->beginAppearance(false, animated);
  // The presenter reappears only when the victim covered it and a window was found.
  if (coversHost && window) presenter->beginAppearance(true, animated);
  std::weak_ptr<ViewController> weakPresenter =
      std::static_pointer_cast<ViewController>(presenter->weak_from_this().lock());
  // Weak, because the window may be gone by the time a delayed finish runs.
  std::weak_ptr<View> weakWindow = window ? window->sharedView() : nullptr;
  presenter->presentationFinish_ = [weakPresenter, weakWindow, chain, coversHost, completion] {
    auto p = weakPresenter.lock();
    {
      ManualAppearance manual;
      // Top-most views are removed first, with automatic appearance calls silenced.
      for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if ((*it)->viewIfLoaded()) (*it)->viewIfLoaded()->removeFromSuperview();
      }
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) (*it)->endAppearance();
    // Every link in the chain is cleared so none of these screens counts as presented or
    // presenting afterwards.
    for (auto& c : chain) {
      c->presenting_.reset();
      c->presented_.reset();
      c->beingDismissed_ = false;
    }
    if (p) p->presented_.reset();
    // The screen shown again may not support the orientation left behind.
    if (auto w = weakWindow.lock()) static_cast<Window*>(w.get())->updateInterfaceOrientation();
    // The presenter's didAppear comes last, after the orientation update.
    if (p && coversHost) p->endAppearance();
    if (completion) completion();
  };
  if (animated) {
    presenter->presentationTask_ = base::RunLoop::main().postAfter(kTransitionDuration, [weakPresenter] {
      if (auto p = weakPresenter.lock()) {
        p->presentationTask_ = 0;
        p->finishPresentationTransition();
      }
    });
  } else {
    presenter->finishPresentationTransition();
  }
}

// --- segues

void ViewController::performSegue(const std::string& identifier, Responder* sender) {
  auto sb = storyboard();
  // With no storyboard here or on any ancestor, the segue is only logged.
  if (!sb) {
    base::log::format("Receiver has no segue with identifier '%s'", identifier.c_str());
    return;
  }
  sb->performSegue(identifier, *this, sender);
}

}  // namespace ui
