#include "platform/media/OutputVolume.h"

#include <algorithm>
#include <cmath>

#include "platform/base/AppContext.h"
#include "platform/base/NotificationCenter.h"

namespace media {

OutputVolume& OutputVolume::shared() { return base::AppContext::current().single<OutputVolume>(); }

void OutputVolume::setVolume(double volume) {
  if (!std::isfinite(volume)) return;
  volume = std::clamp(volume, 0.0, 1.0);
  if (volume == volume_) return;
  volume_ = volume;
  base::NotificationCenter::defaultCenter().post(kOutputVolumeDidChange, this);
}

}  // namespace media
