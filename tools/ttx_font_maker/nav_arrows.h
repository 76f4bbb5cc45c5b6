#pragma once
// The guide grid's navigation arrows (libs/teletext/windows/epg_nav_arrows.h):
// eight 16 x 16 pictures, drawn here and written as a C++ source that the
// teletext windows compile in.

#include <string>

namespace ttx_fonts {

// The source of EpgNavArrow (the pictures of ids 101-108).
std::string NavArrowSource();

}  // namespace ttx_fonts
