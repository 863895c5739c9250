/*
 * Holds text helpers used across the client: URL and query-value escaping, printf-style and "%@"
 * formatting, trimming, splitting and replacing, ASCII lower-casing, UTF-8 validation, a printable
 * form of text for display, and conversion from a named character set to UTF-8 through iconv.
 * utf8Sequence is the shared decoder behind validation and the printable form. The Conversion
 * wrapper owns one iconv descriptor and serves both the conversion and the check that a character
 * set name is known. Each function works only on its arguments and holds no state between calls.
 */
#include "platform/base/Strings.h"

#include <iconv.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdint>
#include <cstring>

namespace base::strings {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

bool isUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

bool isReserved(unsigned char c) { return c != 0 && std::strchr(":/?#[]@!$&'()*+,;=", c) != nullptr; }

void appendEscaped(std::string& out, unsigned char c) {
  out.push_back('%');
  out.push_back(kHex[c >> 4]);
  out.push_back(kHex[c & 0x0F]);
}

}  // namespace

// Keeps unreserved and reserved characters and turns every other byte into an uppercase %XX
// escape, so "a b" becomes "a%20b". For an existing escape only the '%' is written here; its two
// hex digits are unreserved and are copied on the next two iterations.
std::string escapeUrl(const std::string& url) {
  std::string out;
  out.reserve(url.size());
  for (size_t i = 0; i < url.size(); ++i) {
    auto c = static_cast<unsigned char>(url[i]);
    if (isUnreserved(c) || isReserved(c)) {
      out.push_back(static_cast<char>(c));
    } else if (c == '%' && i + 2 < url.size() && isHexDigit(url[i + 1]) && isHexDigit(url[i + 2])) {
      out.push_back('%');  // an existing escape stays as written
    } else {
      appendEscaped(out, c);
    }
  }
  return out;
}

// Reserved characters are escaped as well, so the value cannot break the query's structure:
// "a&b=c" becomes "a%26b%3Dc".
std::string encodeQueryValue(const std::string& value) {
  std::string out;
  out.reserve(value.size());
  for (char ch : value) {
    auto c = static_cast<unsigned char>(ch);
    if (isUnreserved(c)) {
      out.push_back(ch);
    } else {
      appendEscaped(out, c);
    }
  }
  return out;
}

// The first call only measures, and it uses a copy because it consumes the va_list that the second
// call still needs. One extra byte holds the terminator vsnprintf writes, and the resize then
// drops it. A length of zero or a formatting error gives "".
std::string vformat(const char* fmt, va_list args) {
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  std::string text;
  if (n > 0) {
    text.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(text.data(), text.size(), fmt, args);
    text.resize(static_cast<size_t>(n));
  }
  return text;
}

std::string format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::string text = vformat(fmt, args);
  va_end(args);
  return text;
}

// Each "%@" takes the next argument in order. Placeholders beyond the arguments become "(null)",
// and extra arguments are ignored. "%%" gives '%', and a lone '%' at the end is kept. "%@ is %@%%"
// with {"disk", "5"} gives "disk is 5%".
std::string formatAt(const std::string& fmt, std::initializer_list<std::string> args) {
  std::string out;
  out.reserve(fmt.size());
  auto next = args.begin();
  for (size_t i = 0; i < fmt.size(); ++i) {
    if (fmt[i] == '%' && i + 1 < fmt.size()) {
      if (fmt[i + 1] == '@') {
        if (next != args.end()) {
          out += *next++;
        } else {
          out += "(null)";
        }
        ++i;
        continue;
      }
      if (fmt[i + 1] == '%') {
        out.push_back('%');
        ++i;
        continue;
      }
    }
    out.push_back(fmt[i]);
  }
  return out;
}

// Only spaces and tabs are stripped, not newlines.
std::string trim(const std::string& text) {
  size_t start = text.find_first_not_of(" \t");
  if (start == std::string::npos) return "";
  size_t end = text.find_last_not_of(" \t");
  return text.substr(start, end - start + 1);
}

// Adjacent separators give empty pieces, so "a,,b" splits into "a", "", "b". Empty text gives one
// empty piece.
std::vector<std::string> split(const std::string& text, const std::string& separator) {
  std::vector<std::string> pieces;
  if (separator.empty()) {
    pieces.push_back(text);
    return pieces;
  }
  size_t start = 0;
  while (true) {
    size_t at = text.find(separator, start);
    if (at == std::string::npos) {
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, at - start));
    start = at + separator.size();
  }
}

// Replaces non-overlapping matches from left to right: "aaa" with "aa" replaced by "b" gives "ba".
std::string replaceAll(const std::string& text, const std::string& from, const std::string& to) {
  if (from.empty()) return text;
  std::string out;
  out.reserve(text.size());
  size_t start = 0;
  while (true) {
    size_t at = text.find(from, start);
    if (at == std::string::npos) break;
    out.append(text, start, at - start);
    out += to;
    start = at + from.size();
  }
  out.append(text, start, std::string::npos);
  return out;
}

