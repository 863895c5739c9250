/*
 * Checks date formatting and parsing by pattern letters, time zones, day arithmetic and the clock.
 * The fixture sets the process default zone to Asia/Shanghai before each test and clears it with
 * an empty name afterwards, so the expected local times are 8 hours ahead of UTC. A zone passed to
 * a single call leaves the default alone. Parsing is strict and answers nullopt on any mismatch.
 * Two-digit years and now() follow the application clock while a TestApp with a virtual clock
 * runs, and the last test runs different zones on several threads at once.
 */
#include "platform/base/Dates.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/base/AppContext.h"
#include "platform/base/Clock.h"
#include "platform/base/Log.h"
#include "tests/support/TestApp.h"

namespace {

namespace dates = base::dates;

// 2026-01-05 09:00:00 UTC, 17:00 in Shanghai, a Monday.
constexpr double kMonday = 1767603600.0;

class Dates : public ::testing::Test {
 protected:
  // ASSERT inside SetUp stops the test when the zone cannot be set.
  void SetUp() override { ASSERT_TRUE(dates::setTimeZone("Asia/Shanghai")); }
  void TearDown() override { dates::setTimeZone(""); }
};

TEST_F(Dates, FormatsThePatternsTheClientUses) {
  // The quarter second feeds the S fields.
  const double t = kMonday + 0.25;  // 17:00:00.250 local
  // The count of letters sets the width: yy gives two digits, and single letters drop padding. hh
  // is the 12-hour clock, so 17 gives 05. S gives tenths (2) and SSSS pads the milliseconds to
  // 2500. Text in single quotes is literal, and '' stands for one quote.
  const std::pair<const char*, const char*> cases[] = {
      {"yyyy-MM-dd HH:mm:ss", "2026-01-05 17:00:00"},
      {"yyyy-MM-dd", "2026-01-05"},
      {"yyyy", "2026"},
      {"MM", "01"},
      {"dd", "05"},
      {"yyyyMMdd", "20260105"},
      {"HH:mm", "17:00"},
      {"MM-dd", "01-05"},
      {"MM-dd HH:mm:ss", "01-05 17:00:00"},
      {"HH:mm:ss", "17:00:00"},
      {"yyyy年MM月dd日", "2026年01月05日"},
      {"yy/M/d H:m:s", "26/1/5 17:0:0"},
      {"hh:mm", "05:00"},
      {"h", "5"},
      {"ss.SSS", "00.250"},
      {"S", "2"},
      {"SSSS", "2500"},
      {"'Date:' yyyy", "Date: 2026"},
      {"'yyyy' yyyy", "yyyy 2026"},
      {"HH 'o''clock'", "17 o'clock"},
      {"''yy''", "'26'"},
      {"EEE yyyy", "Mon 2026"},  // every field of the formatter, in the POSIX locale
      {"", ""},
  };
  for (const auto& [pattern, expected] : cases) {
    SCOPED_TRACE(pattern);
    EXPECT_EQ(dates::format(t, pattern), expected);
  }
}

TEST_F(Dates, ZonesAreIndependentOfTheDefault) {
  // A zone passed to one call leaves the default alone, as the third line shows by still reading
  // Shanghai time.
  EXPECT_EQ(dates::format(kMonday, "yyyy-MM-dd HH:mm", "UTC"), "2026-01-05 09:00");
  EXPECT_EQ(dates::format(kMonday, "yyyy-MM-dd HH:mm", "America/New_York"), "2026-01-05 04:00");
  EXPECT_EQ(dates::format(kMonday, "yyyy-MM-dd HH:mm"), "2026-01-05 17:00");
  // Daylight saving time: 1 July is UTC-4 in New York.
  EXPECT_EQ(dates::format(1782907200.0, "yyyy-MM-dd HH:mm", "America/New_York"), "2026-07-01 08:00");
  // The epoch is 08:00 in Shanghai.
  EXPECT_EQ(dates::format(0.0, "yyyy-MM-dd HH:mm:ss"), "1970-01-01 08:00:00");
  EXPECT_EQ(dates::format(-1.0, "yyyy-MM-dd HH:mm:ss.SSS", "UTC"), "1969-12-31 23:59:59.000");
}

TEST_F(Dates, DefaultZoneIsSettable) {
  // Collects log lines, so the test can check that a rejected zone is named.
  base::log::Capture capture;
  EXPECT_EQ(dates::timeZone(), "Asia/Shanghai");
  // An unknown zone is refused, and the default stays as it was.
  EXPECT_FALSE(dates::setTimeZone("Mars/Olympus"));
  EXPECT_TRUE(capture.contains("Mars/Olympus"));
  EXPECT_EQ(dates::timeZone(), "Asia/Shanghai");
  EXPECT_TRUE(dates::setTimeZone("UTC"));
  EXPECT_EQ(dates::format(kMonday, "HH"), "09");
  // The empty name goes back to the system's zone, which must be a known one, although the empty
  // name itself is not.
  EXPECT_TRUE(dates::setTimeZone(""));
  EXPECT_TRUE(dates::isKnownTimeZone(dates::timeZone()));
  EXPECT_FALSE(dates::isKnownTimeZone(""));
  // An unknown zone given to one call is logged and read as UTC.
  capture.clear();
  // 09 is kMonday's hour in UTC, so the unknown zone was read as UTC.
  EXPECT_EQ(dates::format(kMonday, "HH", "No/Such_Zone"), "09");
  EXPECT_TRUE(capture.contains("No/Such_Zone"));
}

TEST_F(Dates, ParseReadsLocalTime) {
  EXPECT_EQ(dates::parse("yyyy-MM-dd HH:mm:ss", "2026-01-05 17:00:00"), kMonday);
  EXPECT_EQ(dates::parse("yyyy-MM-dd HH:mm:ss", "2026-01-05 09:00:00", "UTC"), kMonday);
  // A date alone means local midnight, 17 hours before kMonday's 17:00.
  EXPECT_EQ(dates::parse("yyyyMMdd", "20260105"), kMonday - 17 * 3600);
  EXPECT_EQ(dates::parse("yyyy年MM月dd日", "2026年01月05日"), kMonday - 17 * 3600);
  EXPECT_EQ(dates::parse("yyyy-MM-dd HH:mm:ss.SSS", "2026-01-05 17:00:00.250"), kMonday + 0.25);
  // hh reads 12 as the hour after midnight, so 12:30 means 00:30.
  EXPECT_EQ(dates::parse("yyyy-MM-dd hh:mm", "2026-01-05 12:30"), kMonday - 17 * 3600 + 30 * 60);
  // 29 February exists in 2024 and lies one day before 1 March.
  EXPECT_EQ(dates::parse("yyyy-MM-dd", "2024-02-29"), dates::parse("yyyy-MM-dd", "2024-03-01").value() - 86400);
  // Missing parts default to 2000-01-01 00:00:00.
  EXPECT_EQ(dates::format(dates::parse("HH:mm", "08:15").value(), "yyyy-MM-dd HH:mm:ss"), "2000-01-01 08:15:00");
  // Round trip.
  for (double t : {kMonday, 1782907200.0, 951782400.0}) {
    EXPECT_EQ(dates::parse("yyyy-MM-dd HH:mm:ss", dates::format(t, "yyyy-MM-dd HH:mm:ss")), t);
  }
}

TEST_F(Dates, ParseRefusesWhatDoesNotMatch) {
  // Each text fails for one reason: input that is short or runs on, a wrong separator, a field
  // with too few digits, a month, day, hour, minute or second out of range, a day past the end of
  // its month, an hh hour above 12, or year zero.
  const std::pair<const char*, const char*> bad[] = {
      {"yyyy-MM-dd", ""},
      {"yyyy-MM-dd", "2026-01"},
      {"yyyy-MM-dd", "2026-01-05 "},
      {"yyyy-MM-dd", "2026/01/05"},
      {"yyyy-MM-dd", "2026-13-01"},
      {"yyyy-MM-dd", "2026-1-5"},  // a two-digit field takes two digits
      {"yyyy-MM-dd", "2026-00-10"},
      {"yyyy-MM-dd", "2026-02-29"},
      {"yyyy-MM-dd", "2026-04-31"},
      {"yyyy-MM-dd", "2026-01-00"},
      {"yyyy-MM-dd HH:mm:ss", "2026-01-05 24:00:00"},
      {"yyyy-MM-dd HH:mm:ss", "2026-01-05 23:60:00"},
      {"yyyy-MM-dd HH:mm:ss", "2026-01-05 23:59:60"},
      {"yyyy-MM-dd HH:mm:ss", "abcd-01-05 10:00:00"},
      {"yyyy-MM-dd HH:mm:ss", "2026-01-05T10:00:00"},
      {"yyyyMMdd", "2026015"},
      {"hh:mm", "13:00"},
      {"yyyy", "0000"},
  };
  for (const auto& [pattern, text] : bad) {
    SCOPED_TRACE(std::string(pattern) + " / " + text);
    EXPECT_EQ(dates::parse(pattern, text), std::nullopt);
  }
}

TEST_F(Dates, TwoDigitYearsLandNearNow) {
  testsupport::TestApp app({.withServer = false, .virtualClock = true});  // now is kMonday (2026)
  // Two-digit years fall in a window around now: from 2026, 45 becomes 2045 and 46 becomes 1946,
  // so the window runs 19 years ahead and 80 years back.
  EXPECT_EQ(dates::format(dates::parse("yy-MM-dd", "26-01-05").value(), "yyyy"), "2026");
  EXPECT_EQ(dates::format(dates::parse("yy-MM-dd", "46-01-05").value(), "yyyy"), "1946");
  EXPECT_EQ(dates::format(dates::parse("yy-MM-dd", "45-01-05").value(), "yyyy"), "2045");
}

TEST_F(Dates, NowReadsTheApplicationClock) {
  {
    testsupport::TestApp app({.withServer = false, .virtualClock = true});
    EXPECT_EQ(dates::now(), kMonday);
    // runFor advances the virtual clock by 90 seconds, and now() follows it.
    app.loop().runFor(90.0);
    EXPECT_EQ(dates::now(), kMonday + 90.0);
    EXPECT_EQ(dates::format(dates::now(), "yyyy-MM-dd HH:mm:ss"), "2026-01-05 17:01:30");
  }
  // Without a context: the real time.
  double real = dates::now();
  EXPECT_GT(real, 1.7e9);
}

TEST_F(Dates, SameDayFollowsTheLocalCalendar) {
  double midnight = kMonday - 17 * 3600;  // 2026-01-05 00:00 Shanghai
  // 86399 seconds after midnight is the last second of the same day.
  EXPECT_TRUE(dates::sameDay(midnight, midnight + 86399));
  EXPECT_FALSE(dates::sameDay(midnight - 1, midnight));
  EXPECT_FALSE(dates::sameDay(midnight, midnight + 86400));
  // 15:30 and 16:30 UTC on 4 January fall on both sides of midnight in Shanghai.
  double a = midnight - 1800;
  double b = midnight + 1800;
  // Both times fall on 4 January in UTC but on different days in Shanghai.
  EXPECT_TRUE(dates::sameDay(a, b, "UTC"));
  EXPECT_FALSE(dates::sameDay(a, b));
  // Same day and month of another year is another day.
  EXPECT_FALSE(dates::sameDay(kMonday, kMonday - 365 * 86400.0));
}

TEST_F(Dates, StartOfDayAndDaysBetween) {
  double midnight = kMonday - 17 * 3600;
  EXPECT_EQ(dates::startOfDay(kMonday), midnight);
  EXPECT_EQ(dates::startOfDay(midnight), midnight);
  // One second before midnight belongs to the previous day.
  EXPECT_EQ(dates::startOfDay(midnight - 1), midnight - 86400);
  // kMonday is 09:00 in UTC, so its UTC day began 9 hours earlier.
  EXPECT_EQ(dates::startOfDay(kMonday, "UTC"), kMonday - 9 * 3600);

  double today = dates::startOfDay(kMonday);
  auto day = [](const char* text) { return dates::startOfDay(dates::parse("yyyy-MM-dd", text).value()); };
  EXPECT_EQ(dates::daysBetween(day("2026-01-05"), today), 0);
  EXPECT_EQ(dates::daysBetween(day("2026-01-04"), today), 1);
  // December has 31 days, so 5 December to 5 January is 31 days.
  EXPECT_EQ(dates::daysBetween(day("2025-12-05"), today), 31);
  EXPECT_EQ(dates::daysBetween(day("2025-01-05"), today), 365);
  EXPECT_EQ(dates::daysBetween(day("2024-01-05"), today), 731);  // 2024 is a leap year
  // When the first day comes after the second, the count is negative.
  EXPECT_EQ(dates::daysBetween(day("2026-01-06"), today), -1);
  // A partial day does not count.
  EXPECT_EQ(dates::daysBetween(today, today + 86399), 0);

  // Across the spring change in New York (8 March 2026) a day is 23 hours and
  // still counts as one.
  const std::string ny = "America/New_York";
  double before = dates::startOfDay(dates::parse("yyyy-MM-dd", "2026-03-08", ny).value(), ny);
  double after = dates::startOfDay(dates::parse("yyyy-MM-dd", "2026-03-09", ny).value(), ny);
  EXPECT_EQ(after - before, 23 * 3600);
  EXPECT_EQ(dates::daysBetween(before, after, ny), 1);
  // The last second before the next local midnight still belongs to the day that began 23 hours
  // earlier.
  EXPECT_TRUE(dates::sameDay(before, after - 1, ny));
}

TEST_F(Dates, ThreadsWithDifferentZonesDoNotDisturbEachOther) {
  const std::pair<std::string, std::string> zones[] = {
      {"Asia/Shanghai", "17:00"}, {"UTC", "09:00"}, {"America/New_York", "04:00"}, {"Asia/Tokyo", "18:00"}};
  // Four threads each format and parse in their own zone and in the default zone 500 times, and
  // count every mismatch in an atomic; any zone leaking from one call into another makes the count
  // above 0.
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (const auto& [zone, expected] : zones) {
    // The init-captures copy the pair's strings into each thread, so no thread reads the loop's
    // bindings after the loop moves on.
    threads.emplace_back([&, zone = zone, expected = expected] {
      for (int i = 0; i < 500; ++i) {
        if (dates::format(kMonday, "HH:mm", zone) != expected) ++wrong;
        if (dates::parse("yyyy-MM-dd HH:mm", "2026-01-05 " + expected, zone) != kMonday) ++wrong;
        if (dates::format(kMonday, "HH:mm") != "17:00") ++wrong;  // the default zone
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
