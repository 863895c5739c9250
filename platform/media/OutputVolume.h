#pragma once
// The device's output volume, 0 (silent) to 1 (loudest), one for the whole
// device as the system's was; values outside are clamped. A change posts
// kOutputVolumeDidChange; the system's volume indicator shows for
// kIndicatorSeconds after it (the screen description prints it).
//
//   auto& volume = media::OutputVolume::shared();
//   volume.setVolume(volume.volume() + 0.0225);
//
// Main thread only.

namespace base {
class AppContext;
}

namespace media {

inline constexpr const char* kOutputVolumeDidChange = "OutputVolumeDidChange";

class OutputVolume {
 public:
  static constexpr double kInitialVolume = 0.5;
  static constexpr double kIndicatorSeconds = 1.0;

  OutputVolume() = default;
  // The single of the current application context.
  static OutputVolume& shared();

  double volume() const { return volume_; }
  void setVolume(double volume);
  // Whether the system's volume indicator is up (a change less than
  // kIndicatorSeconds ago on the main run loop's clock).
  bool indicatorShown() const;

 private:
  double volume_ = kInitialVolume;
  double changedAt_ = -1e18;
};

}  // namespace media
