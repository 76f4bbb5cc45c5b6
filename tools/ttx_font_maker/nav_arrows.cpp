// The navigation arrows: a raised button face with a black triangle
// pointing earlier (left), later (right), rows up or rows down; the
// pressed picture has the edges swapped and the triangle one pixel down
// and right. Picture rows use '.' face, '#' arrow, 'l' light edge and
// 'd' dark edge.

#include "tools/ttx_font_maker/nav_arrows.h"

#include <array>

namespace ttx_fonts {
namespace {

constexpr int kSize = 16;
using Picture = std::array<std::string, kSize>;

enum class EDirection { kLeft, kRight, kUp, kDown };

Picture Draw(EDirection direction, bool pressed) {
  Picture picture;
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      char c = '.';
      const bool topLeft = x == 0 || y == 0;
      const bool bottomRight = x == kSize - 1 || y == kSize - 1;
      if (topLeft) c = pressed ? 'd' : 'l';
      if (bottomRight && !topLeft) c = pressed ? 'l' : 'd';
      picture[static_cast<std::size_t>(y)] += c;
    }
  }
  const int shift = pressed ? 1 : 0;
  for (int i = 0; i < 5; ++i) {
    for (int j = 7 - i; j <= 8 + i; ++j) {
      int x = 0;
      int y = 0;
      switch (direction) {
        case EDirection::kLeft: x = 5 + i; y = j; break;
        case EDirection::kRight: x = 10 - i; y = j; break;
        case EDirection::kUp: x = j; y = 5 + i; break;
        case EDirection::kDown: x = j; y = 10 - i; break;
      }
      picture[static_cast<std::size_t>(y + shift)][static_cast<std::size_t>(x + shift)] = '#';
    }
  }
  return picture;
}

}  // namespace

std::string NavArrowSource() {
  std::string out =
      "// Written by tools/ttx_font_maker: the guide grid's navigation arrows.\n"
      "#include \"libs/teletext/windows/epg_nav_arrows.h\"\n\n"
      "namespace {\n"
      "const char* const kArrows[8][16] = {\n";
  const EDirection directions[4] = {EDirection::kLeft, EDirection::kRight, EDirection::kUp, EDirection::kDown};
  for (EDirection direction : directions) {
    for (bool pressed : {false, true}) {
      out += "    {\n";
      for (const std::string& row : Draw(direction, pressed)) out += "        \"" + row + "\",\n";
      out += "    },\n";
    }
  }
  out +=
      "};\n"
      "}  // namespace\n\n"
      "const char* const* EpgNavArrow(int id) {\n"
      "  if (id < kEpgNavArrowFirst || id > kEpgNavArrowLast) return nullptr;\n"
      "  return kArrows[id - kEpgNavArrowFirst];\n"
      "}\n";
  return out;
}

}  // namespace ttx_fonts
