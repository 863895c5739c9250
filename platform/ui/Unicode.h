#pragma once
// Conversions between UTF-8 (our texts) and UTF-16 (the unit in which the
// platform counted text ranges) or code points. Invalid UTF-8 bytes read as
// U+FFFD.

#include <cstddef>
#include <string>

namespace ui::unicode {

std::u32string toUtf32(const std::string& utf8);
std::string fromUtf32(const std::u32string& text);
std::u16string toUtf16(const std::string& utf8);
std::string fromUtf16(const std::u16string& text);
// Length of the text in UTF-16 units.
size_t utf16Length(const std::string& utf8);
// The part of `utf8` covering UTF-16 units [location, location + length).
std::string substringUtf16(const std::string& utf8, size_t location, size_t length);

// East Asian wide or full-width characters (CJK ideographs, kana, Hangul,
// full-width forms, CJK punctuation) and pictographs.
bool isWide(char32_t cp);

}  // namespace ui::unicode
