#pragma once
// Text helpers: address escaping, printf-style and "%@" formatting, and the
// small operations on UTF-8 text the client needs. Case changes touch ASCII
// letters only.

#include <cstdarg>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace base::strings {

// Escapes a whole address as UTF-8 bytes. Kept as they are: the unreserved
// characters (A-Z a-z 0-9 - . _ ~), the reserved ones : / ? # [ ] @ ! $ & ' ( ) * + , ; =
// and a "%" followed by two hex digits, so an address already escaped is not
// escaped twice. Everything else (space, non-ASCII bytes, " < > \ ^ ` { | },
// control bytes, a "%" not starting an escape) becomes %XX with upper-case hex.
std::string escapeUrl(const std::string& url);

// Encodes one query value: the unreserved characters (A-Z a-z 0-9 - . _ ~)
// are kept, every other byte becomes %XX with upper-case hex.
std::string encodeQueryValue(const std::string& value);

// printf-style formatting into a std::string.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// The same with the arguments already gathered (for other printf-style
// functions); `args` is left as va_end expects it.
std::string vformat(const char* fmt, va_list args) __attribute__((format(printf, 1, 0)));

// Replaces each "%@" of `fmt`, in order, by the next argument ("(null)" once
// the arguments run out) and "%%" by "%"; any other "%" sequence is kept as
// it is. Other conversions are done with format() first, writing "%%@" there
// for a "%@" that formatAt fills in:
//   formatAt(format("%d_%%@", 3), {"abc"}) == "3_abc"
std::string formatAt(const std::string& fmt, std::initializer_list<std::string> args);

// Removes spaces and tabs (only) at both ends.
std::string trim(const std::string& text);

// Splits at every occurrence of `separator`; empty pieces are kept, and a
// text without the separator (including "") gives one piece. An empty
// separator gives the whole text as one piece.
std::vector<std::string> split(const std::string& text, const std::string& separator);

// Replaces every occurrence of `from`, left to right, without rescanning the
// replacement. An empty `from` changes nothing.
std::string replaceAll(const std::string& text, const std::string& from, const std::string& to);

bool startsWith(const std::string& text, const std::string& prefix);
bool endsWith(const std::string& text, const std::string& suffix);

// ASCII letters to lower case; other bytes unchanged.
std::string toLower(const std::string& text);

// Well-formed UTF-8: no stray continuation bytes, no overlong forms, no
// surrogates, nothing above U+10FFFF.
bool isValidUtf8(const std::string& text);

// The text as it may be printed to a terminal or a log: every control
// character but the tab is written as an escape, so that text from outside
// (a server's answer, another member's message) can neither move the
// cursor, clear or retitle the terminal, hide what follows nor reorder it,
// nor hide a mark of its own inside a word.
// Escaped: the C0 controls but TAB ("\n", "\r", others "\x1b"), DEL
// ("\x7f"), the C1 controls U+0080-U+009F ("\u009b"), the line and
// paragraph separators U+2028 and U+2029, the direction marks U+200E,
// U+200F and U+061C, the bidirectional embeddings, overrides and isolates
// U+202A-U+202E and U+2066-U+2069 ("\u202e"), the zero-width space,
// non-joiner and joiner U+200B-U+200D, the word joiner U+2060 and the
// zero-width no-break space U+FEFF ("\u200b"), the other marks that take
// no room: the invisible operators U+2061-U+2064, the format controls
// U+206A-U+206F, the Mongolian vowel separator U+180E and the annotation
// anchors U+FFF9-U+FFFB, and each byte that is no part of well-formed
// UTF-8 ("\xff"). Everything else, TAB included, is kept as
// it is; a text with nothing to escape comes back unchanged.
std::string printable(const std::string& text);

// The text read in the character set `charset` (a name iconv knows:
// "GB18030", "CP437", "SHIFT_JIS"...) as UTF-8; nullopt when a byte or a
// sequence of it is not a character of that set, or the set is unknown.
std::optional<std::string> toUtf8From(const std::string& charset, const std::string& text);
// Whether `charset` names a character set that toUtf8From can read.
bool isKnownCharset(const std::string& charset);

}  // namespace base::strings
