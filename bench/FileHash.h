#pragma once
// The SHA-256 of a file (nettle), as lowercase hex: "" when it cannot be
// read. For checking that a downloaded file is the served one.

#include <nettle/sha2.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace benchsupport {

inline std::string sha256OfFile(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return "";
  sha256_ctx ctx;
  sha256_init(&ctx);
  std::vector<uint8_t> block(1 << 20);
  size_t n;
  while ((n = std::fread(block.data(), 1, block.size(), f)) > 0) sha256_update(&ctx, n, block.data());
  const bool ok = !std::ferror(f);
  std::fclose(f);
  if (!ok) return "";
  uint8_t digest[SHA256_DIGEST_SIZE];
  sha256_digest(&ctx, sizeof digest, digest);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (uint8_t b : digest) out += hex[b >> 4], out += hex[b & 15];
  return out;
}

}  // namespace benchsupport
