// Screen, device and keyboard: small single instances of the context.
#include <sys/utsname.h>

#include <any>

#include "platform/base/AppContext.h"
#include "platform/base/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

namespace ui {

Screen& Screen::main() { return base::AppContext::current().single<Screen>(); }

Device& Device::current() { return base::AppContext::current().single<Device>(); }

std::string Device::machine() const {
  struct utsname u {};
  if (uname(&u) != 0) return "unknown";
  return u.machine;
}

void Device::setOrientation(DeviceOrientation orientation) {
  // Setting the orientation already held tells no window and posts nothing.
  if (orientation_ == orientation) return;
  orientation_ = orientation;
  // The interface turns first, so that observers find it turned.
  for (const auto& w : Application::shared().windows()) w->deviceOrientationChanged(orientation);
  base::NotificationCenter::defaultCenter().post(kDeviceOrientationDidChange, this);
}

Keyboard& Keyboard::shared() { return base::AppContext::current().single<Keyboard>(); }

namespace {

// The will/did pair of a keyboard move, with the same userInfo.
void postMove(const Keyboard& keyboard, Rect begin, Rect end, const char* will, const char* did) {
  auto& nc = base::NotificationCenter::defaultCenter();
  // One notification is posted twice with only its name changed, so observers of either see
  // identical frames and timing.
  base::Notification n;
  n.sender = &keyboard;
  n.userInfo["frameBegin"] = begin;
  n.userInfo["frameEnd"] = end;
  n.userInfo["animationDuration"] = keyboard.animationDuration;
  n.userInfo["animationCurve"] = 7;
  n.name = will;
  nc.post(n);
  n.name = did;
  nc.post(n);
}

}  // namespace

std::optional<KeyboardMove> KeyboardMove::from(const base::Notification& notification) {
  auto end = notification.userInfo.find("frameEnd");
  // any_cast on a pointer yields null for a value of another type, so a missing or mistyped
  // frameEnd gives nullopt.
  const Rect* frame = end == notification.userInfo.end() ? nullptr : std::any_cast<Rect>(&end->second);
  if (!frame) return std::nullopt;
  auto duration = notification.userInfo.find("animationDuration");
  const double* seconds = duration == notification.userInfo.end() ? nullptr : std::any_cast<double>(&duration->second);
  // A missing or non-double duration falls back to the shared keyboard's current duration.
  return KeyboardMove{*frame, seconds ? *seconds : Keyboard::shared().animationDuration};
}

Rect Keyboard::frame(double accessoryHeight) const {
  Size s = Screen::main().size();
  double h = height + accessoryHeight;
  // Sits on the bottom edge of the screen: on a 320x568 screen with height 216 and accessory 44,
  // the frame is {0, 308, 320, 260}.
  return {0, s.height - h, s.width, h};
}

void Keyboard::show(double accessoryHeight) {
  // When already visible the move starts from the frame with the old accessory height; otherwise
  // it starts from the new frame pushed down by its own height, just off screen. Showing while
  // visible still posts both notifications.
  Rect begin = visible_ ? frame(accessoryHeight_) : frame(accessoryHeight).offsetBy(0, height + accessoryHeight);
  Rect end = frame(accessoryHeight);
  visible_ = true;
  accessoryHeight_ = accessoryHeight;
  postMove(*this, begin, end, kKeyboardWillShow, kKeyboardDidShow);
}

void Keyboard::hide() {
  // Hiding a keyboard that is not visible posts nothing.
  if (!visible_) return;
  Rect begin = frame(accessoryHeight_);
  // The end frame lies one frame height lower, just below the screen.
  Rect end = begin.offsetBy(0, begin.height());
  visible_ = false;
  postMove(*this, begin, end, kKeyboardWillHide, kKeyboardDidHide);
  accessoryHeight_ = 0;
}

}  // namespace ui
