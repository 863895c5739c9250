/*
 * Converts text between UTF-8, UTF-32 and UTF-16, with toUtf32 as the one decoder that the UTF-16
 * helpers build on. A malformed UTF-8 sequence yields U+FFFD for its lead byte, and decoding
 * resumes at the very next byte. An unpaired UTF-16 surrogate also becomes U+FFFD. Because ranges
 * are counted in UTF-16 units, utf16Length and substringUtf16 count each code point beyond U+FFFF
 * as two. isWide tests a code point against fixed ranges.
 */
#include "platform/ui/Unicode.h"

namespace ui::unicode {

std::u32string toUtf32(const std::string& s) {
  std::u32string out;
  out.reserve(s.size());
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    char32_t cp;
    size_t extra;
    if (c < 0x80) {
      cp = c;
      extra = 0;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F;
      extra = 1;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F;
      extra = 2;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07;
      extra = 3;
    } else {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    // Each continuation byte must be present and of the form 10xxxxxx; C3 A9 gives (0x03 << 6) |
    // 0x29 = 0xE9.
    bool ok = true;
    for (size_t k = 1; k <= extra; ++k) {
      if (i + k >= n) {
        ok = false;
        break;
      }
      unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (cc & 0x3F);
    }
    // On failure only the lead byte is consumed, so the bytes after it are read again as new
    // sequences.
    if (!ok) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    out.push_back(cp);
    i += extra + 1;
  }
  return out;
}

std::string fromUtf32(const std::u32string& text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t cp : text) {
    // The number of bytes written follows the code point's size: under 0x80 one, under 0x800 two,
    // under 0x10000 three, otherwise four.
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

std::u16string toUtf16(const std::string& utf8) {
  std::u16string out;
  for (char32_t cp : toUtf32(utf8)) {
    // Beyond the basic plane a code point splits into two surrogates: U+1F600 less 0x10000 is
    // 0xF600, which gives 0xD83D and 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::string fromUtf16(const std::u16string& text) {
  std::u32string cps;
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t u = text[i];
    // A high surrogate is joined only when a low one follows; the pair then consumes both units.
    if (u >= 0xD800 && u < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      cps.push_back(0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u < 0xE000) {
      cps.push_back(0xFFFD);
    } else {
      cps.push_back(u);
    }
  }
  return fromUtf32(cps);
}

size_t utf16Length(const std::string& utf8) {
  size_t n = 0;
  // Counts without building the UTF-16 string, by the same two-units-beyond-U+FFFF rule as
  // toUtf16.
  for (char32_t cp : toUtf32(utf8)) n += cp >= 0x10000 ? 2 : 1;
  return n;
}

std::string substringUtf16(const std::string& utf8, size_t location, size_t length) {
  std::u16string u = toUtf16(utf8);
  // A location at or past the end gives the empty text; substr clips a length that runs past the
  // end. A cut through a surrogate pair leaves a lone half, which fromUtf16 turns into U+FFFD.
  if (location >= u.size()) return "";
  return fromUtf16(u.substr(location, length));
}

bool isWide(char32_t cp) {
  return (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0x303E) || (cp >= 0x3041 && cp <= 0x33FF) ||
         (cp >= 0x3400 && cp <= 0x4DBF) || (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0xA000 && cp <= 0xA4CF) ||
         (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFE30 && cp <= 0xFE4F) ||
         (cp >= 0xFF00 && cp <= 0xFF60) || (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x1F300 && cp <= 0x1F64F) ||
         (cp >= 0x1F900 && cp <= 0x1F9FF) || (cp >= 0x20000 && cp <= 0x3FFFD);
}

}  // namespace ui::unicode
