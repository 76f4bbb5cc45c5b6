// Packed guide times: calendar dates, local time, time-of-day arithmetic.

#include "libs/teletext/guide/epg_mjd.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <ctime>

namespace {

// Converts between calendar dates, clock seconds and packed guide times. Every read of the present
// time goes through EpgClockSeconds, which calls the installed clock or, with none set, the
// system's. SetMJD stores a value, shifted to local time on request, and ends in Update, which
// derives the date and time fields from it. Add and Subtract only compute a packed result and
// leave storing it to the caller.
std::atomic<EpgClockFunction> g_clock{nullptr};

constexpr std::int64_t kSecondsPerDay = 86400;
constexpr int kMjdOfUnixEpoch = 40587;  // 1970-01-01

std::int64_t SystemSeconds() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec;
}

// Floor division for the days of a time before 1970.
std::int64_t FloorDiv(std::int64_t value, std::int64_t by) {
  std::int64_t quotient = value / by;
  if ((value % by != 0) && ((value < 0) != (by < 0))) --quotient;
  return quotient;
}

DWORD PackBcd(int mjd, int hours, int minutes) {
  return (static_cast<DWORD>(mjd & 0xFFFF) << 16) | (static_cast<DWORD>(CEPGMJD::Val2Digits(hours)) << 8) |
         CEPGMJD::Val2Digits(minutes);
}

}  // namespace

void SetEpgClock(EpgClockFunction clock) { g_clock.store(clock); }

std::int64_t EpgClockSeconds() {
  // Loaded once, so a SetEpgClock(nullptr) from another thread cannot slip between the test and
  // the call.
  const EpgClockFunction clock = g_clock.load();
  return clock ? clock() : SystemSeconds();
}

int CEPGMJD::DateToMJD(int day, int month, int year) {
  // Days by which the real month starts differ from 30 per month; March has -1 because January and
  // February total 59 days. Entry 0 only pads the index.
  static constexpr int kMonthCorrection[13] = {0, 0, 1, -1, 0, 0, 1, 1, 2, 3, 3, 4, 4};
  // Keeps the table index in range; month 0 counts as January.
  month = std::clamp(month, 1, 12);
  int n = static_cast<int>(std::trunc((year + 3 - 1860) * 365.25)) + 30 * month - 1125;
  n += kMonthCorrection[month];
  if (year % 4 == 0 && month > 2) ++n;
  int mjd = n + day + 408;
  // The four-year rule takes 1900 for a leap year, which it was not, so dates before March 1900
  // need one more day.
  if (year < 1900 || (year == 1900 && month < 3)) ++mjd;
  return mjd;
}

void CEPGMJD::MJDToDate(int mjd, int& day, int& month, int& year) {
  const double value = mjd;
  const int y = static_cast<int>(std::trunc((value - 15078.2) * (1.0 / 365.25)));
  const int m = static_cast<int>(std::trunc((value - 14956.1 - std::trunc(y * 365.25)) * (1.0 / 30.6001)));
  day = mjd - 14956 - static_cast<int>(std::trunc(y * 365.25)) - static_cast<int>(std::trunc(m * 30.6001));
  // The formula's year starts in March, so January and February come out as months 14 and 15 of
  // the year before: MJD 51544 gives y 99, m 14, hence 1 January 2000.
  const int k = (m == 14 || m == 15) ? 1 : 0;
  year = y + k + 1900;
  month = m - 1 - 12 * k;
}

DWORD CEPGMJD::ToMJD(int day, int month, int year, int hour, int minute, bool bcd) const {
  const int mjd = DateToMJD(day, month, year);
  const DWORD h = bcd ? Val2Digits(hour) : static_cast<BYTE>(hour);
  const DWORD m = bcd ? Val2Digits(minute) : static_cast<BYTE>(minute);
  return (static_cast<DWORD>(mjd & 0xFFFF) << 16) | (h << 8) | m;
}

DWORD CEPGMJD::Now(bool bcd, bool utc) const {
  const time_t seconds = static_cast<time_t>(EpgClockSeconds());
  tm parts{};
  if (utc) {
    gmtime_r(&seconds, &parts);
  } else {
    localtime_r(&seconds, &parts);
  }
  return ToMJD(parts.tm_mday, parts.tm_mon + 1, parts.tm_year + 1900, parts.tm_hour, parts.tm_min, bcd);
}

