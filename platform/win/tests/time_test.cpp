/*
 * Checks the conversions between calendar fields, 100 ns tick counts since 1601, time_t and chrono
 * time points against fixed numbers, range limits and round trips. Make builds the calendar
 * inputs, which go to ticks through SystemTimeToFileTime and come back through
 * FileTimeToSystemTime. The local-time test replaces the process-wide TZ through ScopedTimeZone,
 * so its zone object has to outlive the conversions it governs.
 */
#include "platform/win/time.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace {

// Does not set wDayOfWeek; SystemTimeToFileTime does not read that field, and a test that compares
// whole structures fills it in first.
SYSTEMTIME Make(WORD y, WORD mo, WORD d, WORD h = 0, WORD mi = 0, WORD s = 0, WORD ms = 0) {
  SYSTEMTIME st;
  st.wYear = y;
  st.wMonth = mo;
  st.wDay = d;
  st.wHour = h;
  st.wMinute = mi;
  st.wSecond = s;
  st.wMilliseconds = ms;
  return st;
}

// Sets TZ for the life of the object.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* tz) {
    // The old value is copied into a string before setenv runs, because the pointer from getenv
    // may not survive a change to the environment.
    if (const char* old = std::getenv("TZ")) saved_ = old;
    setenv("TZ", tz, 1);
    // The C library caches the zone, and localtime_r need not look at TZ again by itself, so each
    // change of TZ is followed by tzset.
    tzset();
  }
  ~ScopedTimeZone() {
    if (saved_) {
      setenv("TZ", saved_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  // Empty when TZ was not set at all, which the destructor restores with unsetenv rather than with
  // an empty value.
  std::optional<std::string> saved_;
};

TEST(WinSystemTime, KnownValues) {
  // The rows cover tick 0, the Unix epoch, a leap day with milliseconds, 2^31 seconds after 1970
  // (one more than a signed 32-bit count holds) and the last millisecond that SystemTimeToFileTime
  // accepts.
  const struct {
    SYSTEMTIME st;
    WORD day_of_week;
    ULONGLONG file_time;
  } cases[] = {
      {Make(1601, 1, 1), 1, 0},
      {Make(1970, 1, 1), 4, 116444736000000000ull},
      {Make(2000, 2, 29, 12, 34, 56, 789), 2, 125963012967890000ull},
      {Make(2038, 1, 19, 3, 14, 8), 2, 137919572480000000ull},
      {Make(30827, 12, 31, 23, 59, 59, 999), 5, 0x7FFF35F4F06C58F0ull},
  };
  for (const auto& c : cases) {
    FILETIME ft;
    ASSERT_TRUE(SystemTimeToFileTime(&c.st, &ft)) << c.st.wYear;
    EXPECT_EQ(FileTimeToUInt64(ft), c.file_time) << c.st.wYear;
    SYSTEMTIME back;
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
    SYSTEMTIME expected = c.st;
    // The day of the week is an output of the way back, so the expected value takes it from the
    // table: 1970-01-01 is 134774 days after 1601-01-01, and (134774 + 1) % 7 = 4, a Thursday.
    expected.wDayOfWeek = c.day_of_week;
    EXPECT_EQ(back, expected) << c.st.wYear;
  }
}

TEST(WinSystemTime, FieldsOutOfRangeAreRefused) {
  // Each entry breaks one rule. 1900 divides by 100 but not by 400 and so has no February 29,
  // while 2000 has one but no February 30. Second 60 is refused too, so a leap second cannot be
  // expressed.
  SYSTEMTIME bad[] = {
      Make(1600, 12, 31),      Make(30828, 1, 1),      Make(2020, 0, 1),  Make(2020, 13, 1),
      Make(2020, 1, 0),        Make(2020, 1, 32),      Make(2021, 2, 29), Make(1900, 2, 29),
      Make(2000, 2, 30),       Make(2020, 4, 31),      Make(2020, 1, 1, 24),
      Make(2020, 1, 1, 0, 60), Make(2020, 1, 1, 0, 0, 60), Make(2020, 1, 1, 0, 0, 0, 1000),
  };
  for (const auto& st : bad) {
    // 42 is a marker that a failing call must not overwrite.
    FILETIME ft = FileTimeFromUInt64(42);
    EXPECT_FALSE(SystemTimeToFileTime(&st, &ft)) << st.wYear << "-" << st.wMonth << "-" << st.wDay;
    EXPECT_EQ(FileTimeToUInt64(ft), 42u) << "output left as it was";
  }
  // Leap days that exist; the day of the week is not looked at.
  for (SYSTEMTIME st : {Make(2000, 2, 29), Make(2024, 2, 29), Make(1604, 2, 29)}) {
    st.wDayOfWeek = 6;
    FILETIME ft;
    EXPECT_TRUE(SystemTimeToFileTime(&st, &ft)) << st.wYear;
  }
  EXPECT_FALSE(SystemTimeToFileTime(nullptr, nullptr));
}

TEST(WinFileTime, RangeAndRoundTrip) {
  SYSTEMTIME st;
  FILETIME top = FileTimeFromUInt64(0x7FFFFFFFFFFFFFFFull);
  ASSERT_TRUE(FileTimeToSystemTime(&top, &st));
  // The largest valid tick count falls inside year 30828, which can be read this way but not
  // converted back, since SystemTimeToFileTime stops at 30827.
  EXPECT_EQ(st.wYear, 30828);
  FILETIME too_big = FileTimeFromUInt64(0x8000000000000000ull);
  EXPECT_FALSE(FileTimeToSystemTime(&too_big, &st));

  // Whole milliseconds survive FILETIME -> SYSTEMTIME -> FILETIME across the
  // range; the 100 ns rest below a millisecond is dropped.
  const ULONGLONG step = 9876543210987ull * 10000;
  for (ULONGLONG v = 0; v < 0x7FFF35F4F06C58F0ull; v += step) {
    // 9999 ticks is the largest remainder below one millisecond; if the conversion rounded up, the
    // result would be v + 10000 instead of v.
    FILETIME ft = FileTimeFromUInt64(v + 9999);
    FILETIME back;
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &st));
    ASSERT_TRUE(SystemTimeToFileTime(&st, &back));
    ASSERT_EQ(FileTimeToUInt64(back), v) << v;
  }
}

