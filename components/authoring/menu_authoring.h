#pragma once
// The menu step of a DVD write: the pages of the menu template rendered
// with the titles' (or chapters') scene pictures, each page made into an
// MPEG-2 still with silence and a subpicture of its buttons' outlines
// (`menu_vob`), the buttons' highlight information and commands, and the
// command chains the scene buttons start.

#include "components/authoring/disc_authoring_job.h"
#include "idl/dvd_author.h"

#include <string>
#include <vector>

// A button of a written menu page: its area in the disc's rows (inclusive
// corners, rows from even to odd as subpictures take them) and its
// neighbours as 1-based button numbers.
struct SMenuButtonArea {
  int left = 0, top = 0, right = 0, bottom = 0;
  int up = 0, down = 0, leftNeighbour = 0, rightNeighbour = 0;
};

// The buttons of page `page` of a template laid out for `scenes` scenes on
// a disc of `height` rows (480 or 576); empty when the template does not
// load.
std::vector<SMenuButtonArea> MenuPageButtons(const std::string& theme, int scenes, const std::string& title, int page,
                                             int height);

// The navigation buttons of page `page` (1-based button numbers, 0 where
// the page has none); all 0 when the template does not load.
struct SMenuPageNavigation {
  int previous = 0, next = 0, playAll = 0, menu = 0;
};
SMenuPageNavigation MenuPageNavigation(const std::string& theme, int scenes, const std::string& title, int page);

// Where the scene pictures of page `page` go on a disc of `height` rows:
// the shown scene slots in scene order, in the disc's pixels.
struct SMenuSlot {
  int left = 0, top = 0, width = 0, height = 0;
};
std::vector<SMenuSlot> MenuPageSceneSlots(const std::string& theme, int scenes, const std::string& title, int page,
                                          int height);

// The page (top-down BGRA rows of 720 x `height`) as an MPEG-2 still of the
// program's encoder, `pictures` pictures in one group, with silence,
// multiplexed for DVD-Video (a NAV pack at each group); false with the
// reason in `error`.
bool EncodeMenuStill(const std::vector<std::uint8_t>& bgra, int height, bool ntsc, const std::string& path,
                     std::string* error, int pictures = 15);

// The builder the job calls during its final write; `decoder` (held by the
// builder) gives the scene pictures from the parts.
CDiscAuthoringJob::MenuBuilder MakeMenuBuilder(IFrameDecoder* decoder);
