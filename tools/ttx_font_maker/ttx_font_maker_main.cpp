// ttx_font_maker FOLDER: writes the eight teletext fonts WST_Engl.fon ...
// WST_Ruma.fon (libs/teletext/pages/ttx_font.h) into FOLDER, from the kept
// glyph rows of the characters and the generated mosaics.
// ttx_font_maker --nav-arrows FILE: writes the source of the guide grid's
// navigation arrows (libs/teletext/windows/epg_nav_arrows.h).

#include <cstdio>
#include <string>
#include <vector>

#include "tools/ttx_font_maker/character_sets.h"
#include "tools/ttx_font_maker/font_builder.h"
#include "tools/ttx_font_maker/nav_arrows.h"

namespace {

bool WriteFile(const std::string& path, const void* data, std::size_t size) {
  FILE* file = std::fopen(path.c_str(), "wb");
  bool written = file && std::fwrite(data, 1, size, file) == size;
  if (file && std::fclose(file) != 0) written = false;
  if (!written) std::fprintf(stderr, "ttx_font_maker: cannot write %s\n", path.c_str());
  return written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--nav-arrows") {
    const std::string source = ttx_fonts::NavArrowSource();
    return WriteFile(argv[2], source.data(), source.size()) ? 0 : 1;
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: ttx_font_maker FOLDER | --nav-arrows FILE\n");
    return 2;
  }
  for (int set = 0; set < static_cast<int>(ttx_fonts::kNationalSets.size()); ++set) {
    const std::unique_ptr<STtxFont> font = ttx_fonts::BuildFont(set);
    if (!font) return 1;
    const std::string path = std::string(argv[1]) + "/" + font->name + ".fon";
    const std::vector<BYTE> bytes = font->ToBytes();
    if (!WriteFile(path, bytes.data(), bytes.size())) return 1;
  }
  return 0;
}
