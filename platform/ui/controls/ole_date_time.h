#pragma once
// COleDateTime: a calendar date and time of day with a status. Setting the
// fields checks them: an impossible date (31 February, month 13, hour 24)
// makes the value invalid and keeps the fields it had before.
//
// The system's language (GetSystemLanguage): the language part of the
// locale of dates (GetSystemDefaultLocale of platform/win/ui_language.h:
// LC_ALL, else LC_TIME, else LANG), "en" when none is set;
// SetSystemLanguageOverride replaces that locale (tests).
//
// Plain C++; any thread.

#include <optional>
#include <string>

class COleDateTime {
 public:
  enum DateTimeStatus { valid = 0, invalid = 1 };

  // 30 December 1899, midnight: valid.
  COleDateTime() = default;
  COleDateTime(int year, int month, int day, int hour, int minute, int second);

  // The local time now (seconds included).
  static COleDateTime GetCurrentTime();
  // Whether the fields name a real date and time (years 100..9999).
  static bool IsValidDateTime(int year, int month, int day, int hour, int minute, int second);
  static int DaysInMonth(int year, int month);

  // 0 and valid when the fields are possible; else 1 and invalid (the
  // fields stay as they were).
  int SetDateTime(int year, int month, int day, int hour, int minute, int second);

  DateTimeStatus GetStatus() const { return m_status; }
  void SetStatus(DateTimeStatus status) { m_status = status; }
  int GetYear() const { return m_year; }
  int GetMonth() const { return m_month; }
  int GetDay() const { return m_day; }
  int GetHour() const { return m_hour; }
  int GetMinute() const { return m_minute; }
  int GetSecond() const { return m_second; }

  bool operator==(const COleDateTime&) const = default;

 private:
  int m_year = 1899;
  int m_month = 12;
  int m_day = 30;
  int m_hour = 0;
  int m_minute = 0;
  int m_second = 0;
  DateTimeStatus m_status = valid;
};

// The language of the locale of dates ("zh", "en", ...), lower case.
std::string GetSystemLanguage();
// Replaces the language GetSystemLanguage reports (nullopt: the locale's).
void SetSystemLanguageOverride(std::optional<std::string> language);
