#pragma once
// One point in time of the programme guide as a packed guide time (MJD in
// bits 31-16, BCD hour in bits 15-8, BCD minute in bits 7-0), with its
// calendar date, the conversion from UTC to local time and time-of-day
// arithmetic.
//
// The clock is injectable: the guide reads the time through
// `EpgClockSeconds`, which tests replace. Local time is the zone of `TZ`
// (localtime_r), with the zone's offset at the instant converted, summer
// time included.

#include <cstdint>

#include "platform/win/types.h"
#include "libs/teletext/core/ttx_export.h"

// Seconds since 1970-01-01 00:00 UTC.
using EpgClockFunction = std::int64_t (*)();
// Replaces the clock (null: the system's real-time clock).
void SetEpgClock(EpgClockFunction clock);
std::int64_t EpgClockSeconds();

class TTX_EXPORT CEPGMJD {
 public:
  CEPGMJD() = default;
  explicit CEPGMJD(DWORD packed) { SetMJD(packed, false); }
  CEPGMJD(const CEPGMJD& other) = default;
  CEPGMJD& operator=(const CEPGMJD& other) = default;

  // The packed time of a calendar date and time of day; with `bcd` false
  // the hour and minute are stored binary. The object is not changed.
  virtual DWORD ToMJD(int day, int month, int year, int hour, int minute, bool bcd) const;
  // The clock's time (UTC with `utc`, else local) as `ToMJD` packs it.
  virtual DWORD Now(bool bcd, bool utc) const;
  // The year, less 2000 with `twoDigits`.
  virtual int GetYear(bool twoDigits) const;
  virtual int GetMonth() const;
  virtual int GetDay() const;
  virtual int GetHours() const;
  virtual int GetMinutes() const;
  virtual ~CEPGMJD() = default;
  // Stores `value` (converted from UTC to local time first with
  // `toLocal`) and refreshes the split fields; returns the stored value.
  virtual DWORD SetMJD(DWORD value, bool toLocal);
  // The time moved back by `span` (BCD hours in its high byte, BCD
  // minutes in its low byte); the object is not changed.
  virtual DWORD Subtract(WORD span) const;

  // The time moved forward by `span` (as Subtract takes it): minutes carry
  // into hours above 59, hours into the date above 23; a span's minutes
  // above 59 count as 59, its hours above 23 as 23.
  DWORD Add(WORD span) const;
  // Refreshes the split fields from the packed value; a time of day with
  // minutes of 60 or more or hours above 23 is replaced by the clock's
  // local time of day. Returns the packed value.
  DWORD Update();
  static int Digits2Val(BYTE digits) { return (digits & 0x0F) + 10 * (digits >> 4); }
  static BYTE Val2Digits(int value) { return static_cast<BYTE>(value + 6 * (value / 10)); }

  // The Modified Julian Date of a calendar date, by the rule that counts
  // every fourth year as a leap year with a correction for January and
  // February 1900: exact from 1 January 1900 to 28 February 2100.
  static int DateToMJD(int day, int month, int year);
  // The calendar date of an MJD (EN 300 468 Annex C), exact from 1 March
  // 1900 to 28 February 2100.
  static void MJDToDate(int mjd, int& day, int& month, int& year);

  bool Daylight() const { return m_daylight != 0; }
  DWORD Date() const { return m_date; }  // year << 16 | month << 8 | day

  operator DWORD() const { return m_mjd; }
  operator WORD() const { return static_cast<WORD>(m_mjd); }
  CEPGMJD& operator=(DWORD value) {
    SetMJD(value, false);
    return *this;
  }
  DWORD operator+(WORD span) const { return Add(span); }
  DWORD operator-(WORD span) const { return Subtract(span); }
  CEPGMJD& operator+=(WORD span) {
    m_mjd = Add(span);
    Update();
    return *this;
  }
  CEPGMJD& operator-=(WORD span) {
    m_mjd = Subtract(span);
    Update();
    return *this;
  }

 private:
  DWORD m_date = 0;
  BYTE m_daylight = 0;
  int m_minutes = 0;
  int m_hours = 0;
  int m_day = 0;
  int m_month = 0;
  int m_year = 0;
  DWORD m_mjd = 0;
};
