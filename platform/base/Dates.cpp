#include "platform/base/Dates.h"

#include <unicode/ucal.h>
#include <unicode/ustring.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/base/AppContext.h"
#include "platform/base/Clock.h"
#include "platform/base/Log.h"

namespace base::dates {

namespace {

std::u16string widen(const std::string& ascii) {
  std::u16string out;
  out.reserve(ascii.size());
  for (char c : ascii) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
  return out;
}

std::string narrow(const UChar* text, int32_t length) {
  std::string out;
  out.reserve(static_cast<size_t>(length));
  for (int32_t i = 0; i < length; ++i) out.push_back(static_cast<char>(text[i] < 0x80 ? text[i] : '?'));
  return out;
}

bool knownZone(const std::string& name) {
  if (name.empty()) return false;
  std::u16string id = widen(name);
  UChar canonical[128];
  UBool isSystem = false;
  UErrorCode status = U_ZERO_ERROR;
  ucal_getCanonicalTimeZoneID(reinterpret_cast<const UChar*>(id.data()), static_cast<int32_t>(id.size()), canonical,
                              128, &isSystem, &status);
  return U_SUCCESS(status) && isSystem;
}

// The machine's zone, found once (ICU's host lookup is not thread-safe).
const std::string& hostZone() {
  static const std::string zone = [] {
    UChar buf[128];
    UErrorCode status = U_ZERO_ERROR;
    int32_t n = ucal_getHostTimeZone(buf, 128, &status);
    std::string name = U_SUCCESS(status) && n > 0 && n < 128 ? narrow(buf, n) : std::string();
    if (!knownZone(name)) {
      log::format("dates: the machine's time zone is unknown, using UTC");
      name = "UTC";
    }
    return name;
  }();
  return zone;
}

std::mutex& defaultZoneMutex() {
  static std::mutex m;
  return m;
}
std::string& defaultZoneName() {
  static std::string name;  // empty: the machine's zone
  return name;
}

std::string defaultZone() {
  std::lock_guard<std::mutex> lock(defaultZoneMutex());
  if (!defaultZoneName().empty()) return defaultZoneName();
  return hostZone();
}

// ICU calendars are not safe to share between threads; each thread keeps a
// few, one per zone it has used, and closes them when it ends.
class CalendarCache {
 public:
  ~CalendarCache() {
    for (auto& e : entries_) ucal_close(e.second);
  }

  UCalendar* get(const std::string& zone) {
    for (auto& e : entries_)
      if (e.first == zone) return e.second;
    std::string id = zone;
    if (!knownZone(id)) {
      log::format("dates: unknown time zone \"%s\", using UTC", zone.c_str());
      id = "UTC";
    }
    std::u16string wide = widen(id);
    UErrorCode status = U_ZERO_ERROR;
    UCalendar* cal = ucal_open(reinterpret_cast<const UChar*>(wide.data()), static_cast<int32_t>(wide.size()),
                               "en_US_POSIX", UCAL_GREGORIAN, &status);
    if (U_FAILURE(status) || cal == nullptr) {
      log::format("dates: cannot open a calendar for \"%s\": %s", id.c_str(), u_errorName(status));
      return nullptr;
    }
    if (entries_.size() >= kMaxEntries) {
      ucal_close(entries_.front().second);
      entries_.erase(entries_.begin());
    }
    entries_.emplace_back(zone, cal);
    return cal;
  }

