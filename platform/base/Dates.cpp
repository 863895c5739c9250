/*
 * Implements the date functions on ICU's C API. Each call resolves the default or given zone,
 * takes a per-thread calendar or formatter cached by zone (and pattern), and sets it to the
 * instant in milliseconds. Instants go through validInstant before they reach ICU, and failures
 * give an empty string, nullopt, false, zero or the input back instead of throwing. The default
 * zone is a mutex-guarded name that falls back to the host zone, which is looked up once. Parsing
 * clones the formatter's calendar, presets the fields a pattern may lack and the two-digit year
 * window, then demands that the whole text be consumed.
 */
#include "platform/base/Dates.h"

#include <unicode/ucal.h>
#include <unicode/udat.h>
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

// Zone identifiers are ASCII, so each byte maps straight to one UTF-16 unit; a byte above 0x7F
// becomes the code point of the same value.
std::u16string widen(const std::string& ascii) {
  std::u16string out;
  out.reserve(ascii.size());
  for (char c : ascii) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
  return out;
}

// Any unit of 0x80 or above becomes '?', so the result is always ASCII, one byte per unit.
std::string narrow(const UChar* text, int32_t length) {
  std::string out;
  out.reserve(static_cast<size_t>(length));
  for (int32_t i = 0; i < length; ++i) out.push_back(static_cast<char>(text[i] < 0x80 ? text[i] : '?'));
  return out;
}

// The name counts as known only when ICU finds a canonical form and marks it a system zone; an ID
// that ICU accepts but does not mark so is refused.
bool knownZone(const std::string& name) {
  if (name.empty()) return false;
  std::u16string id = widen(name);
  // An ID whose canonical form does not fit in 128 units fails with an ICU error and so counts as
  // unknown.
  UChar canonical[128];
  UBool isSystem = false;
  UErrorCode status = U_ZERO_ERROR;
  ucal_getCanonicalTimeZoneID(reinterpret_cast<const UChar*>(id.data()), static_cast<int32_t>(id.size()), canonical,
                              128, &isSystem, &status);
  return U_SUCCESS(status) && isSystem;
}

// The machine's zone, found once (ICU's host lookup is not thread-safe).
const std::string& hostZone() {
  // A function-local static is initialised once even when threads race, so the host lookup runs a
  // single time per process.
  static const std::string zone = [] {
    UChar buf[128];
    UErrorCode status = U_ZERO_ERROR;
    int32_t n = ucal_getHostTimeZone(buf, 128, &status);
    // A length of 128 or more means the name did not fit with room to spare, so it is dropped like
    // a failure.
    std::string name = U_SUCCESS(status) && n > 0 && n < 128 ? narrow(buf, n) : std::string();
    // An empty or unrecognised host zone falls back to UTC; since this runs once, the message is
    // logged once.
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
  // Guarded by defaultZoneMutex and set only through setTimeZone, which has already checked the
  // name.
  static std::string name;  // empty: the machine's zone
  return name;
}

// Returns a copy, so the caller never holds a reference that a later setTimeZone could change.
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

  // Linear search over at most four entries. On a miss, a calendar is opened for the zone (UTC
  // when unknown) and stored under the name as asked, so an unknown name is logged once per thread
  // until it is evicted.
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
    // A failure is not cached, so the next call with this zone tries again.
    if (U_FAILURE(status) || cal == nullptr) {
      log::format("dates: cannot open a calendar for \"%s\": %s", id.c_str(), u_errorName(status));
      return nullptr;
    }
    // The first-opened calendar is evicted even if it was just used. A pointer handed out earlier
    // for it is closed here, so callers may use a pointer only until their next calendarFor call
    // on this thread.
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
  // thread_local: each thread's cache is destroyed, closing its calendars, when that thread ends.
  thread_local CalendarCache cache;
  return cache.get(zone);
}

// 1e14 s times 1000 is 1e17 ms, below the 1.8e17 ms that ICU takes.
bool validInstant(double epochSeconds) {
  // ICU accepts about ±1.8e17 ms; well beyond anything the client writes.
  return std::isfinite(epochSeconds) && std::fabs(epochSeconds) < 1.0e14;
}

bool setInstant(UCalendar* cal, double epochSeconds) {
  if (cal == nullptr || !validInstant(epochSeconds)) return false;
  UErrorCode status = U_ZERO_ERROR;
  // floor rather than truncation gives the millisecond that holds the instant even before the
  // epoch: -0.0005 s becomes -1 ms, not 0.
  ucal_setMillis(cal, std::floor(epochSeconds * 1000.0), &status);
  return U_SUCCESS(status);
}

