// ttx_font_maker FOLDER: writes the eight teletext fonts WST_Engl.fon ...
// WST_Ruma.fon (libs/teletext/pages/ttx_font.h) into FOLDER, from the kept
// glyph rows of the characters and the generated mosaics.

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "libs/teletext/pages/ttx_font.h"
#include "tools/ttx_font_maker/character_sets.h"
#include "tools/ttx_font_maker/glyph_rows.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: ttx_font_maker FOLDER\n");
    return 2;
  }
  std::map<std::uint32_t, std::array<std::uint16_t, 12>> glyphs;
  for (const ttx_fonts::SGlyphRows& glyph : ttx_fonts::CharacterGlyphs()) glyphs[glyph.character] = glyph.rows;

  for (int set = 0; set < static_cast<int>(ttx_fonts::kNationalSets.size()); ++set) {
    STtxFont font;
    font.name = ttx_fonts::kNationalSets[static_cast<std::size_t>(set)].fontName;
    for (int code = 0x20; code <= 0x7F; ++code) {
      const std::uint32_t character = ttx_fonts::CharacterOf(set, code);
      const auto found = glyphs.find(character);
      if (found == glyphs.end()) {
        std::fprintf(stderr, "ttx_font_maker: no glyph for U+%04X\n", character);
        return 1;
      }
      font.glyphs[static_cast<std::size_t>(code)] = {character, found->second};
    }
    // Mosaics: contiguous at code + 0x60, separated at code | 0x80.
    for (int code = 0x20; code <= 0x7F; ++code) {
      if (code >= 0x40 && code < 0x60) continue;
      font.glyphs[static_cast<std::size_t>(code + 0x60)] = {0xEE00u | static_cast<std::uint32_t>(code),
                                                            ttx_fonts::MosaicRows(code, false)};
      font.glyphs[static_cast<std::size_t>(code | 0x80)] = {0xEE00u + static_cast<std::uint32_t>(code - 0x20),
                                                            ttx_fonts::MosaicRows(code, true)};
    }
    const std::string path = std::string(argv[1]) + "/" + font.name + ".fon";
    const std::vector<BYTE> bytes = font.ToBytes();
    FILE* file = std::fopen(path.c_str(), "wb");
    const bool written = file && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (file && std::fclose(file) != 0) {
      std::fprintf(stderr, "ttx_font_maker: cannot write %s\n", path.c_str());
      return 1;
    }
    if (!written) {
      std::fprintf(stderr, "ttx_font_maker: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
