#pragma once
// The base of controls: enabled / selected / highlighted state and
// target-action. Actions are functions registered for control events; a
// control reports a touch that ends inside it as TouchUpInside.
//
//   button->addTarget(ui::TouchUpInside, [this](ui::Control& sender) { login(); });
//   // with the touch, e.g. to find the table row under it:
//   button->addTargetWithEvent(ui::TouchUpInside, [this](ui::Control& c, const ui::Event* e) { ... });
//
// An action must not outlive what it captures: capture weak pointers when
// the control may live longer than the screen.

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/ui/View.h"

namespace ui {

enum ControlEvents : unsigned {
  TouchDown = 1u << 0,
  TouchDownRepeat = 1u << 1,
  TouchDragInside = 1u << 2,
  TouchDragOutside = 1u << 3,
  TouchDragEnter = 1u << 4,
  TouchDragExit = 1u << 5,
  TouchUpInside = 1u << 6,
  TouchUpOutside = 1u << 7,
  TouchCancel = 1u << 8,
  ValueChanged = 1u << 12,
  EditingDidBegin = 1u << 16,
  EditingChanged = 1u << 17,
  EditingDidEnd = 1u << 18,
  EditingDidEndOnExit = 1u << 19,
  AllTouchEvents = 0x00000FFFu,
  AllEditingEvents = 0x000F0000u,
  AllEvents = 0xFFFFFFFFu,
};

enum ControlState : unsigned {
  StateNormal = 0,
  StateHighlighted = 1u << 0,
  StateDisabled = 1u << 1,
  StateSelected = 1u << 2,
};

enum class ContentHorizontalAlignment { Center, Left, Right, Fill };
enum class ContentVerticalAlignment { Center, Top, Bottom, Fill };

class Control : public View {
 public:
  using Action = std::function<void(Control& sender)>;
  using ActionWithEvent = std::function<void(Control& sender, const Event* event)>;
  using ActionId = uint64_t;

  explicit Control(Rect frame = {});

  bool isEnabled() const { return enabled_; }
  virtual void setEnabled(bool enabled) { enabled_ = enabled; }
  bool isSelected() const { return selected_; }
  virtual void setSelected(bool selected) { selected_ = selected; }
  bool isHighlighted() const { return highlighted_; }
  virtual void setHighlighted(bool highlighted) { highlighted_ = highlighted; }
  unsigned state() const;

  ContentHorizontalAlignment contentHorizontalAlignment = ContentHorizontalAlignment::Center;
  ContentVerticalAlignment contentVerticalAlignment = ContentVerticalAlignment::Center;

  ActionId addTarget(unsigned events, Action action);
  ActionId addTargetWithEvent(unsigned events, ActionWithEvent action);
  void removeTarget(ActionId id);
  void removeAllTargets(unsigned events = AllEvents);
  bool hasActions(unsigned events) const;
  void sendActions(unsigned events, const Event* event = nullptr);

  // Touches: highlight while down; TouchUpInside when the touch ends inside.
  void touchesBegan(const Touches& touches, const Event& event) override;
  void touchesMoved(const Touches& touches, const Event& event) override;
  void touchesEnded(const Touches& touches, const Event& event) override;
  void touchesCancelled(const Touches& touches, const Event& event) override;
  // A tap recogniser of an enclosing view does not take a tap meant for a
  // control with actions.
  bool gestureRecognizerShouldBegin(GestureRecognizer& recognizer) override;

  View* hitTest(Point point) override;

 private:
  struct Entry {
    ActionId id;
    unsigned events;
    ActionWithEvent action;
  };
  std::vector<Entry> actions_;
  ActionId nextId_ = 1;
  bool enabled_ = true;
  bool selected_ = false;
  bool highlighted_ = false;
  bool tracking_ = false;
};

}  // namespace ui