std::u16string utf16(const std::string& utf8) {
  // One UTF-16 unit per byte is always enough, because no UTF-8 sequence yields more units than it
  // has bytes; the extra unit is room for the terminator.
  std::u16string out(utf8.size() + 1, u'\0');
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()), &length, utf8.data(),
                       static_cast<int32_t>(utf8.size()), 0xFFFD, nullptr, &status);
  out.resize(U_SUCCESS(status) ? static_cast<size_t>(length) : 0);
  return out;
}

std::string utf8(const UChar* text, int32_t length) {
  // Each UTF-16 unit yields at most three UTF-8 bytes (a surrogate pair's two units give four), so
  // length*3+1 always fits.
  std::string out(static_cast<size_t>(length) * 3 + 1, '\0');
  int32_t written = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &written, text, length, 0xFFFD, nullptr, &status);
  out.resize(U_SUCCESS(status) ? static_cast<size_t>(written) : 0);
  return out;
}

// ICU date formatters (Unicode date field symbols, in the POSIX locale so
// that digits and names stay ASCII, strict), like calendars not safe to share
// between threads: each thread keeps a few, one per pattern and zone.
class FormatterCache {
 public:
  ~FormatterCache() {
    for (auto& e : entries_) udat_close(e.formatter);
  }

  // Works like CalendarCache::get, but is keyed by pattern and requested zone and holds eight
  // entries, oldest evicted first; a pointer is good only until this thread's next formatterFor
  // call.
  UDateFormat* get(const std::string& pattern, const std::string& zone) {
    for (auto& e : entries_)
      if (e.pattern == pattern && e.zone == zone) return e.formatter;
    std::string id = zone;
    if (!knownZone(id)) {
      log::format("dates: unknown time zone \"%s\", using UTC", zone.c_str());
      id = "UTC";
    }
    const std::u16string wideZone = widen(id);
    const std::u16string widePattern = utf16(pattern);
    UErrorCode status = U_ZERO_ERROR;
    // UDAT_PATTERN for both styles makes ICU use the given pattern instead of a locale style.
    UDateFormat* formatter =
        udat_open(UDAT_PATTERN, UDAT_PATTERN, "en_US_POSIX", reinterpret_cast<const UChar*>(wideZone.data()),
                  static_cast<int32_t>(wideZone.size()), reinterpret_cast<const UChar*>(widePattern.data()),
                  static_cast<int32_t>(widePattern.size()), &status);
    if (U_FAILURE(status) || formatter == nullptr) {
      log::format("dates: cannot use the pattern \"%s\": %s", pattern.c_str(), u_errorName(status));
      if (formatter) udat_close(formatter);
      return nullptr;
    }
    // Strict: the whole text in the pattern's form, no field out of range.
    udat_setLenient(formatter, false);
    if (entries_.size() >= kMaxEntries) {
      udat_close(entries_.front().formatter);
      entries_.erase(entries_.begin());
    }
    entries_.push_back({pattern, zone, formatter});
    return formatter;
  }

 private:
  struct Entry {
    std::string pattern, zone;
    UDateFormat* formatter;
  };
  static constexpr size_t kMaxEntries = 8;
  std::vector<Entry> entries_;
};

UDateFormat* formatterFor(const std::string& pattern, const std::string& zone) {
  thread_local FormatterCache cache;
  return cache.get(pattern, zone);
}

// Parts a pattern lacks come from 2000-01-01 00:00:00.000 local time, and a
// two-digit year lands in the hundred years that start 80 years before now.
bool prepareToParse(UDateFormat* formatter, UCalendar* into, const std::string& zone) {
  UErrorCode status = U_ZERO_ERROR;
  UCalendar* cal = calendarFor(zone);
  if (cal == nullptr || !setInstant(cal, now())) return false;
  const int32_t thisYear = ucal_get(cal, UCAL_EXTENDED_YEAR, &status);
  // Clearing first leaves the window start with no milliseconds carried over from now.
  ucal_clear(cal);
  ucal_setDateTime(cal, thisYear - 80, UCAL_JANUARY, 1, 0, 0, 0, &status);
  const UDate windowStart = ucal_getMillis(cal, &status);
  udat_set2DigitYearStart(formatter, windowStart, &status);
  ucal_clear(into);
  ucal_setDateTime(into, 2000, UCAL_JANUARY, 1, 0, 0, 0, &status);
  ucal_set(into, UCAL_MILLISECOND, 0);
  return U_SUCCESS(status);
}

}  // namespace

