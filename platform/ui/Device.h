#pragma once
// Facts about the device: idiom (phone or pad), system, the machine name
// (uname), and the physical orientation, which tests and the terminal set;
// a change posts kDeviceOrientationDidChange.

#include <string>

#include "platform/ui/Orientation.h"

namespace ui {

inline constexpr const char* kDeviceOrientationDidChange = "DeviceOrientationDidChange";

enum class UserInterfaceIdiom { Phone, Pad };

class Device {
 public:
  Device() = default;
  static Device& current();

  std::string name = "Orvane phone";
  std::string model = "phone";
  std::string systemName = "PhoneOS";
  std::string systemVersion = "7.1";
  UserInterfaceIdiom userInterfaceIdiom = UserInterfaceIdiom::Phone;

  // Hardware name from uname ("x86_64" on this stand-in).
  std::string machine() const;

  DeviceOrientation orientation() const { return orientation_; }
  void setOrientation(DeviceOrientation orientation);

 private:
  DeviceOrientation orientation_ = DeviceOrientation::Portrait;
};

}  // namespace ui