TEST(WinFileTime, LocalTimeUsesTheOffsetOfThatInstant) {
  // A POSIX rule that needs no zone database: one hour east of UTC, with summer time from the last
  // Sunday of March to the last Sunday of October.
  ScopedTimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
  const struct {
    SYSTEMTIME utc;
    SYSTEMTIME local;
  } cases[] = {
      {Make(2021, 1, 15, 12, 0, 0, 250), Make(2021, 1, 15, 13, 0, 0, 250)},     // winter: +1 h
      {Make(2021, 7, 15, 12, 0, 0), Make(2021, 7, 15, 14, 0, 0)},               // summer: +2 h
      {Make(2021, 12, 31, 23, 30), Make(2022, 1, 1, 0, 30)},                    // across the year
  };
  for (const auto& c : cases) {
    FILETIME utc;
    FILETIME local;
    FILETIME expected_local;
    ASSERT_TRUE(SystemTimeToFileTime(&c.utc, &utc));
    ASSERT_TRUE(SystemTimeToFileTime(&c.local, &expected_local));
    ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &local));
    EXPECT_EQ(FileTimeToUInt64(local), FileTimeToUInt64(expected_local)) << c.utc.wMonth;
    FILETIME back;
    ASSERT_TRUE(LocalFileTimeToFileTime(&local, &back));
    EXPECT_EQ(FileTimeToUInt64(back), FileTimeToUInt64(utc)) << c.utc.wMonth;
  }

  // GetLocalTime and GetSystemTime differ by the zone's offset of today.
  SYSTEMTIME now_utc;
  SYSTEMTIME now_local;
  GetSystemTime(&now_utc);
  GetLocalTime(&now_local);
  FILETIME a;
  FILETIME b;
  ASSERT_TRUE(SystemTimeToFileTime(&now_utc, &a));
  ASSERT_TRUE(SystemTimeToFileTime(&now_local, &b));
  // 600000000 ticks make a minute. The local clock is read after the UTC one, so the difference
  // can be slightly more than the offset, and the integer division drops that excess.
  LONGLONG diff_minutes =
      (static_cast<LONGLONG>(FileTimeToUInt64(b)) - static_cast<LONGLONG>(FileTimeToUInt64(a))) / 600000000;
  EXPECT_TRUE(diff_minutes == 60 || diff_minutes == 120)
      << diff_minutes;
}

TEST(WinFileTime, ChronoAndTimeT) {
  using namespace std::chrono;
  EXPECT_EQ(FileTimeToUInt64(FileTimeFromTimeT(0)), kFileTimeUnixEpoch);
  EXPECT_EQ(FileTimeToUInt64(FileTimeFromTimeT(86400)), kFileTimeUnixEpoch + 864000000000ull);
  EXPECT_EQ(FileTimeToUInt64(FileTimeFromTimeT(-11644473600 - 1)), 0u) << "before 1601";
  // 15000000 ticks are 1.5 s, which gives 1.
  EXPECT_EQ(TimeTFromFileTime(FileTimeFromUInt64(kFileTimeUnixEpoch + 15000000)), 1);
  EXPECT_EQ(TimeTFromFileTime(FileTimeFromUInt64(kFileTimeUnixEpoch - 1)), -1) << "rounded down";
  EXPECT_EQ(TimeTFromFileTime(FILETIME{}), -11644473600);

  system_clock::time_point t = system_clock::time_point(nanoseconds(1234567));
  // 1234567 ns are 12345 ticks and 67 ns, and the 67 ns are dropped.
  EXPECT_EQ(FileTimeToUInt64(FileTimeFromTimePoint(t)), kFileTimeUnixEpoch + 12345);
  EXPECT_EQ(TimePointFromFileTime(FILETIME{}), FileTimePoint(sys_days(year(1601) / 1 / 1)));
  FILETIME ft = FileTimeFromUInt64(125963012967890000ull);
  EXPECT_EQ(TimePointFromFileTime(ft), sys_days(year(2000) / 2 / 29) + hours(12) + minutes(34) + seconds(56) +
                                           milliseconds(789));
  EXPECT_EQ(FileTimeFromTimePoint(TimePointFromFileTime(ft)), ft);

  FILETIME before;
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  // The clock is read for now first, so before is the earlier of the two as long as less than a
  // second passes between the reads.
  before = FileTimeFromTimePoint(system_clock::now() - seconds(1));
  EXPECT_EQ(CompareFileTime(&before, &now), -1);
  EXPECT_EQ(CompareFileTime(&now, &before), 1);
  EXPECT_EQ(CompareFileTime(&now, &now), 0);
}

}  // namespace
