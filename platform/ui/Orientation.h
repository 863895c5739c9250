#pragma once
// Orientations of the device and of the interface, with the platform's
// numbering (device 3 = landscape left, 4 = landscape right; interface
// landscape right = 3, left = 4; mask bit 1 << interface orientation).

namespace ui {

enum class DeviceOrientation {
  Unknown = 0,
  Portrait = 1,
  PortraitUpsideDown = 2,
  LandscapeLeft = 3,
  LandscapeRight = 4,
  FaceUp = 5,
  FaceDown = 6
};

enum class InterfaceOrientation { Unknown = 0, Portrait = 1, PortraitUpsideDown = 2, LandscapeRight = 3, LandscapeLeft = 4 };

enum InterfaceOrientationMask : unsigned {
  OrientationMaskPortrait = 1u << 1,
  OrientationMaskPortraitUpsideDown = 1u << 2,
  OrientationMaskLandscapeRight = 1u << 3,
  OrientationMaskLandscapeLeft = 1u << 4,
  OrientationMaskLandscape = (1u << 3) | (1u << 4),
  OrientationMaskAll = (1u << 1) | (1u << 2) | (1u << 3) | (1u << 4),
  OrientationMaskAllButUpsideDown = (1u << 1) | (1u << 3) | (1u << 4),
};

inline bool isLandscape(InterfaceOrientation o) {
  return o == InterfaceOrientation::LandscapeLeft || o == InterfaceOrientation::LandscapeRight;
}
inline bool isLandscape(DeviceOrientation o) {
  return o == DeviceOrientation::LandscapeLeft || o == DeviceOrientation::LandscapeRight;
}

enum class StatusBarStyle { Default = 0, LightContent = 1 };

enum class StatusBarAnimation { None, Fade, Slide };

}  // namespace ui
