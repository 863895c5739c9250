#pragma once
// The client's text cipher as the server side speaks it (DES-ECB with PKCS#7
// padding, Base64 on the wire) and the MD5 digest of the study record. The
// key comes from the shared settings; nothing here logs it.

#include <optional>
#include <string>

namespace sample {

// Base64 of the enciphered UTF-8 bytes; nothing when the key is not 8 bytes.
std::optional<std::string> encipher(const std::string& key, const std::string& plain);
// The plain text; nothing for bad Base64, a bad length, a broken padding or a
// key that is not 8 bytes.
std::optional<std::string> decipher(const std::string& key, const std::string& cipher);
// 32 lower-case hexadecimal digits.
std::string md5Hex(const std::string& text);

}  // namespace sample
