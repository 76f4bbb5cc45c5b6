#pragma once
// Reading back a quadrant picture of exif_jpeg_maker (four flat colours):
// which stored quadrant shows in each quarter of an image, after a turn, a
// mirror, a fit or a draw.

#include <array>
#include <cstdint>
#include <cstdlib>

#include "imaging/model/base_image.h"
#include "library/tests/exif_jpeg_maker.h"

namespace corvala::testing {

// For the top-left, top-right, bottom-left and bottom-right quarter of the
// area, the index in kQuadrantColours of the colour at the quarter's
// centre; -1 where no colour is near (JPEG and resampling move colours a
// little), and all -1 for an area too small to hold four quarters or an
// image that cannot be locked.
inline std::array<int, 4> SeenQuadrants(CBaseImage& image, const RECT& area) {
  std::array<int, 4> seen{-1, -1, -1, -1};
  const int w = area.right - area.left;
  const int h = area.bottom - area.top;
  if (w < 4 || h < 4 || image.GetBytesPerPixel() < 3) return seen;
  CImageLock lock(image);
  if (!lock) return seen;
  const int bytes = image.GetBytesPerPixel();
  for (int q = 0; q < 4; ++q) {
    const int x = area.left + (q % 2 == 0 ? w / 4 : w * 3 / 4);
    const int y = area.top + (q < 2 ? h / 4 : h * 3 / 4);
    if (x < 0 || y < 0 || x >= image.GetWidth() || y >= image.GetHeight()) continue;
    const BYTE* p =
        lock.Bits() + static_cast<std::int64_t>(y) * image.GetPitch() + static_cast<std::int64_t>(x) * bytes;
    for (int c = 0; c < 4; ++c) {
      const CQuadrantColour& colour = kQuadrantColours[c];
      if (std::abs(p[2] - colour.r) <= 32 && std::abs(p[1] - colour.g) <= 32 && std::abs(p[0] - colour.b) <= 32) {
        seen[q] = c;
      }
    }
  }
  return seen;
}

// The whole image as an area.
inline RECT WholeImage(const CBaseImage& image) { return RECT{0, 0, image.GetWidth(), image.GetHeight()}; }

}  // namespace corvala::testing
