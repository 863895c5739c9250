#pragma once
// The device's output volume, 0 (silent) to 1 (loudest), one for the whole
// device as the system's was; values outside are clamped. A change posts
// kOutputVolumeDidChange (the toolkit shows the system's volume indicator).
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

  OutputVolume() = default;
  // The single of the current application context.
  static OutputVolume& shared();

  double volume() const { return volume_; }
  void setVolume(double volume);

 private:
  double volume_ = kInitialVolume;
};

}  // namespace media
