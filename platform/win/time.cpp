/*
 * Converts between FILETIME, calendar fields, time_t and chrono time points by plain integer
 * arithmetic, leaving only the zone rules to the C library. Two tick scales meet here: unsigned
 * since 1601 in a FILETIME, and signed since 1970 in the helpers behind the time_t, chrono and
 * local-time functions. Above 2^63 - 1, the functions that return BOOL refuse a FILETIME, whereas
 * the time_t and chrono ones clamp it.
 */
#include "platform/win/time.h"

#include <limits>

namespace {

using std::chrono::duration_cast;

constexpr LONGLONG kTicksPerMillisecond = 10000;
constexpr LONGLONG kTicksPerDay = 864000000000;
constexpr ULONGLONG kMaxFileTime = 0x7FFFFFFFFFFFFFFFull;  // the largest FILETIME taken as valid

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
constexpr LONGLONG DaysFromCivil(LONGLONG y, unsigned m, unsigned d) {
  // Years are counted from March, which puts the leap day last; January and February belong to the
  // year before.
  y -= m <= 2;
  const LONGLONG era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  // (153 * n + 2) / 5 is the number of days before the n-th month after March: 31 for April, where
  // n is 1.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 400 years have 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01. For
  // 1970-01-01, era is 4 and doe is 135080, and 584388 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<LONGLONG>(doe) - 719468;
}

struct CivilDate {
  LONGLONG year;
  unsigned month;
  unsigned day;
};

constexpr CivilDate CivilFromDays(LONGLONG z) {
  z += 719468;
  const LONGLONG era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  // The corrections take out the leap days before dividing. For doe 1460, the leap day ending the
  // fourth year, (1460 - 1) / 365 gives 3, where 1460 / 365 would already give 4.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  // January and February go back to the calendar year that DaysFromCivil took them out of.
  return {static_cast<LONGLONG>(yoe) + era * 400 + (m <= 2), m, d};
}

constexpr LONGLONG kDays1601 = DaysFromCivil(1601, 1, 1);  // negative: days before 1970
// Ties the calendar arithmetic to the epoch constant at compile time: 134774 days of ticks.
static_assert(static_cast<ULONGLONG>(-kDays1601) * kTicksPerDay == kFileTimeUnixEpoch);

bool IsLeapYear(unsigned y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned DaysInMonth(unsigned y, unsigned m) {
  static const unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // m must be 1 to 12, as it indexes the table; SystemTimeToFileTime checks the month before it
  // calls this.
  return m == 2 && IsLeapYear(y) ? 29 : kDays[m - 1];
}

// Splits a FILETIME (below 2^63) into calendar fields.
SYSTEMTIME SplitFileTime(ULONGLONG v) {
  auto ticks = static_cast<LONGLONG>(v);
  LONGLONG days = ticks / kTicksPerDay;
  LONGLONG rest = ticks % kTicksPerDay;
  CivilDate date = CivilFromDays(days + kDays1601);
  SYSTEMTIME st;
  st.wYear = static_cast<WORD>(date.year);
  st.wMonth = static_cast<WORD>(date.month);
  st.wDay = static_cast<WORD>(date.day);
  st.wDayOfWeek = static_cast<WORD>((days + 1) % 7);  // 1601-01-01 was a Monday
  // Ticks below a whole millisecond are dropped here, as SYSTEMTIME has no field for them.
  LONGLONG ms = rest / kTicksPerMillisecond;
  st.wMilliseconds = static_cast<WORD>(ms % 1000);
  LONGLONG seconds = ms / 1000;
  st.wSecond = static_cast<WORD>(seconds % 60);
  st.wMinute = static_cast<WORD>(seconds / 60 % 60);
  st.wHour = static_cast<WORD>(seconds / 3600);
  return st;
}

// Signed 100 ns ticks since 1970 <-> FILETIME, clamped to 0 .. 2^63 - 1.
FILETIME FileTimeFromUnixTicks(LONGLONG ticks) {
  constexpr auto kEpoch = static_cast<LONGLONG>(kFileTimeUnixEpoch);
  // Both limits are tested before the addition, so ticks + kEpoch cannot overflow.
  if (ticks < -kEpoch) return FILETIME{};
  if (ticks > static_cast<LONGLONG>(kMaxFileTime) - kEpoch) return FileTimeFromUInt64(kMaxFileTime);
  return FileTimeFromUInt64(static_cast<ULONGLONG>(ticks + kEpoch));
}

LONGLONG UnixTicksFromFileTime(const FILETIME& t) {
  ULONGLONG v = FileTimeToUInt64(t);
  if (v > kMaxFileTime) v = kMaxFileTime;
  return static_cast<LONGLONG>(v) - static_cast<LONGLONG>(kFileTimeUnixEpoch);
}

// Floor division of 100 ns ticks into seconds and the rest.
void SplitSeconds(LONGLONG ticks, LONGLONG& seconds, LONGLONG& rest) {
  constexpr auto kPerSecond = static_cast<LONGLONG>(kFileTimeTicksPerSecond);
  seconds = ticks / kPerSecond;
  rest = ticks % kPerSecond;
  // Division in C++ rounds toward zero, so a negative remainder is moved up: -1 tick becomes
  // second -1 with a rest of 9999999.
  if (rest < 0) {
    rest += kPerSecond;
    --seconds;
  }
}

}  // namespace

BOOL SystemTimeToFileTime(const SYSTEMTIME* st, FILETIME* ft) {
  if (!st || !ft) return FALSE;
  // 30827 is the last year that fits completely below 2^63 ticks. wDayOfWeek is not checked, and
  // *ft is written only once every field has passed.
  if (st->wYear < 1601 || st->wYear > 30827 || st->wMonth < 1 || st->wMonth > 12 || st->wDay < 1 ||
      st->wDay > DaysInMonth(st->wYear, st->wMonth) || st->wHour > 23 || st->wMinute > 59 || st->wSecond > 59 ||
      st->wMilliseconds > 999) {
    return FALSE;
  }
  LONGLONG days = DaysFromCivil(st->wYear, st->wMonth, st->wDay) - kDays1601;
  LONGLONG ms = ((static_cast<LONGLONG>(st->wHour) * 60 + st->wMinute) * 60 + st->wSecond) * 1000 + st->wMilliseconds;
  *ft = FileTimeFromUInt64(static_cast<ULONGLONG>(days * kTicksPerDay + ms * kTicksPerMillisecond));
  return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME* ft, SYSTEMTIME* st) {
  if (!ft || !st) return FALSE;
  ULONGLONG v = FileTimeToUInt64(*ft);
  if (v > kMaxFileTime) return FALSE;
  *st = SplitFileTime(v);
  return TRUE;
}

BOOL FileTimeToLocalFileTime(const FILETIME* utc, FILETIME* local) {
  if (!utc || !local) return FALSE;
  ULONGLONG v = FileTimeToUInt64(*utc);
  if (v > kMaxFileTime) return FALSE;
  LONGLONG seconds = 0;
  LONGLONG rest = 0;
  SplitSeconds(UnixTicksFromFileTime(*utc), seconds, rest);
  std::time_t when = static_cast<std::time_t>(seconds);
  std::tm tm{};
  if (!localtime_r(&when, &tm)) return FALSE;
  // tm_gmtoff is the offset in seconds east of UTC at that instant, summer time included. Adding
  // it to the tick count keeps the fraction of a second; near tick 0, a zone west of UTC can push
  // the sum below zero, which is refused.
  LONGLONG shifted = static_cast<LONGLONG>(v) + static_cast<LONGLONG>(tm.tm_gmtoff) * 10000000;
  if (shifted < 0 || static_cast<ULONGLONG>(shifted) > kMaxFileTime) return FALSE;
  *local = FileTimeFromUInt64(static_cast<ULONGLONG>(shifted));
  return TRUE;
}

BOOL LocalFileTimeToFileTime(const FILETIME* local, FILETIME* utc) {
  if (!local || !utc) return FALSE;
  ULONGLONG v = FileTimeToUInt64(*local);
  if (v > kMaxFileTime) return FALSE;
  SYSTEMTIME st = SplitFileTime(v);
  std::tm tm{};
  tm.tm_year = st.wYear - 1900;
  tm.tm_mon = st.wMonth - 1;
  tm.tm_mday = st.wDay;
  tm.tm_hour = st.wHour;
  tm.tm_min = st.wMinute;
  tm.tm_sec = st.wSecond;
  tm.tm_isdst = -1;  // let the zone's rules decide whether summer time applies
  // A marker for failure: mktime returns -1 both on error and for the last second before 1970, but
  // it sets tm_wday to 0..6 when it succeeds.
  tm.tm_wday = -1;
  std::time_t when = std::mktime(&tm);
  if (tm.tm_wday == -1) return FALSE;  // not representable
  // Taken from v and not from the split fields, which stop at milliseconds, so that all 100 ns
  // ticks survive.
  LONGLONG sub_second = static_cast<LONGLONG>(v % kFileTimeTicksPerSecond);
  LONGLONG ticks = static_cast<LONGLONG>(when) * static_cast<LONGLONG>(kFileTimeTicksPerSecond) + sub_second;
  // Refused here, because FileTimeFromUnixTicks would quietly clamp it to 0.
  if (ticks < -static_cast<LONGLONG>(kFileTimeUnixEpoch)) return FALSE;
  *utc = FileTimeFromUnixTicks(ticks);
  return TRUE;
}

LONG CompareFileTime(const FILETIME* a, const FILETIME* b) {
  // Both pointers are read unchecked and must not be null. The comparison is unsigned, so values
  // from 2^63 up sort last.
  ULONGLONG va = FileTimeToUInt64(*a);
  ULONGLONG vb = FileTimeToUInt64(*b);
  return va < vb ? -1 : (va > vb ? 1 : 0);
}

void GetSystemTimeAsFileTime(FILETIME* time) { *time = FileTimeFromTimePoint(std::chrono::system_clock::now()); }

void GetSystemTime(SYSTEMTIME* time) {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  *time = SplitFileTime(FileTimeToUInt64(now));
}

void GetLocalTime(SYSTEMTIME* time) {
  FILETIME now;
  FILETIME local;
  GetSystemTimeAsFileTime(&now);
  // If the zone conversion fails, the caller gets UTC, so the output is filled either way.
  if (!FileTimeToLocalFileTime(&now, &local)) local = now;
  *time = SplitFileTime(FileTimeToUInt64(local));
}

FileTimePoint TimePointFromFileTime(const FILETIME& t) {
  return FileTimePoint(FileTimeTicks(UnixTicksFromFileTime(t)));
}

FILETIME FileTimeFromTimePoint(FileTimePoint t) { return FileTimeFromUnixTicks(t.time_since_epoch().count()); }

FILETIME FileTimeFromTimePoint(std::chrono::system_clock::time_point t) {
  // Rounding down instead of toward zero keeps the direction the same before 1970: -1 ns becomes
  // tick -1, not 0.
  return FileTimeFromTimePoint(std::chrono::floor<FileTimeTicks>(t));
}

std::time_t TimeTFromFileTime(const FILETIME& t) {
  LONGLONG seconds = 0;
  LONGLONG rest = 0;
  SplitSeconds(UnixTicksFromFileTime(t), seconds, rest);
  return static_cast<std::time_t>(seconds);
}

FILETIME FileTimeFromTimeT(std::time_t t) {
  constexpr auto kPerSecond = static_cast<LONGLONG>(kFileTimeTicksPerSecond);
  // Up to 922337203685 seconds, the product below fits in 64 bits; anything beyond goes straight
  // to the nearest end of the range.
  constexpr LONGLONG kLimit = std::numeric_limits<LONGLONG>::max() / kPerSecond;
  LONGLONG seconds = static_cast<LONGLONG>(t);
  if (seconds > kLimit) return FileTimeFromUInt64(kMaxFileTime);
  if (seconds < -kLimit) return FILETIME{};
  return FileTimeFromUnixTicks(seconds * kPerSecond);
}
