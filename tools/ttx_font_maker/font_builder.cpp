/*
 * Assembles one teletext font by looking up a glyph for each code of the chosen national set and
 * then filling the upper codes with computed mosaics. A single missing glyph discards the whole
 * font.
 */
#include "tools/ttx_font_maker/font_builder.h"

#include <cstdio>
#include <map>

#include "tools/ttx_font_maker/character_sets.h"
#include "tools/ttx_font_maker/glyph_rows.h"

namespace ttx_fonts {

std::unique_ptr<STtxFont> BuildFont(int set) {
  if (set < 0 || set >= static_cast<int>(kNationalSets.size())) return nullptr;
  // Built once, on the first call with a valid set, and shared by later calls.
  static const std::map<std::uint32_t, std::array<std::uint16_t, 12>> glyphs = [] {
    std::map<std::uint32_t, std::array<std::uint16_t, 12>> byCharacter;
    for (const SGlyphRows& glyph : CharacterGlyphs()) byCharacter[glyph.character] = glyph.rows;
    return byCharacter;
  }();
  auto font = std::make_unique<STtxFont>();
  font->name = kNationalSets[static_cast<std::size_t>(set)].fontName;
  for (int code = 0x20; code <= 0x7F; ++code) {
    const std::uint32_t character = CharacterOf(set, code);
    const auto found = glyphs.find(character);
    if (found == glyphs.end()) {
      std::fprintf(stderr, "ttx fonts: no glyph for U+%04X\n", character);
      return nullptr;
    }
    font->glyphs[static_cast<std::size_t>(code)] = {character, found->second};
  }
  // Mosaics: contiguous at code + 0x60, separated at code | 0x80.
  for (int code = 0x20; code <= 0x7F; ++code) {
    // Codes 0x40-0x5F have no mosaics, and their targets would collide: 0x40 + 0x60 is 0xA0, the
    // separated place of 0x20. The remaining codes fill 0x80-0xFF without overlap.
    if (code >= 0x40 && code < 0x60) continue;
    font->glyphs[static_cast<std::size_t>(code + 0x60)] = {0xEE00u | static_cast<std::uint32_t>(code),
                                                           MosaicRows(code, false)};
    font->glyphs[static_cast<std::size_t>(code | 0x80)] = {0xEE00u + static_cast<std::uint32_t>(code - 0x20),
                                                           MosaicRows(code, true)};
  }
  return font;
}

}  // namespace ttx_fonts
