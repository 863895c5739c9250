#include "platform/base/Origin.h"

#include <map>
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
  if (it != r.counts.end() && --it->second == 0) r.counts.erase(it);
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
