#pragma once
// Language ids (primary language in the low 10 bits, sub-language above) of
// the user interface and of the system's formats. "C" and "POSIX" are
// English (United States); a language not in the table gives 0 (neutral).
//
// - The user interface language comes from the locale of messages: the
//   first non-empty of LC_ALL, LC_MESSAGES and LANG.
// - The system's default language, which decides how dates and times are
//   written (year first for Chinese), comes from the locale of dates: the
//   first non-empty of LC_ALL, LC_TIME and LANG, as the C library picks the
//   locale of LC_TIME. Every date text and date entry of the program asks
//   here, so that what one shows the other reads.

#include <optional>
#include <string>
#include <string_view>

#include "platform/win/types.h"

using LANGID = WORD;

constexpr LANGID PRIMARYLANGID(LANGID id) {
  return static_cast<LANGID>(id & 0x3FF);
}
constexpr WORD LANG_CHINESE = 0x04;
constexpr WORD LANG_ENGLISH = 0x09;

LANGID GetSystemDefaultUILanguage();
// The language id of a locale name such as "zh_TW.UTF-8" or "en_GB".
LANGID LanguageIdFromLocale(std::string_view locale);

// The locale name of dates ("zh_CN.UTF-8"), "C" when none is set.
std::string GetSystemDefaultLocale();
LANGID GetSystemDefaultLangID();
// Whether the system's default language is Chinese (the low byte of its
// id is 4): dates are written year first.
bool IsChineseSystemDefaultLanguage();
// Replaces the locale of dates for the whole process (tests); nullopt
// returns to the environment.
void SetSystemDefaultLocaleOverride(std::optional<std::string> locale);
