// UtilManager's time and position texts, in a file of their own: the
// package reader (the library orvane_package, which has no network) reads
// lesson positions with them, and this file needs nothing beyond
// platform/base.

#include <cstdint>

#include <nlohmann/json.hpp>

#include "core/util/UtilManager.h"
#include "platform/base/Strings.h"
#include "platform/base/Value.h"

namespace {

// A total of wide parts in the 32-bit range: a huge time from a package or a
// caption file gives the largest (or smallest) time, not a wrapped one.
int32_t clampedSum(__int128 total) {
  if (total > INT32_MAX) return INT32_MAX;
  if (total < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(total);
}

}  // namespace

std::optional<std::string> UtilManager::timeToString(const std::string& time) {
  if (time.empty()) return std::nullopt;
  auto parts = base::strings::split(time, ":");
  // Each part is at most 64 bits wide, so the sum fits 128 bits; out-of-range
  // totals are clamped, never wrapped.
  __int128 hours = base::intValue(nlohmann::json(parts[0]));
  __int128 minutes = parts.size() > 1 ? base::intValue(nlohmann::json(parts[1])) : 0;
  return base::strings::format("%d分钟", static_cast<int>(clampedSum(hours * 60 + minutes)));
}

int32_t UtilManager::posToPosString(const std::string& pos) {
  auto parts = base::strings::split(pos, ":");
  __int128 fields[3] = {0, 0, 0};
  for (size_t i = 0; i < parts.size() && i < 3; ++i) fields[i] = base::intValue(nlohmann::json(parts[i]));
  return clampedSum(fields[0] * 3600 + fields[1] * 60 + fields[2]);
}
