// A device answer's bytes as the list loader reads them: parsed, then mapped
// by every answer type, and the models built from it written back out.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "core/net/DataManager.h"
#include "platform/base/AppContext.h"
#include "platform/base/Files.h"
#include "platform/base/Log.h"
#include "platform/base/Value.h"

namespace {

base::AppContext& context() {
  static base::AppContext* ctx = [] {
    char home[] = "/tmp/orvane-fuzz-XXXXXX";
    if (!mkdtemp(home)) std::abort();
    base::AppContext::Options o;
    o.home = home;
    o.virtualClock = true;
    return new base::AppContext(o);
  }();
  return *ctx;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static auto* quiet = new base::log::Capture();  // refusals and guards are logged
  quiet->clear();
  DataManager& hub = context().single<DataManager>();
  nlohmann::json answer;
  if (!base::parseJson(std::string(reinterpret_cast<const char*>(data), size), answer)) return 0;
  // Whatever it holds is walked and written as the cache and the models do.
  base::toJson(base::nonull(answer));
  for (int64_t type = 0; type <= 26; ++type) hub.getDownloadArray(answer, type);
  return 0;
}
