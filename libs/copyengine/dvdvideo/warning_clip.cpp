#include "libs/copyengine/dvdvideo/warning_clip.h"

#include "libs/copyengine/dvdvideo/dvd_packs.h"
#include "libs/copyengine/ifo/vts_ifo.h"

int ClipKindForCell(const CVtsIfo* vts, std::uint32_t, std::uint32_t) {
  std::uint8_t area[768] = {};
  if (vts) vts->GetAttributes(area);
  const bool pal = ((area[256] >> 4) & 3) == 1;
  return pal ? kClipPalContent : kClipNtscContent;
}

std::uint32_t LoadWarningClip(int, const std::uint8_t*, std::uint32_t limit, std::uint8_t* out) {
  const std::uint32_t packs = limit / kDvdSector;
  for (std::uint32_t k = 0; k < packs; ++k) FillPaddingPack(out + k * kDvdSector);
  return packs * static_cast<std::uint32_t>(kDvdSector);
}
