#pragma once
// The on-screen keyboard. It shows when a text input becomes first
// responder and hides when none has the focus, posting the notifications
// below (synchronously, on the main thread) with userInfo:
//   "frameBegin", "frameEnd": ui::Rect in screen coordinates,
//   "animationDuration": double seconds, "animationCurve": int.
// The frame includes the input's accessory view.

#include <optional>

#include "platform/ui/Geometry.h"

namespace base {
struct Notification;
}

namespace ui {

inline constexpr const char* kKeyboardWillShow = "KeyboardWillShow";
inline constexpr const char* kKeyboardDidShow = "KeyboardDidShow";
inline constexpr const char* kKeyboardWillHide = "KeyboardWillHide";
inline constexpr const char* kKeyboardDidHide = "KeyboardDidHide";

// What a keyboard notification says: where the keyboard ends (screen
// coordinates) and how long the move takes.
struct KeyboardMove {
  Rect frameEnd;
  double duration = 0;
  // Read from a notification above; nullopt when it carries no end frame.
  // A missing duration reads as the keyboard's own.
  static std::optional<KeyboardMove> from(const base::Notification& notification);
};

class Keyboard {
 public:
  Keyboard() = default;
  static Keyboard& shared();

  double height = 216;
  double animationDuration = 0.25;

  bool isVisible() const { return visible_; }
  // Where the keyboard is (or would be) with an accessory of that height.
  Rect frame(double accessoryHeight = 0) const;

  // Called by the window when the focus moves.
  void show(double accessoryHeight);
  void hide();

 private:
  bool visible_ = false;
  double accessoryHeight_ = 0;
};

}  // namespace ui