int CEPGMJD::GetYear(bool twoDigits) const { return twoDigits ? m_year - 2000 : m_year; }
int CEPGMJD::GetMonth() const { return m_month; }
int CEPGMJD::GetDay() const { return m_day; }
int CEPGMJD::GetHours() const { return m_hours; }
int CEPGMJD::GetMinutes() const { return m_minutes; }

DWORD CEPGMJD::SetMJD(DWORD value, bool toLocal) {
  if (toLocal) {
    // The zone's offset at this very instant, summer time included.
    const int mjd = static_cast<int>(value >> 16);
    const std::int64_t utc = (static_cast<std::int64_t>(mjd) - kMjdOfUnixEpoch) * kSecondsPerDay +
                             Digits2Val(static_cast<BYTE>(value >> 8)) * 3600 +
                             Digits2Val(static_cast<BYTE>(value)) * 60;
    const time_t instant = static_cast<time_t>(utc);
    tm parts{};
    localtime_r(&instant, &parts);
    m_daylight = parts.tm_isdst > 0 ? 1 : 0;
    const std::int64_t local = utc + parts.tm_gmtoff;
    // The offset may cross midnight either way: 23:30 UTC at +3600 seconds becomes 00:30 on the
    // next MJD.
    const std::int64_t days = FloorDiv(local, kSecondsPerDay);
    const std::int64_t secondOfDay = local - days * kSecondsPerDay;
    value = PackBcd(static_cast<int>(days + kMjdOfUnixEpoch), static_cast<int>(secondOfDay / 3600),
                    static_cast<int>(secondOfDay % 3600 / 60));
  }
  m_mjd = value;
  return Update();
}

DWORD CEPGMJD::Update() {
  m_minutes = Digits2Val(static_cast<BYTE>(m_mjd));
  m_hours = Digits2Val(static_cast<BYTE>(m_mjd >> 8));
  // Hour and minute are replaced together even if only one is out of range; the date stays.
  if (m_minutes >= 60 || m_hours > 23) {
    const DWORD now = Now(true, false);
    m_mjd = (m_mjd & 0xFFFF0000u) | (now & 0xFFFFu);
    m_minutes = Digits2Val(static_cast<BYTE>(m_mjd));
    m_hours = Digits2Val(static_cast<BYTE>(m_mjd >> 8));
  }
  MJDToDate(static_cast<int>(m_mjd >> 16), m_day, m_month, m_year);
  m_date = (static_cast<DWORD>(m_year) << 16) | (static_cast<DWORD>(m_month) << 8) | static_cast<DWORD>(m_day);
  return m_mjd;
}

DWORD CEPGMJD::Add(WORD span) const {
  const int spanMinutes = std::min(Digits2Val(static_cast<BYTE>(span)), 59);
  const int spanHours = std::min(Digits2Val(static_cast<BYTE>(span >> 8)), 23);
  int mjd = static_cast<int>(m_mjd >> 16);
  int minutes = Digits2Val(static_cast<BYTE>(m_mjd)) + spanMinutes;
  int hours = Digits2Val(static_cast<BYTE>(m_mjd >> 8)) + spanHours;
  // The span limits keep the sum below 120 minutes and 48 hours, so one carry each is enough:
  // 23:50 plus 0x0020 gives 00:10 a day later.
  if (minutes > 59) {
    minutes -= 60;
    ++hours;
  }
  if (hours > 23) {
    hours -= 24;
    ++mjd;
  }
  return PackBcd(mjd, hours, minutes);
}

DWORD CEPGMJD::Subtract(WORD span) const {
  const int spanMinutes = std::min(Digits2Val(static_cast<BYTE>(span)), 59);
  const int spanHours = std::min(Digits2Val(static_cast<BYTE>(span >> 8)), 23);
  int mjd = static_cast<int>(m_mjd >> 16);
  int minutes = Digits2Val(static_cast<BYTE>(m_mjd)) - spanMinutes;
  int hours = Digits2Val(static_cast<BYTE>(m_mjd >> 8)) - spanHours;
  // Minutes borrow before hours, since that borrow can itself push the hour below zero: 00:10 less
  // 0x0020 gives 23:50 a day earlier.
  if (minutes < 0) {
    minutes += 60;
    --hours;
  }
  if (hours < 0) {
    hours += 24;
    --mjd;
  }
  return PackBcd(mjd, hours, minutes);
}
