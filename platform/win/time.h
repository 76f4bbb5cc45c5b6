#pragma once
// System times: SYSTEMTIME (calendar fields) and FILETIME (100 ns intervals
// since 1601-01-01 00:00 UTC), the conversions between them, to and from
// local time, and to and from std::chrono and time_t.
//
// Local time conversions use the time zone's offset at the instant being
// converted (summer time included), so a stored time reads back as the wall
// clock showed it then, whatever the season of the conversion.

#include <chrono>
#include <ctime>

#include "platform/win/types.h"

struct SYSTEMTIME {
  WORD wYear = 0;
  WORD wMonth = 0;      // 1..12
  WORD wDayOfWeek = 0;  // 0 Sunday .. 6 Saturday; ignored on input
  WORD wDay = 0;        // 1..31
  WORD wHour = 0;
  WORD wMinute = 0;
  WORD wSecond = 0;
  WORD wMilliseconds = 0;
  friend bool operator==(const SYSTEMTIME&, const SYSTEMTIME&) = default;
};

struct FILETIME {
  DWORD dwLowDateTime = 0;
  DWORD dwHighDateTime = 0;
  friend bool operator==(const FILETIME&, const FILETIME&) = default;
};

using LPSYSTEMTIME = SYSTEMTIME*;
using LPFILETIME = FILETIME*;

// FILETIME of 1970-01-01 00:00 UTC.
constexpr ULONGLONG kFileTimeUnixEpoch = 116444736000000000ull;
constexpr ULONGLONG kFileTimeTicksPerSecond = 10000000ull;

void GetSystemTime(SYSTEMTIME* time);
void GetLocalTime(SYSTEMTIME* time);
void GetSystemTimeAsFileTime(FILETIME* time);

// FALSE for fields out of range: year 1601..30827, month 1..12, day within
// the month, hour < 24, minute < 60, second < 60, milliseconds < 1000.
BOOL SystemTimeToFileTime(const SYSTEMTIME* system_time, FILETIME* file_time);
// FALSE for values of 2^63 and above.
BOOL FileTimeToSystemTime(const FILETIME* file_time, SYSTEMTIME* system_time);
BOOL FileTimeToLocalFileTime(const FILETIME* utc, FILETIME* local);
BOOL LocalFileTimeToFileTime(const FILETIME* local, FILETIME* utc);

// -1, 0 or 1.
LONG CompareFileTime(const FILETIME* a, const FILETIME* b);

// ---- helpers --------------------------------------------------------------------
using FileTimeTicks = std::chrono::duration<LONGLONG, std::ratio<1, 10000000>>;
using FileTimePoint = std::chrono::sys_time<FileTimeTicks>;

constexpr ULONGLONG FileTimeToUInt64(const FILETIME& t) {
  return (static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}
constexpr FILETIME FileTimeFromUInt64(ULONGLONG v) {
  return FILETIME{static_cast<DWORD>(v & 0xFFFFFFFFu), static_cast<DWORD>(v >> 32)};
}

// The instant of a FILETIME in 100 ns steps (every FILETIME fits; cast to
// std::chrono::system_clock::time_point only within its range).
FileTimePoint TimePointFromFileTime(const FILETIME& t);
// Instants before 1601 give 0.
FILETIME FileTimeFromTimePoint(std::chrono::system_clock::time_point t);
FILETIME FileTimeFromTimePoint(FileTimePoint t);

// Whole seconds since 1970 (rounded down); time_t values before 1601 give 0.
std::time_t TimeTFromFileTime(const FILETIME& t);
FILETIME FileTimeFromTimeT(std::time_t t);
