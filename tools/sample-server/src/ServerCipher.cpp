/*
 * Enciphers and deciphers text with single DES, each 8-byte block on its own with no chaining,
 * padding the plain text and carrying the cipher text as base64. md5Hex gives the lower-case hex
 * MD5 digest of a string.
 */
#include "ServerCipher.h"

#include <nettle/base64.h>
#include <nettle/des.h>
#include <nettle/md5.h>

#include <cstdint>
#include <cstdio>

namespace sample {

namespace {

std::string base64Encode(const std::string& bytes) {
  std::string out(BASE64_ENCODE_RAW_LENGTH(bytes.size()), '\0');
  base64_encode_raw(out.data(), bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()));
  return out;
}

std::optional<std::string> base64Decode(const std::string& text) {
  std::string out(BASE64_DECODE_LENGTH(text.size()), '\0');
  // Starts as the buffer's capacity; base64_decode_update sets it to the count of bytes actually
  // written, which the resize below keeps.
  size_t written = out.size();
  base64_decode_ctx ctx;
  base64_decode_init(&ctx);
  if (!base64_decode_update(&ctx, &written, reinterpret_cast<uint8_t*>(out.data()), text.size(), text.data()) ||
      !base64_decode_final(&ctx))
    return std::nullopt;
  out.resize(written);
  return out;
}

}  // namespace

std::optional<std::string> encipher(const std::string& key, const std::string& plain) {
  // The key must be exactly DES_KEY_SIZE bytes, otherwise nothing is enciphered.
  if (key.size() != DES_KEY_SIZE) return std::nullopt;
  des_ctx ctx;
  des_set_key(&ctx, reinterpret_cast<const uint8_t*>(key.data()));
  // The padding is 1 to 8 bytes, each holding its own count: 5 bytes of text get 3 bytes of value
  // 3, and 16 bytes get a whole extra block of eight 8s.
  size_t pad = DES_BLOCK_SIZE - plain.size() % DES_BLOCK_SIZE;
  std::string padded = plain + std::string(pad, static_cast<char>(pad));
  std::string out(padded.size(), '\0');
  des_encrypt(&ctx, padded.size(), reinterpret_cast<uint8_t*>(out.data()),
              reinterpret_cast<const uint8_t*>(padded.data()));
  return base64Encode(out);
}

std::optional<std::string> decipher(const std::string& key, const std::string& cipher) {
  if (key.size() != DES_KEY_SIZE) return std::nullopt;
  auto bytes = base64Decode(cipher);
  // Empty input or a length that is not a whole number of blocks cannot hold valid padding, so it
  // is rejected before deciphering.
  if (!bytes || bytes->empty() || bytes->size() % DES_BLOCK_SIZE != 0) return std::nullopt;
  des_ctx ctx;
  des_set_key(&ctx, reinterpret_cast<const uint8_t*>(key.data()));
  std::string out(bytes->size(), '\0');
  des_decrypt(&ctx, bytes->size(), reinterpret_cast<uint8_t*>(out.data()),
              reinterpret_cast<const uint8_t*>(bytes->data()));
  // The last byte gives the padding length, and every padding byte must equal it, or the result is
  // rejected.
  unsigned pad = static_cast<unsigned char>(out.back());
  if (pad == 0 || pad > DES_BLOCK_SIZE) return std::nullopt;
  for (size_t i = out.size() - pad; i < out.size(); ++i)
    if (static_cast<unsigned char>(out[i]) != pad) return std::nullopt;
  out.resize(out.size() - pad);
  return out;
}

std::string md5Hex(const std::string& text) {
  md5_ctx ctx;
  md5_init(&ctx);
  md5_update(&ctx, text.size(), reinterpret_cast<const uint8_t*>(text.data()));
  uint8_t digest[MD5_DIGEST_SIZE];
  md5_digest(&ctx, MD5_DIGEST_SIZE, digest);
  std::string hex;
  char two[3];
  for (uint8_t b : digest) {
    // Two lower-case hex digits per digest byte, so the result is 32 characters.
    std::snprintf(two, sizeof two, "%02x", b);
    hex += two;
  }
  return hex;
}

}  // namespace sample
