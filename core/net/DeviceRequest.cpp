#include "core/net/DeviceRequest.h"

#include <nettle/sha2.h>

#include <cstdint>

#include "core/net/MemberAction.h"
#include "platform/base/AppContext.h"
#include "platform/base/Strings.h"

namespace device {

std::string address(const std::string& action, const Query& query) {
  std::string url = base::AppContext::current().settings().baseUrl() + "/device/" + action + ".do";
  char separator = '?';
  for (const auto& [name, value] : query) {
    url += separator + name + "=" + base::strings::encodeQueryValue(value);
    separator = '&';
  }
  return url;
}

std::string userID() { return signin::Action::current().member(); }

std::string fileNamePart(const std::string& id) {
  std::string part = base::strings::encodeQueryValue(id);
  if (part.size() <= kMaxFileNamePart) return part;
  // Too long for one file name once encoded (30 CJK characters pass 255
  // bytes): the id's digest stands for it. An encoding never puts anything
  // but two hex digits after a "%", so no id's own part reads "%-...".
  return "%-" + digestOf(id);
}

std::string digestOf(const std::string& bytes) {
  uint8_t digest[SHA256_DIGEST_SIZE];
  sha256_ctx ctx;
  sha256_init(&ctx);
  sha256_update(&ctx, bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()));
  sha256_digest(&ctx, sizeof digest, digest);
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (uint8_t byte : digest) {
    hex.push_back(kHex[byte >> 4]);
    hex.push_back(kHex[byte & 0xf]);
  }
  return hex;
}

}  // namespace device
