#include "tools/ttx_font_maker/glyph_rows.h"

namespace ttx_fonts {

std::array<std::uint16_t, 12> MosaicRows(int code, bool separated) {
  // Pixels of the left and right cell of a row of cells.
  const std::uint16_t left = separated ? 0x1C0 : 0x3E0;
  const std::uint16_t right = separated ? 0x00E : 0x01F;
  // The bits of the left and right cell of the top, middle and bottom row.
  constexpr int kBits[3][2] = {{0x01, 0x02}, {0x04, 0x08}, {0x10, 0x40}};
  std::array<std::uint16_t, 12> rows{};
  for (int band = 0; band < 3; ++band) {
    std::uint16_t pixels = 0;
    if (code & kBits[band][0]) pixels |= left;
    if (code & kBits[band][1]) pixels |= right;
    for (int y = 0; y < (separated ? 3 : 4); ++y) rows[static_cast<std::size_t>(band * 4 + y)] = pixels;
  }
  return rows;
}

}  // namespace ttx_fonts