// Falls back to the system clock when no application context exists, for example before one is
// made or after the last one is destroyed.
double now() {
  if (AppContext* ctx = AppContext::currentIfAny()) return ctx->clock().now();
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

bool setTimeZone(const std::string& zoneName) {
  // An empty name skips the check and clears the override, so defaultZone returns to the host
  // zone.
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
  // An unusable pattern yields an empty string, and its failure is logged, even when the instant
  // is also invalid.
  UDateFormat* formatter = formatterFor(pattern, zoneName);
  if (formatter == nullptr) return "";
  if (!validInstant(epochSeconds)) {
    log::format("dates: cannot show the instant %g", epochSeconds);
    return "";
  }
  UChar buffer[256];
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = udat_format(formatter, std::floor(epochSeconds * 1000.0), buffer, 256, nullptr, &status);
  // On overflow ICU returns the needed length, so the call is repeated into a buffer one unit
  // larger.
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    std::u16string longer(static_cast<size_t>(length) + 1, u'\0');
    status = U_ZERO_ERROR;
    length = udat_format(formatter, std::floor(epochSeconds * 1000.0), reinterpret_cast<UChar*>(longer.data()),
                         length + 1, nullptr, &status);
    return U_SUCCESS(status) ? utf8(reinterpret_cast<const UChar*>(longer.data()), length) : "";
  }
  if (U_FAILURE(status)) {
    log::format("dates: cannot show the instant %g: %s", epochSeconds, u_errorName(status));
    return "";
  }
  return utf8(buffer, length);
}

std::optional<double> parse(const std::string& pattern, const std::string& text) {
  return parse(pattern, text, defaultZone());
}

std::optional<double> parse(const std::string& pattern, const std::string& text, const std::string& zoneName) {
  UDateFormat* formatter = formatterFor(pattern, zoneName);
  if (formatter == nullptr || text.empty()) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  // The parse writes into a clone, leaving the cached formatter's own calendar untouched; the
  // unique_ptr closes the clone on every return.
  std::unique_ptr<UCalendar, void (*)(UCalendar*)> into(ucal_clone(udat_getCalendar(formatter), &status), ucal_close);
  if (U_FAILURE(status) || !into || !prepareToParse(formatter, into.get(), zoneName)) return std::nullopt;
  const std::u16string wide = utf16(text);
  int32_t position = 0;
  udat_parseCalendar(formatter, into.get(), reinterpret_cast<const UChar*>(wide.data()),
                     static_cast<int32_t>(wide.size()), &position, &status);
  // The whole text, and an instant that exists (no 30 February).
  if (U_FAILURE(status) || position != static_cast<int32_t>(wide.size())) return std::nullopt;
  const UDate ms = ucal_getMillis(into.get(), &status);
  if (U_FAILURE(status)) return std::nullopt;
  return ms / 1000.0;
}

bool sameDay(double a, double b) { return sameDay(a, b, defaultZone()); }

bool sameDay(double a, double b, const std::string& zoneName) {
  // One calendar serves both instants, so each day's fields are read before the next setInstant
  // moves it; setInstant's result goes unused because both instants were validated above.
  UCalendar* cal = calendarFor(zoneName);
  if (!validInstant(a) || !validInstant(b) || cal == nullptr) return false;
  auto day = [cal](double instant, int32_t out[3]) {
    UErrorCode status = U_ZERO_ERROR;
    setInstant(cal, instant);
    out[0] = ucal_get(cal, UCAL_EXTENDED_YEAR, &status);
    out[1] = ucal_get(cal, UCAL_MONTH, &status);
    out[2] = ucal_get(cal, UCAL_DATE, &status);
    return U_SUCCESS(status);
  };
  int32_t da[3], db[3];
  return day(a, da) && day(b, db) && da[0] == db[0] && da[1] == db[1] && da[2] == db[2];
}

double startOfDay(double epochSeconds) { return startOfDay(epochSeconds, defaultZone()); }

// Zeroes the local hour, minute, second and millisecond of the instant's day; an invalid instant,
// a missing calendar or an ICU failure returns the input unchanged.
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
  // Counts whole local days that fit between the two instants, moving the calendar as it goes.
  // From 10:00 one day to 09:00 the next gives 0, since a full day has not passed. Invalid input
  // or an ICU failure gives 0.
  int32_t days = ucal_getFieldDifference(cal, std::floor(to * 1000.0), UCAL_DATE, &status);
  return U_SUCCESS(status) ? days : 0;
}

}  // namespace base::dates
