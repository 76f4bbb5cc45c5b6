#pragma once
// The characters of the eight teletext fonts: the G0 Latin set at codes
// 0x20-0x7F and, for each national option 0-7, the characters of its
// national subset at the 13 national places (EN 300 706, Latin G0 set and
// its national option subsets, the sets of the first group for options 0-5,
// Turkish and Rumanian of the later groups for 6 and 7).

#include <array>
#include <cstdint>

namespace ttx_fonts {

constexpr int kNationalPlaces = 13;
constexpr std::array<int, kNationalPlaces> kPlaces = {0x23, 0x24, 0x40, 0x5B, 0x5C, 0x5D, 0x5E,
                                                      0x5F, 0x60, 0x7B, 0x7C, 0x7D, 0x7E};

// G0 at 0x20-0x7F as it stands without a national subset: ASCII, with the
// currency sign at 0x24, the broken bar at 0x7C and the block at 0x7F.
constexpr std::uint32_t G0(int code) {
  if (code == 0x24) return 0x00A4;
  if (code == 0x7C) return 0x00A6;
  if (code == 0x7F) return 0x25A0;
  return static_cast<std::uint32_t>(code);
}

struct SNationalSet {
  const char* fontName;
  std::array<std::uint32_t, kNationalPlaces> characters;
};

constexpr std::array<SNationalSet, 8> kNationalSets = {{
    // English: pound, dollar, at, arrows left, half, right, up, hash, dash,
    // quarter, double bar, three quarters, division.
    {"WST_Engl", {0x00A3, 0x0024, 0x0040, 0x2190, 0x00BD, 0x2192, 0x2191, 0x0023, 0x2014, 0x00BC, 0x2016, 0x00BE,
                  0x00F7}},
    {"WST_Germ", {0x0023, 0x0024, 0x00A7, 0x00C4, 0x00D6, 0x00DC, 0x005E, 0x005F, 0x00B0, 0x00E4, 0x00F6, 0x00FC,
                  0x00DF}},
    // Swedish, Finnish, Hungarian.
    {"WST_Swed", {0x0023, 0x00A4, 0x00C9, 0x00C4, 0x00D6, 0x00C5, 0x00DC, 0x005F, 0x00E9, 0x00E4, 0x00F6, 0x00E5,
                  0x00FC}},
    {"WST_Ital", {0x00A3, 0x0024, 0x00E9, 0x00B0, 0x00E7, 0x2192, 0x2191, 0x0023, 0x00F9, 0x00E0, 0x00F2, 0x00E8,
                  0x00EC}},
    {"WST_Fren", {0x00E9, 0x00EF, 0x00E0, 0x00EB, 0x00EA, 0x00F9, 0x00EE, 0x0023, 0x00E8, 0x00E2, 0x00F4, 0x00FB,
                  0x00E7}},
    // Portuguese, Spanish.
    {"WST_Span", {0x00E7, 0x0024, 0x00A1, 0x00E1, 0x00E9, 0x00ED, 0x00F3, 0x00FA, 0x00BF, 0x00FC, 0x00F1, 0x00E8,
                  0x00E0}},
    // Turkish: the lira sign first.
    {"WST_Turk", {0x20BA, 0x011F, 0x0130, 0x015E, 0x00D6, 0x00C7, 0x00DC, 0x011E, 0x0131, 0x015F, 0x00F6, 0x00E7,
                  0x00FC}},
    // Rumanian: A and a with breve at 0x5D and 0x7D.
    {"WST_Ruma", {0x0023, 0x00A4, 0x0162, 0x00C2, 0x015E, 0x0102, 0x00CD, 0x0131, 0x0163, 0x00E2, 0x015F, 0x0103,
                  0x00EE}},
}};

// The character at a code 0x20-0x7F of the font of national option `set`.
constexpr std::uint32_t CharacterOf(int set, int code) {
  for (int i = 0; i < kNationalPlaces; ++i) {
    if (kPlaces[static_cast<std::size_t>(i)] == code) {
      return kNationalSets[static_cast<std::size_t>(set)].characters[static_cast<std::size_t>(i)];
    }
  }
  return G0(code);
}

}  // namespace ttx_fonts
