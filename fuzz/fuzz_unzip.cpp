// The unpacker on any bytes: whatever the archive holds, nothing is written
// outside the destination, and a refused archive writes nothing at all.

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/archive/Unzip.h"
#include "platform/base/Files.h"
#include "platform/base/Log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static auto* quiet = new base::log::Capture();
  static const std::string root = [] {
    char dir[] = "/tmp/orvane-fuzz-unzip-XXXXXX";
    if (!mkdtemp(dir)) std::abort();
    return std::string(dir);
  }();
  quiet->clear();
  const std::string zip = root + "/in.zip";
  const std::string box = root + "/box";  // the only place anything may appear
  const std::string dest = box + "/lesson/data";
  if (!base::files::writeFileAtomically(zip, std::string(reinterpret_cast<const char*>(data), size))) std::abort();
  if (!base::files::createDirectories(dest)) std::abort();

  archive::UnzipLimits limits;
  limits.maxTotalBytes = 64 << 20;  // a fuzzing run writes at most this much
  auto result = archive::unzipFile(zip, dest, limits);

  // Beside the archive only the box; in the box only the lesson folder.
  if (base::files::listDirectory(root).size() != 2) __builtin_trap();
  if (base::files::listDirectory(box) != std::vector<std::string>{"lesson"}) __builtin_trap();
  if (base::files::listDirectory(box + "/lesson") != std::vector<std::string>{"data"}) __builtin_trap();
  if (!result.ok() && !base::files::listDirectory(dest).empty()) __builtin_trap();
  base::files::removeAll(box);
  return 0;
}
