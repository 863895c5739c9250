// The caption reader on any text: every cue it keeps has a timing line and a
// trimmed text.

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/util/UtilManager.h"
#include "platform/base/Log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static auto* quiet = new base::log::Capture();  // skipped blocks are logged
  quiet->clear();
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (const auto& cue : UtilManager::loadCaptions(text)) {
    const std::string& t = cue->captionText;
    if (!t.empty() && (t.front() == ' ' || t.back() == ' ')) __builtin_trap();
  }
  return 0;
}
