#pragma once
// The language of the user interface as a language id (primary language in
// the low 10 bits, sub-language above), taken from the locale of messages:
// the first non-empty of LC_ALL, LC_MESSAGES and LANG. "C" and "POSIX" are
// English (United States); a language not in the table gives 0 (neutral).

#include <string_view>

#include "platform/win/types.h"

using LANGID = WORD;

constexpr LANGID PRIMARYLANGID(LANGID id) {
  return static_cast<LANGID>(id & 0x3FF);
}
constexpr WORD LANG_ENGLISH = 0x09;

LANGID GetSystemDefaultUILanguage();
// The language id of a locale name such as "zh_TW.UTF-8" or "en_GB".
LANGID LanguageIdFromLocale(std::string_view locale);
