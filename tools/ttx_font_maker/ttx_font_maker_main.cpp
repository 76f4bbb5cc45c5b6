// ttx_font_maker FOLDER: writes the eight teletext fonts WST_Engl.fon ...
// WST_Ruma.fon (libs/teletext/pages/ttx_font.h) into FOLDER, from the kept
// glyph rows of the characters and the generated mosaics.

#include <cstdio>
#include <string>
#include <vector>

#include "tools/ttx_font_maker/character_sets.h"
#include "tools/ttx_font_maker/font_builder.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: ttx_font_maker FOLDER\n");
    return 2;
  }
  for (int set = 0; set < static_cast<int>(ttx_fonts::kNationalSets.size()); ++set) {
    const std::unique_ptr<STtxFont> font = ttx_fonts::BuildFont(set);
    if (!font) return 1;
    const std::string path = std::string(argv[1]) + "/" + font->name + ".fon";
    const std::vector<BYTE> bytes = font->ToBytes();
    FILE* file = std::fopen(path.c_str(), "wb");
    bool written = file && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (file && std::fclose(file) != 0) written = false;
    if (!written) {
      std::fprintf(stderr, "ttx_font_maker: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
