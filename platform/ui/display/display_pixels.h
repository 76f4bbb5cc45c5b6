#pragma once
// Pixel helpers shared by the display layer's sources (surfaces, blits,
// overlay composition). Not for use outside platform/ui.

#include <algorithm>
#include <cstdint>

#include "platform/win/types.h"

namespace display_pixels {

inline BYTE Clamp255(int v) { return static_cast<BYTE>(std::clamp(v, 0, 255)); }

// Pixel x of a packed YUY2 row (Y0, U, Y1, V for every two pixels) as
// blue, green, red: studio-range BT.601 in 8.8 fixed point.
inline void Yuy2ToBgr(const BYTE* row, int x, BYTE* b, BYTE* g, BYTE* r) {
  const BYTE* unit = row + static_cast<std::int64_t>(x & ~1) * 2;
  const int c = static_cast<int>(row[static_cast<std::int64_t>(x) * 2]) - 16;
  const int d = static_cast<int>(unit[1]) - 128;
  const int e = static_cast<int>(unit[3]) - 128;
  *r = Clamp255((298 * c + 409 * e + 128) >> 8);
  *g = Clamp255((298 * c - 100 * d - 208 * e + 128) >> 8);
  *b = Clamp255((298 * c + 516 * d + 128) >> 8);
}

// Writes blue, green, red into a 16- (5-6-5), 24- or 32-bit pixel (the
// fourth byte 0).
inline void WriteBgr(BYTE* p, int bytesPerPixel, BYTE b, BYTE g, BYTE r) {
  switch (bytesPerPixel) {
    case 2: {
      const WORD v = static_cast<WORD>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
      p[0] = static_cast<BYTE>(v & 0xFF);
      p[1] = static_cast<BYTE>(v >> 8);
      break;
    }
    case 3:
      p[0] = b;
      p[1] = g;
      p[2] = r;
      break;
    case 4:
      p[0] = b;
      p[1] = g;
      p[2] = r;
      p[3] = 0;
      break;
    default:
      break;
  }
}

// The raw value of a pixel of 1 to 4 bytes, little-endian.
inline DWORD ReadRaw(const BYTE* p, int bytesPerPixel) {
  DWORD v = 0;
  for (int i = bytesPerPixel - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

}  // namespace display_pixels
