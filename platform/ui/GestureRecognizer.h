#pragma once
// Gesture recognisers attached to views, with the recogniser rules the
// screens rely on (see Window::deliverGesture):
// - A gesture starting in a view is offered to the recognisers of that kind
//   on the view and its ancestors, innermost first.
// - A recogniser does not start when its delegate refuses the touch
//   (shouldReceiveTouch) or the start (shouldBegin), or when the view the
//   touch began in, or any view between it and the recogniser's view,
//   answers NO to gestureRecognizerShouldBegin.
// - The first that starts wins; others start with it only when a delegate
//   allows simultaneous recognition.
// - A recognised gesture cancels the touch sequence of the view the touch
//   began in (touchesCancelled) when cancelsTouchesInView is set.

#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/Geometry.h"
#include "platform/ui/Weak.h"

namespace ui {

class GestureRecognizer;
class View;
struct Touch;

enum class GestureState { Possible, Began, Changed, Ended, Cancelled, Failed };
inline constexpr GestureState GestureRecognized = GestureState::Ended;

enum class GestureKind { Tap, Swipe, Pan, LongPress, Pinch };

class GestureRecognizerDelegate : public Delegate {
 public:
  virtual bool gestureRecognizerShouldBegin(GestureRecognizer& recognizer) { return true; }
  virtual bool gestureRecognizerShouldReceiveTouch(GestureRecognizer& recognizer, const Touch& touch) {
    return true;
  }
  virtual bool gestureRecognizerShouldRecognizeSimultaneously(GestureRecognizer& recognizer,
                                                              GestureRecognizer& other) {
    return false;
  }
};

class GestureRecognizer : public std::enable_shared_from_this<GestureRecognizer> {
 public:
  using Action = std::function<void(GestureRecognizer&)>;

  explicit GestureRecognizer(Action action = {});
  virtual ~GestureRecognizer() = default;
  virtual GestureKind kind() const = 0;

  void addTarget(Action action);
  void removeAllTargets() { actions_.clear(); }

  GestureState state = GestureState::Possible;
  bool enabled = true;
  bool cancelsTouchesInView = true;
  bool delaysTouchesBegan = false;
  bool delaysTouchesEnded = true;
  Weak<GestureRecognizerDelegate> delegate;
  int64_t tag = 0;

  View* view() const { return view_; }
  Point locationInView(const View* view) const;
  size_t numberOfTouches() const { return touches_; }
  void requireToFail(const std::shared_ptr<GestureRecognizer>& other) { requiredToFail_ = other; }
  std::shared_ptr<GestureRecognizer> requiredToFail() const { return requiredToFail_.lock(); }

  // Driver: moves to `state` at the window point and calls the actions.
  void fire(GestureState state, Point locationInWindow, size_t touches = 1);

 private:
  friend class View;
  View* view_ = nullptr;
  std::vector<Action> actions_;
  Point location_;
  size_t touches_ = 0;
  std::weak_ptr<GestureRecognizer> requiredToFail_;
};

}  // namespace ui