 private:
  static constexpr size_t kMaxEntries = 4;
  std::vector<std::pair<std::string, UCalendar*>> entries_;
};

UCalendar* calendarFor(const std::string& zone) {
  thread_local CalendarCache cache;
  return cache.get(zone);
}

struct Fields {
  int year = 2000;
  int month = 1;  // 1-12
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};

bool validInstant(double epochSeconds) {
  // ICU accepts about ±1.8e17 ms; well beyond anything the client writes.
  return std::isfinite(epochSeconds) && std::fabs(epochSeconds) < 1.0e14;
}

bool setInstant(UCalendar* cal, double epochSeconds) {
  if (cal == nullptr || !validInstant(epochSeconds)) return false;
  UErrorCode status = U_ZERO_ERROR;
  ucal_setMillis(cal, std::floor(epochSeconds * 1000.0), &status);
  return U_SUCCESS(status);
}

std::optional<Fields> localFields(double epochSeconds, const std::string& zone) {
  UCalendar* cal = calendarFor(zone);
  if (!setInstant(cal, epochSeconds)) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  Fields f;
  f.year = ucal_get(cal, UCAL_EXTENDED_YEAR, &status);
  f.month = ucal_get(cal, UCAL_MONTH, &status) + 1;
  f.day = ucal_get(cal, UCAL_DATE, &status);
  f.hour = ucal_get(cal, UCAL_HOUR_OF_DAY, &status);
  f.minute = ucal_get(cal, UCAL_MINUTE, &status);
  f.second = ucal_get(cal, UCAL_SECOND, &status);
  f.millisecond = ucal_get(cal, UCAL_MILLISECOND, &status);
  if (U_FAILURE(status)) return std::nullopt;
  return f;
}

std::optional<double> instantOf(const Fields& f, const std::string& zone) {
  UCalendar* cal = calendarFor(zone);
  if (cal == nullptr) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  ucal_clear(cal);
  ucal_setDateTime(cal, f.year, f.month - 1, f.day, f.hour, f.minute, f.second, &status);
  ucal_set(cal, UCAL_MILLISECOND, f.millisecond);
  UDate ms = ucal_getMillis(cal, &status);
  if (U_FAILURE(status)) return std::nullopt;
  return ms / 1000.0;
}

// --- patterns ---------------------------------------------------------------

struct Token {
  bool field = false;
  char letter = 0;
  int count = 0;
  std::string text;  // literal text
};

bool isFieldLetter(char c, int count) {
  switch (c) {
    case 'y':
    case 'S':
      return true;
    case 'M':
    case 'd':
    case 'H':
    case 'h':
    case 'm':
    case 's':
      return count <= 2;
    default:
      return false;
  }
}

std::vector<Token> tokenize(const std::string& pattern) {
  std::vector<Token> tokens;
  auto addLiteral = [&](const std::string& text) {
    if (!tokens.empty() && !tokens.back().field) {
      tokens.back().text += text;
    } else {
      Token t;
      t.text = text;
      tokens.push_back(std::move(t));
    }
  };
  size_t i = 0;
  while (i < pattern.size()) {
    char c = pattern[i];
    if (c == '\'') {
      if (i + 1 < pattern.size() && pattern[i + 1] == '\'') {
        addLiteral("'");
        i += 2;
        continue;
      }
      // Quoted text up to the closing quote ('' inside stands for a quote).
      std::string quoted;
      ++i;
      while (i < pattern.size()) {
        if (pattern[i] == '\'') {
          if (i + 1 < pattern.size() && pattern[i + 1] == '\'') {
            quoted.push_back('\'');
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        quoted.push_back(pattern[i++]);
      }
      addLiteral(quoted);
      continue;
    }
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
      size_t j = i;
      while (j < pattern.size() && pattern[j] == c) ++j;
      int count = static_cast<int>(j - i);
      if (isFieldLetter(c, count)) {
        Token t;
        t.field = true;
        t.letter = c;
        t.count = count;
        tokens.push_back(std::move(t));
      } else {
        addLiteral(pattern.substr(i, j - i));
      }
      i = j;
      continue;
    }
    addLiteral(std::string(1, c));
    ++i;
  }
  return tokens;
}

std::string padded(int64_t value, int width) {
  bool negative = value < 0;
  std::string digits = std::to_string(negative ? -value : value);
  if (static_cast<int>(digits.size()) < width) digits.insert(0, static_cast<size_t>(width) - digits.size(), '0');
  return negative ? "-" + digits : digits;
}

std::string formatFields(const Fields& f, const std::vector<Token>& tokens) {
  std::string out;
  for (const auto& t : tokens) {
    if (!t.field) {
      out += t.text;
      continue;
    }
    switch (t.letter) {
      case 'y':
        out += t.count == 2 ? padded(((f.year % 100) + 100) % 100, 2) : padded(f.year, t.count);
        break;
      case 'M':
        out += padded(f.month, t.count);
        break;
      case 'd':
        out += padded(f.day, t.count);
        break;
      case 'H':
        out += padded(f.hour, t.count);
        break;
      case 'h':
        out += padded(f.hour % 12 == 0 ? 12 : f.hour % 12, t.count);
        break;
      case 'm':
        out += padded(f.minute, t.count);
        break;
      case 's':
        out += padded(f.second, t.count);
        break;
      case 'S': {
        std::string fraction = padded(f.millisecond, 3);
        if (t.count <= 3) {
          out += fraction.substr(0, static_cast<size_t>(t.count));
        } else {
          out += fraction + std::string(static_cast<size_t>(t.count) - 3, '0');
        }
        break;
      }
    }
  }
  return out;
}

bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int y, int m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

std::optional<Fields> parseFields(const std::vector<Token>& tokens, const std::string& text, const std::string& zone) {
  Fields f;
  bool twoDigitYear = false;
  size_t pos = 0;
  for (size_t k = 0; k < tokens.size(); ++k) {
    const Token& t = tokens[k];
    if (!t.field) {
      if (text.compare(pos, t.text.size(), t.text) != 0) return std::nullopt;
      pos += t.text.size();
      continue;
    }
    // Fields written next to each other ("yyyyMMdd") take exactly their
    // width; a field between literals takes every digit there is.
    bool abutting = (k + 1 < tokens.size() && tokens[k + 1].field) || (k > 0 && tokens[k - 1].field);
    size_t maxDigits = abutting ? static_cast<size_t>(t.count) : 9;
    size_t start = pos;
    while (pos < text.size() && pos - start < maxDigits && text[pos] >= '0' && text[pos] <= '9') ++pos;
    size_t digits = pos - start;
    if (digits == 0 || (abutting && digits != maxDigits)) return std::nullopt;
    int value = std::stoi(text.substr(start, digits));
    switch (t.letter) {
      case 'y':
        f.year = value;
        twoDigitYear = t.count == 2 && digits == 2;
        break;
      case 'M':
        f.month = value;
        break;
      case 'd':
        f.day = value;
        break;
      case 'H':
        if (value > 23) return std::nullopt;
        f.hour = value;
        break;
      case 'h':
        if (value < 1 || value > 12) return std::nullopt;
        f.hour = value % 12;
        break;
      case 'm':
        if (value > 59) return std::nullopt;
        f.minute = value;
        break;
      case 's':
        if (value > 59) return std::nullopt;
        f.second = value;
        break;
      case 'S': {
        // A fraction of a second: "5" is 500 ms, "0501" is 50 ms.
        std::string ms = text.substr(start, digits);
        ms.resize(3, '0');
        f.millisecond = std::stoi(ms.substr(0, 3));
        break;
      }
    }
  }
  if (pos != text.size()) return std::nullopt;
  if (twoDigitYear) {
    auto current = localFields(now(), zone);
    int thisYear = current ? current->year : 2000;
    int low = thisYear - 80;  // the window runs [low, low + 100)
    int year = (low / 100) * 100 + f.year;
    if (year < low) year += 100;
    f.year = year;
  }
  if (f.year < 1 || f.month < 1 || f.month > 12) return std::nullopt;
  if (f.day < 1 || f.day > daysInMonth(f.year, f.month)) return std::nullopt;
  return f;
}

}  // namespace

double now() {
  if (AppContext* ctx = AppContext::currentIfAny()) return ctx->clock().now();
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

bool setTimeZone(const std::string& zoneName) {
  if (!zoneName.empty() && !knownZone(zoneName)) {
    log::format("dates: unknown time zone \"%s\" refused", zoneName.c_str());
    return false;
  }
  std::lock_guard<std::mutex> lock(defaultZoneMutex());
  defaultZoneName() = zoneName;
  return true;
}

std::string timeZone() { return defaultZone(); }

bool isKnownTimeZone(const std::string& zoneName) { return knownZone(zoneName); }

std::string format(double epochSeconds, const std::string& pattern) {
  return format(epochSeconds, pattern, defaultZone());
}

std::string format(double epochSeconds, const std::string& pattern, const std::string& zoneName) {
  auto f = localFields(epochSeconds, zoneName);
  if (!f) {
    log::format("dates: cannot show the instant %g", epochSeconds);
    return "";
  }
  return formatFields(*f, tokenize(pattern));
}

std::optional<double> parse(const std::string& pattern, const std::string& text) {
  return parse(pattern, text, defaultZone());
}

std::optional<double> parse(const std::string& pattern, const std::string& text, const std::string& zoneName) {
  auto f = parseFields(tokenize(pattern), text, zoneName);
  if (!f) return std::nullopt;
  return instantOf(*f, zoneName);
}

bool sameDay(double a, double b) { return sameDay(a, b, defaultZone()); }

bool sameDay(double a, double b, const std::string& zoneName) {
  auto fa = localFields(a, zoneName);
  auto fb = localFields(b, zoneName);
  return fa && fb && fa->year == fb->year && fa->month == fb->month && fa->day == fb->day;
}

double startOfDay(double epochSeconds) { return startOfDay(epochSeconds, defaultZone()); }

double startOfDay(double epochSeconds, const std::string& zoneName) {
  UCalendar* cal = calendarFor(zoneName);
  if (!setInstant(cal, epochSeconds)) return epochSeconds;
  ucal_set(cal, UCAL_HOUR_OF_DAY, 0);
  ucal_set(cal, UCAL_MINUTE, 0);
  ucal_set(cal, UCAL_SECOND, 0);
  ucal_set(cal, UCAL_MILLISECOND, 0);
  UErrorCode status = U_ZERO_ERROR;
  UDate ms = ucal_getMillis(cal, &status);
  return U_SUCCESS(status) ? ms / 1000.0 : epochSeconds;
}

int64_t daysBetween(double from, double to) { return daysBetween(from, to, defaultZone()); }

int64_t daysBetween(double from, double to, const std::string& zoneName) {
  UCalendar* cal = calendarFor(zoneName);
  if (!setInstant(cal, from) || !validInstant(to)) return 0;
  UErrorCode status = U_ZERO_ERROR;
  int32_t days = ucal_getFieldDifference(cal, std::floor(to * 1000.0), UCAL_DATE, &status);
  return U_SUCCESS(status) ? days : 0;
}

}  // namespace base::dates
