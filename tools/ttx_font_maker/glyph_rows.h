#pragma once
// The character glyphs of the teletext fonts (glyph_rows.cpp) and the
// mosaic glyphs, made from their six cells.

#include <array>
#include <cstdint>
#include <vector>

namespace ttx_fonts {

struct SGlyphRows {
  std::uint32_t character;
  std::array<std::uint16_t, 12> rows;  // row 0 first, bit 9 the leftmost pixel
};

// Every character of the eight sets, ascending.
const std::vector<SGlyphRows>& CharacterGlyphs();

// The mosaic of a code 0x20-0x3F or 0x60-0x7F: the 2 x 3 cells of its bits
// 0, 1 (top), 2, 3 (middle), 4 and 6 (bottom), left before right, each 5
// pixels wide and 4 high; separated mosaics leave a gap of one pixel on
// each side of every cell and one below it.
std::array<std::uint16_t, 12> MosaicRows(int code, bool separated);

}  // namespace ttx_fonts
