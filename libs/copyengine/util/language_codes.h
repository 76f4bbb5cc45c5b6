#pragma once
// DVD language codes (two ISO 639 letters, first letter in the high byte)
// to Windows language identifiers, used to name audio and subpicture
// streams.

#include <cstdint>

// The identifier of the first table row with that language; false and 0
// when no row holds it.
bool LanguageCodeToLangId(std::uint16_t languageCode, std::uint32_t* langId);
