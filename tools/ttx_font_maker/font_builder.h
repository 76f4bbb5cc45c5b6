#pragma once
// The teletext fonts made from the kept glyph rows and the generated
// mosaics: the maker writes them beside the program; the page fuzz target
// makes them for itself.

#include <memory>

#include "libs/teletext/pages/ttx_font.h"

namespace ttx_fonts {

// The font of national option `set` (0-7); null for another set or a
// character without glyph rows.
std::unique_ptr<STtxFont> BuildFont(int set);

}  // namespace ttx_fonts
