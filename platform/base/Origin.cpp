/*
 * Tracks, per thread, the origin that work runs under, and counts in one process-wide registry the
 * units of work under way for each pair of origin and place. OriginScope swaps the thread's origin
 * in and restores the previous one when it ends, so scopes nest. carryingOrigin captures the
 * current origin when it wraps work and restores it while the work runs, and it can hold an
 * OriginWork that counts the work until it has run or been dropped. originWorkUnderWay reads those
 * counts under the registry's lock.
 */
#include "platform/base/Origin.h"

#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace base {

namespace {

thread_local Origin tCurrent = nullptr;

struct Registry {
  std::mutex mutex;
  std::map<std::pair<Origin, int>, size_t> counts;  // (origin, where) -> units under way
};

Registry& registry() {
  static Registry* r = new Registry;  // outlives every thread's last unit
  return *r;
}

}  // namespace

Origin currentOrigin() { return tCurrent; }

OriginScope::OriginScope(Origin origin) : saved_(tCurrent) { tCurrent = origin; }
OriginScope::~OriginScope() { tCurrent = saved_; }

OriginWork::OriginWork(Origin origin, Where where) : origin_(origin), where_(where) {
  // A null origin is never counted, and the destructor returns early on the same test, so every
  // increment has its decrement.
  if (!origin_) return;
  auto& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  ++r.counts[{origin_, where_}];
}

OriginWork::~OriginWork() {
  if (!origin_) return;
  auto& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto it = r.counts.find({origin_, where_});
  // When a count returns to zero its key is erased, so the map holds only pairs with work under
  // way.
  if (it != r.counts.end() && --it->second == 0) r.counts.erase(it);
}

std::function<void()> carryingOrigin(std::function<void()> work, bool counted, OriginWork::Where where) {
  const Origin origin = currentOrigin();
  if (!origin) return work;
  // Every copy of the returned function shares this one unit, so the work is counted once until
  // the last copy is gone, whether or not it ran.
  auto unit = counted ? std::make_shared<OriginWork>(origin, where) : nullptr;
  return [origin, unit = std::move(unit), work = std::move(work)]() mutable {
    OriginScope scope(origin);
    if (work) work();
    // Drops this copy's hold as soon as the work has run, so the count can fall then rather than
    // when the wrapper is destroyed.
    unit.reset();
  };
}

std::function<void()> carryingOriginAfter(double seconds, std::function<void()> work) {
  // For example, 0.5 s is counted as MainLoop, 2 s is counted as MainLoopLater, and 5 s carries
  // its origin but is not counted.
  if (seconds <= kShortDelay) return carryingOrigin(std::move(work), true, OriginWork::MainLoop);
  return carryingOrigin(std::move(work), seconds <= kSoonDelay, OriginWork::MainLoopLater);
}

bool originWorkUnderWay(const std::function<bool(Origin)>& of, OriginWork::Where where) {
  auto& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  for (const auto& [key, count] : r.counts) {
    if (key.second == where && count > 0 && of(key.first)) return true;
  }
  return false;
}

}  // namespace base
