#pragma once
// The colour plate's rectangle as its position preview shows and changes
// it: hidden while the plate's position may not be changed, and a dragged
// rectangle written back as size and position.

#include "libs/overlay/effects/color_plate.h"
#include "libs/overlay/pages/preview_track_geometry.h"

namespace overlay {

// The plate's rectangle in frame coordinates; *hidden tells whether the
// tracker is hidden (then the rectangle is kHiddenTrackRect).
TrackRect ColorPlateTrackRect(const CColorPlate& plate, bool* hidden);
// Width, height, then the left and top edge (the setters' order), so the
// left and top edges land where the rectangle put them.
void SetColorPlateTrackRect(CColorPlate& plate, const TrackRect& rect);

}  // namespace overlay
