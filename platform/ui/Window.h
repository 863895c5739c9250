#pragma once
// The window: the root screen's view, the views of screens presented over
// it, and window-level views (overlays, popovers) on top. It tracks the first
// responder (and so the keyboard) and delivers a finger's touches and
// gestures to views (see GestureRecognizer.h for the rules).
//
// Replacing the root screen tears the old one down: it and every screen it
// contains or presents get their disappearance, their notification
// observers are removed, and the window lets go of them.
//
// Orientation: the window turns its interface to what its top screen
// supports. A screen presented (or made root) that does not support the
// current orientation turns it at once, after its view loaded and before it
// appears: to its preferred orientation for presentation when supported,
// else to the device's, else to the first it supports (portrait, landscape
// right, landscape left). Dismissing it turns back the same way. A turn of
// the device (Device::setOrientation) turns the interface when the top
// screen autorotates and supports the new orientation. In landscape the
// window is as wide as the screen is high, and the root views of the screens
// that support the orientation take its bounds; Screen::main() keeps its
// portrait bounds, the status bar orientation follows.

#include <memory>
#include <vector>

#include "platform/ui/Orientation.h"
#include "platform/ui/SwipeGestureRecognizer.h"
#include "platform/ui/View.h"

namespace ui {

class ViewController;

class Window : public View {
 public:
  // A window the size of the screen.
  Window();
  explicit Window(Rect frame);
  ~Window() override;

  std::shared_ptr<ViewController> rootViewController() const { return root_; }
  void setRootViewController(std::shared_ptr<ViewController> controller);

  // Shows the window (its root screen appears) and makes it the
  // application's key window.
  void makeKeyAndVisible();
  void makeKeyWindow();
  bool isKeyWindow() const;
  bool isShown() const { return shown_; }
  double windowLevel = 0;

  // The root screen followed by the screens presented over it, bottom first.
  std::vector<ViewController*> presentationChain() const;
  // The topmost presented screen, or the root.
  ViewController* topScreen() const;
  // What a person sees: the visible leaf of the top screen.
  ViewController* visibleScreen() const;
  // The index in subviews() from which on views can be seen: that of the
  // last shown screen that hides what is below it (one presented over full
  // screen or over the current context does not), 0 when there is none.
  size_t firstUncoveredSubview() const;
  // Only what can be seen takes a touch: the screens under a screen that
  // hides them never do, even where that screen ignores touches itself.
  View* hitTest(Point point) override;

  // --- orientation
  InterfaceOrientation interfaceOrientation() const { return orientation_; }
  // Turns the interface when the top screen does not support its
  // orientation (see the top of the file).
  void updateInterfaceOrientation();
  // The device turned: turns the interface when the top screen lets it.
  void deviceOrientationChanged(DeviceOrientation orientation);

  // --- focus
  Responder* firstResponder() const;
  // Moves the focus (the current first responder may refuse to resign).
  bool makeFirstResponder(Responder* responder);
  // Sets the focus without asking; shows or hides the keyboard.
  void setFirstResponder(Responder* responder);

  // Lays out every view that needs it, at the loop's next turn.
  void scheduleLayout();

  // --- a finger (window coordinates). Each answers whether a view was hit.
  bool tapAt(Point point, int taps = 1);
  bool longPressAt(Point point);
  bool swipeAt(Point point, SwipeDirection direction);
  // Drags from the point by the translation in `steps` moves; the finger
  // lifts with `endVelocity` (points a second; none: it stops first).
  bool panAt(Point point, Point translation, int steps = 4, Point endVelocity = {});
  bool pinchAt(Point point, double scale);
  // The tap recognisers a one-finger tap at the point would fire, asked as
  // the tap would ask them; nothing is touched.
  std::vector<std::shared_ptr<GestureRecognizer>> tapRecognizersAt(Point point);
  // Raw touches.
  std::shared_ptr<Touch> touchDown(Point point);
  void touchMove(const std::shared_ptr<Touch>& touch, Point point);
  void touchUp(const std::shared_ptr<Touch>& touch);
  void touchCancel(const std::shared_ptr<Touch>& touch);

  void describe(DescribeContext& context) const override;

 private:
  std::shared_ptr<ViewController> root_;
  std::weak_ptr<Responder> firstResponder_;
  Responder* firstResponderRaw_ = nullptr;
  bool firstResponderWeak_ = false;
  bool shown_ = false;
  bool layoutScheduled_ = false;
  bool switchingFocus_ = false;
  InterfaceOrientation orientation_ = InterfaceOrientation::Portrait;
  void rotateTo(InterfaceOrientation orientation);
};

}  // namespace ui
