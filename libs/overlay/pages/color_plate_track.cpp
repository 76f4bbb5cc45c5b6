/*
 * Converts between the plate's stored corner and size and the tracker's edges.
 */
#include "libs/overlay/pages/color_plate_track.h"

namespace overlay {

TrackRect ColorPlateTrackRect(const CColorPlate& plate, bool* hidden) {
  std::int32_t enabled = 0;
  plate.get_Enable_Pos_Change(&enabled);
  *hidden = enabled == 0;
  if (*hidden) return kHiddenTrackRect;
  const auto& b = plate.block();
  // The far edges are sums: posX 100 with width 50 gives right 150.
  return {b.posX, b.posY, b.posX + b.width, b.posY + b.height};
}

void SetColorPlateTrackRect(CColorPlate& plate, const TrackRect& rect) {
  plate.put_Width(rect.Width());
  plate.put_Height(rect.Height());
  plate.put_Pos_X(rect.left);
  plate.put_Pos_Y(rect.top);
}

}  // namespace overlay
