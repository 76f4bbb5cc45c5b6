/*
 * Keeps a date and time of day only when its fields pass one check, and takes the system's
 * language from its locale name. The constructor and GetCurrentTime both end in SetDateTime, which
 * checks all fields before it writes one. The language override goes to the locale that
 * GetSystemLanguage reads, so a full locale name is cut down there just as the system's own is.
 */
#include "platform/ui/controls/ole_date_time.h"

#include <cctype>
#include <cstdlib>
#include <ctime>

#include "platform/win/ui_language.h"

namespace {

// A century year is leap only when 400 divides it: 2000 is, 1900 is not.
bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

}  // namespace

COleDateTime::COleDateTime(int year, int month, int day, int hour, int minute, int second) {
  if (SetDateTime(year, month, day, hour, minute, second) != 0) m_status = invalid;
}

int COleDateTime::DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Keeps month - 1 inside the table; with 0 days, no day of such a month can pass a check.
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

bool COleDateTime::IsValidDateTime(int year, int month, int day, int hour, int minute, int second) {
  if (year < 100 || year > 9999 || month < 1 || month > 12) return false;
  if (day < 1 || day > DaysInMonth(year, month)) return false;
  return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
}

int COleDateTime::SetDateTime(int year, int month, int day, int hour, int minute, int second) {
  if (!IsValidDateTime(year, month, day, hour, minute, second)) {
    m_status = invalid;
    return 1;
  }
  m_year = year;
  m_month = month;
  m_day = day;
  m_hour = hour;
  m_minute = minute;
  m_second = second;
  m_status = valid;
  return 0;
}

COleDateTime COleDateTime::GetCurrentTime() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // A leap second (60) counts as the last second of its minute.
  return COleDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                      local.tm_sec > 59 ? 59 : local.tm_sec);
}

std::string GetSystemLanguage() {
  // "zh_CN.UTF-8" -> "zh"; "C" and "POSIX" are English.
  const std::string locale = GetSystemDefaultLocale();
  std::string language;
  // Stops at the first character that is not a letter, so "C.UTF-8" gives "c" and then "en".
  for (char c : locale) {
    if (!std::isalpha(static_cast<unsigned char>(c))) break;
    language += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  if (language.empty() || language == "c" || language == "posix") return "en";
  return language;
}

void SetSystemLanguageOverride(std::optional<std::string> language) {
  SetSystemDefaultLocaleOverride(std::move(language));
}
