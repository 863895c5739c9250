/*
 * Holds one volume and the main-clock instant of its last change; the indicator is judged against
 * that instant.
 */
#include "platform/media/OutputVolume.h"

#include <algorithm>
#include <cmath>

#include "platform/base/AppContext.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"

namespace media {

OutputVolume& OutputVolume::shared() { return base::AppContext::current().single<OutputVolume>(); }

void OutputVolume::setVolume(double volume) {
  if (!std::isfinite(volume)) return;
  volume = std::clamp(volume, 0.0, 1.0);
  // An equal value (after clamping) neither restarts the indicator nor posts.
  if (volume == volume_) return;
  volume_ = volume;
  changedAt_ = base::RunLoop::main().now();
  base::NotificationCenter::defaultCenter().post(kOutputVolumeDidChange, this);
}

bool OutputVolume::indicatorShown() const { return base::RunLoop::main().now() - changedAt_ < kIndicatorSeconds; }

}  // namespace media
