#pragma once
// The system's default LCID as the HighMAT menu language of a burn: the
// system default language (platform/win/ui_language.h) when it is one of
// the program's languages, else English (United States), 1033. Tests
// replace the source.

#include <cstdint>
#include <functional>

std::uint32_t SystemDefaultLcid();
// The language id the table is asked about; null returns to the system's.
void SetSystemLanguageSource(std::function<std::uint32_t()> source);
// The LCID of a language id by the table (1033 when it is not listed).
std::uint32_t LcidOfLanguage(std::uint32_t languageId);
