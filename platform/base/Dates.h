#pragma once
// Dates as seconds since the Unix epoch (double), shown and read in local
// time of a time zone of the tz database ("Asia/Shanghai").
//
// Every function without a zone argument uses the default zone: the
// machine's own zone until setTimeZone() names another. Tests fix both the
// zone and the clock:
//
//   base::dates::setTimeZone("Asia/Shanghai");
//   base::dates::format(1767603600.0, "yyyy-MM-dd HH:mm:ss") == "2026-01-05 17:00:00"
//
// Patterns are ICU's (Unicode date field symbols), written and read in the
// POSIX locale, so digits and names are ASCII: yyyy year (yy its last two
// digits), MM / M month, dd / d day, HH / H hour 0-23, hh / h hour 1-12,
// mm minute, ss second, SSS fraction of a second, EEE weekday...; text
// between single quotes is literal and '' is one quote.
//
// The calendar is the Gregorian one. Formatting, reading and local time are
// ICU's, with formatters and calendars kept per thread and zone, so every
// function here may be called from any thread; nothing reads or changes the
// process's TZ variable.

#include <cstdint>
#include <optional>
#include <string>

namespace base::dates {

// Now: the current application context's clock when one exists (the virtual
// clock in tests), else the real time.
double now();

// Sets the default zone. An empty name restores the machine's own zone; an
// unknown name is refused (logged, false) and changes nothing.
bool setTimeZone(const std::string& zoneName);
// The name of the default zone.
std::string timeZone();
bool isKnownTimeZone(const std::string& zoneName);

// An unknown zone name given to the functions below is logged and treated as UTC.

// The instant written with the pattern in local time.
std::string format(double epochSeconds, const std::string& pattern);
std::string format(double epochSeconds, const std::string& pattern, const std::string& zoneName);

// Reads text written with the pattern as local time, strictly: the whole
// text must match, a two-digit field ("MM", "dd") takes two digits, and
// fields out of range (month 13, 30 February) give nullopt. Parts the
// pattern lacks default to 2000-01-01 00:00:00.000. A two-digit year ("yy")
// lands within 80 years before and 20 years after now. "hh" reads as a
// morning hour (12 is midnight), there being no AM/PM field.
std::optional<double> parse(const std::string& pattern, const std::string& text);
std::optional<double> parse(const std::string& pattern, const std::string& text, const std::string& zoneName);

// Whether both instants fall on the same local day (year, month and day).
bool sameDay(double a, double b);
bool sameDay(double a, double b, const std::string& zoneName);

// The first instant of the local day holding the instant.
double startOfDay(double epochSeconds);
double startOfDay(double epochSeconds, const std::string& zoneName);

// Whole days from `from` to `to` (negative when `to` is earlier), counted on
// the local calendar, so a day with a daylight-saving change still counts
// as one: daysBetween(startOfDay(past), startOfDay(now())).
int64_t daysBetween(double from, double to);
int64_t daysBetween(double from, double to, const std::string& zoneName);

}  // namespace base::dates
