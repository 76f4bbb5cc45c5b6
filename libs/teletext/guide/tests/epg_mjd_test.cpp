// Packed guide times: dates to MJD and back over 1900-2100 against timegm,
// time-of-day arithmetic, UTC to local time in winter and summer, the
// correction of impossible times of day, the clock, the operators.

#include <gtest/gtest.h>

#include <ctime>

#include "libs/teletext/guide/epg_mjd.h"
#include "testing/scoped_env.h"

namespace epg_mjd_test {

using corvala::testing::CScopedEnv;

constexpr int kMjdOfUnixEpoch = 40587;
constexpr int kMjdOfMarch1900 = 15079;

// A clock at a fixed instant for the test's life.
class CFixedClock {
 public:
  explicit CFixedClock(std::int64_t seconds) {
    s_seconds = seconds;
    SetEpgClock(&Now);
  }
  ~CFixedClock() { SetEpgClock(nullptr); }

 private:
  static std::int64_t Now() { return s_seconds; }
  static inline std::int64_t s_seconds = 0;
};

// TZ for the test's life.
class CZone {
 public:
  explicit CZone(const char* zone) : m_env("TZ", zone) { tzset(); }
  ~CZone() { tzset(); }

 private:
  CScopedEnv m_env;
};

std::int64_t Utc(int year, int month, int day, int hour, int minute) {
  tm parts{};
  parts.tm_year = year - 1900;
  parts.tm_mon = month - 1;
  parts.tm_mday = day;
  parts.tm_hour = hour;
  parts.tm_min = minute;
  return timegm(&parts);
}

TEST(EpgMjdTest, EveryDayFrom1900To2100AgainstTimegm) {
  // Both rules count every fourth year as a leap year, so they hold up to
  // the end of February 2100; the date of an MJD (EN 300 468 Annex C)
  // holds from 1 March 1900.
  const std::int64_t first = Utc(1900, 1, 1, 0, 0);
  const std::int64_t last = Utc(2100, 2, 28, 0, 0);
  int checked = 0;
  for (std::int64_t seconds = first; seconds <= last; seconds += 86400) {
    const time_t instant = static_cast<time_t>(seconds);
    tm parts{};
    gmtime_r(&instant, &parts);
    const int mjd = static_cast<int>(seconds / 86400 + (seconds % 86400 < 0 ? -1 : 0)) + kMjdOfUnixEpoch;
    const int year = parts.tm_year + 1900;
    ASSERT_EQ(CEPGMJD::DateToMJD(parts.tm_mday, parts.tm_mon + 1, year), mjd) << year << "-" << parts.tm_mon + 1
                                                                               << "-" << parts.tm_mday;
    ++checked;
    if (mjd < kMjdOfMarch1900) continue;
    int day = 0, month = 0, back = 0;
    CEPGMJD::MJDToDate(mjd, day, month, back);
    ASSERT_EQ(back, year) << mjd;
    ASSERT_EQ(month, parts.tm_mon + 1) << mjd;
    ASSERT_EQ(day, parts.tm_mday) << mjd;
    // Within the 16 bits of a packed time the object does the same.
    if (mjd <= 0xFFFF) {
      CEPGMJD time;
      const DWORD packed = time.ToMJD(parts.tm_mday, parts.tm_mon + 1, year, 13, 58, true);
      ASSERT_EQ(packed, static_cast<DWORD>(mjd) << 16 | 0x1358);
      time.SetMJD(packed, false);
      ASSERT_EQ(time.GetYear(false), year);
      ASSERT_EQ(time.GetMonth(), parts.tm_mon + 1);
      ASSERT_EQ(time.GetDay(), parts.tm_mday);
      ASSERT_EQ(time.Date(), static_cast<DWORD>(year << 16 | (parts.tm_mon + 1) << 8 | parts.tm_mday));
    }
  }
  EXPECT_EQ(checked, 73108);
  CEPGMJD time;
  EXPECT_EQ(time.ToMJD(26, 6, 2007, 0, 0, true) >> 16, 54277u);
  EXPECT_EQ(time.ToMJD(26, 6, 2007, 23, 59, false), 54277u << 16 | 23 << 8 | 59);
}

TEST(EpgMjdTest, AddAndSubtract) {
  struct SCase {
    DWORD time;
    WORD span;
    DWORD added;
    DWORD subtracted;
  };
  const DWORD d = 54277u << 16;
  const SCase cases[] = {
      {d | 0x2345, 0x0130, (d + 0x10000) | 0x0115, d | 0x2215},   // over midnight
      {d | 0x0010, 0x0020, d | 0x0030, (d - 0x10000) | 0x2350},   // back over midnight
      {d | 0x1259, 0x0001, d | 0x1300, d | 0x1258},
      {d | 0x1200, 0x0075, d | 0x1259, d | 0x1101},              // minutes above 59 count as 59
      {d | 0x1200, 0x3000, (d + 0x10000) | 0x1100, (d - 0x10000) | 0x1300},  // hours above 23 as 23
      {d | 0x0000, 0x2359, d | 0x2359, (d - 0x10000) | 0x0001},
  };
  for (const SCase& c : cases) {
    CEPGMJD time(c.time);
    EXPECT_EQ(time.Add(c.span), c.added) << std::hex << c.time << " + " << c.span;
    EXPECT_EQ(time.Subtract(c.span), c.subtracted) << std::hex << c.time << " - " << c.span;
    EXPECT_EQ(static_cast<DWORD>(time), c.time);  // the object stays
    EXPECT_EQ(time + c.span, c.added);
    EXPECT_EQ(time - c.span, c.subtracted);
    CEPGMJD forward(c.time);
    forward += c.span;
    EXPECT_EQ(static_cast<DWORD>(forward), c.added);
    CEPGMJD back(c.time);
    back -= c.span;
    EXPECT_EQ(static_cast<DWORD>(back), c.subtracted);
  }
  CEPGMJD late(d | 0x2345);
  late += 0x0130;
  EXPECT_EQ(late.GetHours(), 1);
  EXPECT_EQ(late.GetMinutes(), 15);
  EXPECT_EQ(late.GetDay(), 27);
}

// UTC to local time with the zone's offset at that instant: one hour in
// winter, two in summer (daylight flag set), the date following.
TEST(EpgMjdTest, SetMJDToLocalTimeInWinterAndSummer) {
  CZone berlin("Europe/Berlin");
  struct SCase {
    int year, month, day, hour, minute;  // UTC
    int localDay, localHour, localMinute;
    bool daylight;
  };
  const SCase cases[] = {
      {2024, 1, 15, 12, 0, 15, 13, 0, false},  {2024, 7, 15, 12, 0, 15, 14, 0, true},
      {2024, 7, 15, 23, 30, 16, 1, 30, true},  {2024, 12, 31, 23, 5, 1, 0, 5, false},
      {2024, 3, 31, 0, 59, 31, 1, 59, false},  {2024, 3, 31, 1, 0, 31, 3, 0, true},  // the change
  };
  for (const SCase& c : cases) {
    CEPGMJD time;
    const DWORD utc = time.ToMJD(c.day, c.month, c.year, c.hour, c.minute, true);
    time.SetMJD(utc, true);
    EXPECT_EQ(time.GetDay(), c.localDay) << c.month << "/" << c.day << " " << c.hour;
    EXPECT_EQ(time.GetHours(), c.localHour) << c.month << "/" << c.day << " " << c.hour;
    EXPECT_EQ(time.GetMinutes(), c.localMinute);
    EXPECT_EQ(time.Daylight(), c.daylight);
  }
}

TEST(EpgMjdTest, ImpossibleTimesOfDayTakeTheClocksLocalTime) {
  CZone utc("UTC");
  CFixedClock clock(Utc(2024, 5, 1, 9, 41));
  const DWORD day = 60000u << 16;
  struct SCase {
    DWORD time;
    DWORD updated;
  };
  const SCase cases[] = {
      {day | 0x2359, day | 0x2359}, {day | 0x1060, day | 0x0941}, {day | 0x1061, day | 0x0941},
      {day | 0x2400, day | 0x0941}, {day | 0x005A, day | 0x0941},
  };
  for (const SCase& c : cases) {
    CEPGMJD time;
    EXPECT_EQ(time.SetMJD(c.time, false), c.updated) << std::hex << c.time;
  }
}

TEST(EpgMjdTest, ClockDigitsAndConversions) {
  CZone berlin("Europe/Berlin");
  CFixedClock clock(Utc(2007, 6, 26, 18, 7));
  CEPGMJD time;
  EXPECT_EQ(time.Now(true, true), 54277u << 16 | 0x1807);
  EXPECT_EQ(time.Now(true, false), 54277u << 16 | 0x2007);
  EXPECT_EQ(time.Now(false, false), 54277u << 16 | 20 << 8 | 7);
  EXPECT_EQ(CEPGMJD::Digits2Val(0x59), 59);
  EXPECT_EQ(CEPGMJD::Digits2Val(0x07), 7);
  EXPECT_EQ(CEPGMJD::Val2Digits(59), 0x59);
  EXPECT_EQ(CEPGMJD::Val2Digits(0), 0x00);
  time = 54277u << 16 | 0x2015;
  EXPECT_EQ(time.GetYear(false), 2007);
  EXPECT_EQ(time.GetYear(true), 7);
  EXPECT_EQ(static_cast<WORD>(time), 0x2015);
  const CEPGMJD copy = time;
  EXPECT_EQ(static_cast<DWORD>(copy), static_cast<DWORD>(time));
  EXPECT_EQ(copy.GetDay(), 26);
}

}  // namespace epg_mjd_test
