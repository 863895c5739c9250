/*
 * Keeps the window's root screen and the screens presented over it, turns the interface to an
 * orientation the top screen supports, tracks the first responder to show or hide the keyboard,
 * and describes only what can be seen. setRootViewController puts the new root's view at subview
 * index 0, ends the old presentation chain top first and starts the new root's appearance only
 * once makeKeyAndVisible has set shown_, then removes the old tree's notification observers.
 * Orientation requests from updateInterfaceOrientation and deviceOrientationChanged both end in
 * rotateTo, which resizes the window and the supporting root views. firstUncoveredSubview is
 * shared by hitTest and describe, so touches and descriptions skip the same covered screens.
 */
#include "platform/ui/Window.h"

#include <algorithm>

#include "platform/base/AppContext.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Describe.h"
#include "platform/ui/Device.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"

namespace ui {

Window::Window() : Window(Screen::main().bounds()) {}

Window::Window(Rect frame) : View(frame) { window_ = this; }

Window::~Window() = default;

// --- root and presentations

std::vector<ViewController*> Window::presentationChain() const {
  // Walks presentedViewController from the root until it is null: a root A presenting B gives [A,
  // B].
  std::vector<ViewController*> chain;
  ViewController* c = root_.get();
  while (c) {
    chain.push_back(c);
    c = c->presentedViewController();
  }
  return chain;
}

ViewController* Window::topScreen() const {
  auto chain = presentationChain();
  return chain.empty() ? nullptr : chain.back();
}

ViewController* Window::visibleScreen() const { return root_ ? root_->visibleLeaf() : nullptr; }

void Window::setRootViewController(std::shared_ptr<ViewController> controller) {
  // Setting the same controller again does nothing, so no disappearance or appearance is repeated.
  if (controller == root_) return;
  auto old = root_;
  if (old) {
    // Any presentation transition under way is finished first, so the chain read next is the
    // settled one.
    for (ViewController* c : presentationChain()) c->finishPresentationTransition();
  }
  std::vector<ViewController*> oldChain = presentationChain();
  // Shared owners of every old screen keep the raw pointers in oldChain valid after root_ is
  // replaced and their views are removed.
  std::vector<std::shared_ptr<ViewController>> keepAlive;
  for (auto* c : oldChain) keepAlive.push_back(c->sharedController());

  if (shown_) {
    // Disappearance begins top first, the reverse of the chain; endAppearance below keeps that
    // same order.
    for (auto it = oldChain.rbegin(); it != oldChain.rend(); ++it) (*it)->beginAppearance(false, false);
  }
  root_ = controller;
  if (controller) {
    auto v = controller->view();
    v->setFrame(bounds());
    ViewController::ManualAppearance manual;
    // Index 0 puts the root view beneath any views already in the window, such as overlays and
    // popovers.
    insertSubview(v, 0);
  }
  // The orientation is settled before the new root appears, so it appears in an orientation it
  // supports.
  updateInterfaceOrientation();
  if (shown_ && controller) controller->beginAppearance(true, false);
  {
    ViewController::ManualAppearance manual;
    for (auto* c : oldChain) {
      // Only views still attached directly to the window are removed; one moved elsewhere is left
      // where it is.
      if (View* v = c->viewIfLoaded(); v && v->superview() == this) v->removeFromSuperview();
    }
  }
  if (shown_) {
    for (auto it = oldChain.rbegin(); it != oldChain.rend(); ++it) (*it)->endAppearance();
    if (controller) controller->endAppearance();
  }
  // The old tree is torn down: its observers end, whoever still holds it.
  if (old) {
    std::vector<ViewController*> tree;
    old->collectTree(tree);
    auto& center = base::NotificationCenter::defaultCenter();
    for (auto* c : tree) {
      // Each observer is removed both by its controller pointer and by its most-derived address,
      // since the two can differ under multiple inheritance and it may have registered under
      // either.
      center.removeObserver(c);
      center.removeObserver(dynamic_cast<const void*>(c));
    }
  }
}

// --- orientation

namespace {

bool supports(const ViewController& screen, InterfaceOrientation o) {
  // The supported set is a bit mask indexed by the enum value: an orientation with value 2 is
  // supported when bit 0b100 is set.
  return (screen.supportedInterfaceOrientations() & (1u << static_cast<unsigned>(o))) != 0;
}

InterfaceOrientation interfaceFor(DeviceOrientation d) {
  switch (d) {
    case DeviceOrientation::Portrait:
      return InterfaceOrientation::Portrait;
    case DeviceOrientation::PortraitUpsideDown:
      return InterfaceOrientation::PortraitUpsideDown;
    // The device turned to its left has its home button on the right.
    case DeviceOrientation::LandscapeLeft:
      return InterfaceOrientation::LandscapeRight;
    case DeviceOrientation::LandscapeRight:
      return InterfaceOrientation::LandscapeLeft;
    // Any other device orientation gives Unknown, which every caller skips.
    default:
      return InterfaceOrientation::Unknown;
  }
}

}  // namespace

void Window::updateInterfaceOrientation() {
  ViewController* top = topScreen();
  // An orientation the top screen already supports is never changed here.
  if (!top || supports(*top, orientation_)) return;
  InterfaceOrientation preferred = top->preferredInterfaceOrientationForPresentation();
  InterfaceOrientation device = interfaceFor(Device::current().orientation());
  // Candidates are tried in order and Unknown is skipped; upside down is not a fallback, so a
  // screen supporting only that turns only when it is preferred or matches the device, and with no
  // match nothing turns.
  for (InterfaceOrientation o : {preferred, device, InterfaceOrientation::Portrait,
                                 InterfaceOrientation::LandscapeRight, InterfaceOrientation::LandscapeLeft}) {
    if (o != InterfaceOrientation::Unknown && supports(*top, o)) {
      rotateTo(o);
      return;
    }
  }
}

void Window::deviceOrientationChanged(DeviceOrientation orientation) {
  InterfaceOrientation o = interfaceFor(orientation);
  ViewController* top = topScreen();
  // The device turn is ignored unless it maps to a real orientation, the top screen autorotates
  // and it supports that orientation.
  if (o == InterfaceOrientation::Unknown || !top || !top->shouldAutorotate() || !supports(*top, o)) return;
  rotateTo(o);
}

void Window::rotateTo(InterfaceOrientation o) {
  if (o == orientation_) return;
  orientation_ = o;
  // Screens that cannot show the new orientation stay as they are, hidden
  // behind the one that turned it (their views do not follow the window).
  std::vector<std::pair<View*, Rect>> unturned;
  // Frames are recorded before the window's size changes and put back afterwards, undoing whatever
  // the resize did to those views.
  for (const auto& sub : subviews()) {
    ViewController* vc = sub->viewController();
    if (vc && !supports(*vc, o)) unturned.emplace_back(sub.get(), sub->frame());
  }
  Size portrait = Screen::main().size();
  Rect f = frame();
  // Landscape swaps the screen's portrait width and height, keeping the origin: 320x568 becomes
  // 568x320.
  setFrame(isLandscape(o) ? Rect{f.origin, {portrait.height, portrait.width}} : Rect{f.origin, portrait});
  for (auto& [view, rect] : unturned) view->setFrame(rect);
  Application::shared().setStatusBarOrientation(o);
  for (ViewController* c : presentationChain()) {
    View* v = c->viewIfLoaded();
    // Only chain screens whose view sits directly in the window and that support the new
    // orientation take the new bounds.
    if (v && v->superview() == this && supports(*c, o)) v->setFrame(bounds());
  }
  layoutIfNeeded();
}

void Window::makeKeyAndVisible() {
  auto& app = Application::shared();
  app.addWindow(std::static_pointer_cast<Window>(sharedView()));
  app.setKeyWindow(this);
  setHidden(false);
  // Appearance runs only on the first call; later calls just make the window key and unhide it.
  if (!shown_) {
    shown_ = true;
    if (root_) {
      root_->beginAppearance(true, false);
      root_->endAppearance();
    }
  }
  layoutIfNeeded();
}

void Window::makeKeyWindow() { Application::shared().setKeyWindow(this); }

bool Window::isKeyWindow() const {
  auto* ctx = base::AppContext::currentIfAny();
  // Without an app context the window is never key, and Application::shared is not reached.
  return ctx && Application::shared().keyWindow() == this;
}

// --- focus

Responder* Window::firstResponder() const {
  // When the responder was held by a shared_ptr and has since been destroyed, null is returned
  // rather than the stale pointer; responders never held that way are returned as recorded.
  if (firstResponderWeak_ && firstResponder_.expired()) return nullptr;
  return firstResponderRaw_;
}

bool Window::makeFirstResponder(Responder* responder) {
  Responder* current = firstResponder();
  if (current == responder) return true;
  if (current) {
    // While moving between text inputs, a setFirstResponder(nullptr) made during the resign leaves
    // the keyboard up instead of hiding it.
    switchingFocus_ = responder && responder->isTextInput();
    bool resigned = current->resignFirstResponder();
    switchingFocus_ = false;
    // A refusal leaves the focus where it was and answers false.
    if (!resigned) return false;
    // Clears the focus only when the resign did not already do so.
    if (firstResponder() == current) setFirstResponder(nullptr);
  }
  setFirstResponder(responder);
  return true;
}

void Window::setFirstResponder(Responder* responder) {
  firstResponderRaw_ = responder;
  firstResponder_ = responder ? responder->weak_from_this() : std::weak_ptr<Responder>();
  // Weak tracking is on only when the responder is currently owned by a shared_ptr.
  firstResponderWeak_ = responder && !firstResponder_.expired();
  // Without an app context the focus is recorded but the keyboard is left alone.
  if (!base::AppContext::currentIfAny()) return;
  auto& keyboard = Keyboard::shared();
  if (responder && responder->isTextInput()) {
    View* accessory = responder->inputAccessoryView();
    // The keyboard is shown with the accessory view's height added, or 0 without one.
    keyboard.show(accessory ? accessory->bounds().height() : 0);
  } else if (!switchingFocus_) {
    keyboard.hide();
  }
}

void Window::scheduleLayout() {
  // At most one layout is pending; the flag clears when the posted task runs.
  if (layoutScheduled_) return;
  auto* loop = base::RunLoop::mainIfAny();
  // With no main loop nothing is posted and the flag stays false, so a later call can try again.
  if (!loop) return;
  layoutScheduled_ = true;
  // A weak pointer is captured so a window destroyed before the loop turns is skipped.
  std::weak_ptr<View> weak = sharedView();
  loop->post([weak] {
    if (auto v = weak.lock()) {
      auto* w = static_cast<Window*>(v.get());
      w->layoutScheduled_ = false;
      w->layoutIfNeeded();
    }
  });
}

// --- description

size_t Window::firstUncoveredSubview() const {
  const auto& subs = subviews();
  size_t start = 0;
  // The last qualifying index wins: for [root, full-screen modal, over-full-screen alert] the
  // result is 1, so both the modal and the alert are seen; hidden views and views without a
  // controller never move the start.
  for (size_t i = 0; i < subs.size(); ++i) {
    ViewController* vc = subs[i]->viewController();
    if (!vc || subs[i]->isHidden()) continue;
    if (vc->modalPresentationStyle == ModalPresentationStyle::OverFullScreen ||
        vc->modalPresentationStyle == ModalPresentationStyle::OverCurrentContext) {
      continue;
    }
    start = i;
  }
  return start;
}

View* Window::hitTest(Point point) {
  // The window's own checks come first: hidden, alpha below 0.01, interaction off, or the point
  // outside.
  if (isHidden() || alpha() < 0.01 || !userInteractionEnabled || !pointInside(point)) return nullptr;
  const auto& subs = subviews();
  const size_t first = firstUncoveredSubview();
  // Subviews are asked from the top down to the first uncovered one; if none hits, the window
  // itself takes the touch.
  for (size_t i = subs.size(); i-- > first;) {
    View* s = subs[i].get();
    if (View* hit = s->hitTest(s->convertPointFrom(point, this))) return hit;
  }
  return this;
}

void Window::describe(DescribeContext& context) const {
  // Portrait adds no line.
  if (orientation_ == InterfaceOrientation::LandscapeRight) context.line("landscape (home button right)");
  if (orientation_ == InterfaceOrientation::LandscapeLeft) context.line("landscape (home button left)");
  if (orientation_ == InterfaceOrientation::PortraitUpsideDown) context.line("portrait upside down");
  // Screens covered by a later full-screen screen are not seen.
  const auto& subs = subviews();
  for (size_t i = firstUncoveredSubview(); i < subs.size(); ++i) {
    if (subs[i]->isHidden() || subs[i]->alpha() < 0.01) continue;
    if (!isInSight(*subs[i])) continue;
    // A launch screen is reported as one line and its views are not described.
    if (ViewController* screen = subs[i]->viewController(); screen && screen->launchScreen) {
      context.line("splash: the application is starting");
      continue;
    }
    subs[i]->describe(context);
  }
}

}  // namespace ui
