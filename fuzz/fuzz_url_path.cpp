// The address and path helpers on any text, with the promises the rest of
// the client builds on.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/base/Files.h"
#include "platform/base/Strings.h"

namespace {

bool hasComponent(const std::string& path, const std::string& component) {
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (path.compare(start, end - start, component) == 0 && end - start == component.size()) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  // A value encoded for a query holds only unreserved bytes and escapes.
  const std::string encoded = base::strings::encodeQueryValue(text);
  for (char c : encoded) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
                 c == '_' || c == '~' || c == '%';
    if (!plain) __builtin_trap();
  }
  // Whole-address escaping never escapes an escape again.
  const std::string escaped = base::strings::escapeUrl(text);
  if (base::strings::escapeUrl(escaped) != escaped) __builtin_trap();

  // A name that passes the validators never leaves the folder it is put in.
  if (base::files::isSafeComponent(text)) {
    if (text.empty() || text == "." || text == ".." || text.find_first_of(std::string("/\\\0", 3)) != std::string::npos)
      __builtin_trap();
  }
  if (base::files::isSafeRelativePath(text)) {
    if (text.front() == '/' || hasComponent(text, "..") || hasComponent(text, ".") || hasComponent(text, ""))
      __builtin_trap();
  }
  base::files::join(text, text);
  base::files::lastComponent(text);
  base::files::parentPath(text);
  return 0;
}