bool startsWith(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool endsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string toLower(const std::string& text) {
  std::string out = text;
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

namespace {

constexpr char kLowerHex[] = "0123456789abcdef";

// The length and code point of the well-formed UTF-8 sequence at `i`, or 0
// when the byte there starts none: a continuation byte, a lead byte that is
// never valid, a sequence cut short, an overlong form, a surrogate or a
// code point above U+10FFFF.
size_t utf8Sequence(const unsigned char* s, size_t n, size_t i, uint32_t& cp) {
  const unsigned char c = s[i];
  if (c < 0x80) {
    cp = c;
    return 1;
  }
  size_t len;
  uint32_t min;
  // The lead-byte ranges turn away C0 and C1, the only 2-byte overlong leads. `min` catches
  // overlong 3- and 4-byte forms: E0 80 80 decodes to 0, which is below 0x800, so it is rejected.
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2, cp = c & 0x1F, min = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3, cp = c & 0x0F, min = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4, cp = c & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (i + len > n) return 0;
  for (size_t k = 1; k < len; ++k) {
    if ((s[i + k] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (s[i + k] & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

bool isEscapedCodePoint(uint32_t cp) {
  return (cp < 0x20 && cp != '\t') || (cp >= 0x7F && cp <= 0x9F) || cp == 0x061C || cp == 0x180E ||
         (cp >= 0x200B && cp <= 0x200F) || (cp >= 0x2028 && cp <= 0x202E) || (cp >= 0x2060 && cp <= 0x206F) ||
         cp == 0xFEFF || (cp >= 0xFFF9 && cp <= 0xFFFB);
}

}  // namespace

// Empty text counts as valid.
bool isValidUtf8(const std::string& text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  uint32_t cp = 0;
  for (size_t i = 0, len = 0; i < text.size(); i += len) {
    len = utf8Sequence(s, text.size(), i, cp);
    if (len == 0) return false;
  }
  return true;
}

std::string printable(const std::string& text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  // Most texts hold nothing to escape: they come back as they are.
  size_t i = 0;
  // The fast path stops at the first byte that needs work. `i` then marks how much can be copied
  // unchanged.
  for (uint32_t cp = 0; i < n;) {
    const size_t len = utf8Sequence(s, n, i, cp);
    if (len == 0 || isEscapedCodePoint(cp)) break;
    i += len;
  }
  if (i == n) return text;
  std::string out(text, 0, i);
  out.reserve(n + 16);
  while (i < n) {
    uint32_t cp = 0;
    const size_t len = utf8Sequence(s, n, i, cp);
    if (len == 0) {
      // A byte that starts no valid sequence is shown as a lowercase \x escape of the raw byte:
      // 0xFF gives "\xff".
      out += "\\x";
      out += kLowerHex[s[i] >> 4];
      out += kLowerHex[s[i] & 15];
      ++i;
      continue;
    }
    if (!isEscapedCodePoint(cp)) {
      out.append(text, i, len);
    } else if (cp == '\n') {
      out += "\\n";
    } else if (cp == '\r') {
      out += "\\r";
    } else if (cp <= 0x7F) {
      out += "\\x";
      out += kLowerHex[cp >> 4];
      out += kLowerHex[cp & 15];
    } else {
      // Four hex digits are enough because every code point isEscapedCodePoint selects above 0x7F
      // is at most 0xFFFB.
      out += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) out += kLowerHex[(cp >> shift) & 15];
    }
    i += len;
  }
  return out;
}


namespace {

// An iconv conversion from `charset` to UTF-8, closed when it goes.
struct Conversion {
  iconv_t cd;
  // iconv_open reports failure as (iconv_t)-1, which ok() tests. The destructor closes the
  // descriptor only when it was opened.
  explicit Conversion(const std::string& charset) : cd(::iconv_open("UTF-8", charset.c_str())) {}
  ~Conversion() {
    if (ok()) ::iconv_close(cd);
  }
  Conversion(const Conversion&) = delete;
  Conversion& operator=(const Conversion&) = delete;
  bool ok() const { return cd != reinterpret_cast<iconv_t>(-1); }
};

}  // namespace

std::optional<std::string> toUtf8From(const std::string& charset, const std::string& text) {
  if (charset.empty()) return std::nullopt;
  Conversion conversion(charset);
  if (!conversion.ok()) return std::nullopt;
  std::string out;
  // Copied because iconv takes a non-const char** input that it advances.
  std::string in = text;
  char* from = in.data();
  size_t left = in.size();
  char buffer[1024];
  while (left > 0) {
    char* to = buffer;
    size_t room = sizeof buffer;
    const size_t done = ::iconv(conversion.cd, &from, &left, &to, &room);
    out.append(buffer, static_cast<size_t>(to - buffer));
    // E2BIG: the buffer is full, go on; EILSEQ and EINVAL (a sequence cut
    // short at the end): not text of that set.
    if (done == static_cast<size_t>(-1) && errno != E2BIG) return std::nullopt;
  }
  // A set that holds a state (a shift) writes what it still holds.
  char* to = buffer;
  size_t room = sizeof buffer;
  // A call with null input writes out any shift state still held. Empty text skips the loop,
  // reaches this step and gives "" for a known set.
  if (::iconv(conversion.cd, nullptr, nullptr, &to, &room) == static_cast<size_t>(-1)) return std::nullopt;
  out.append(buffer, static_cast<size_t>(to - buffer));
  return out;
}

// Opens and closes a temporary conversion just to see whether iconv accepts the name.
bool isKnownCharset(const std::string& charset) { return !charset.empty() && Conversion(charset).ok(); }

}  // namespace base::strings
