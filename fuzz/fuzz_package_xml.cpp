// The package XML reader on any bytes: the manifest, the outline and the
// data file readers each read them as their own document.

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/package/ParseManager.h"
#include "platform/base/Log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static auto* quiet = new base::log::Capture();  // parse failures are logged; keep the run quiet
  static auto* reader = new ParseManager();
  quiet->clear();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  reader->loadImsmanifestXML(bytes);
  reader->loadCourseXML(bytes);
  auto parsed = reader->loadDataXML(bytes);
  if (!parsed.EXAM) __builtin_trap();  // the exam is always there, if empty
  return 0;
}
