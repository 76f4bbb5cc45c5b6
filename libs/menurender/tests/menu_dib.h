#pragma once
// Reading pixels of the packed DIBs the renderer hands out: a 40-byte
// header, then 32-bit rows, bottom row first.

#include <cstdint>
#include <cstring>

#include "platform/ui/gdi/dib_types.h"

// 0x00BBGGRR of the pixel at (x, y), y counted from the top.
inline std::uint32_t DibPixel(const BITMAPINFOHEADER* dib, int x, int y) {
  const auto* rows = reinterpret_cast<const std::uint8_t*>(dib) + dib->biSize;
  const std::uint8_t* p = rows + (static_cast<std::size_t>(dib->biHeight - 1 - y) * dib->biWidth + x) * 4;
  return static_cast<std::uint32_t>(p[2]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[0]) << 16);
}

// True when every channel of two colours differs by at most `tolerance`.
inline bool NearColor(std::uint32_t a, std::uint32_t b, int tolerance) {
  for (int shift = 0; shift < 24; shift += 8) {
    const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    if (d > tolerance || d < -tolerance) return false;
  }
  return true;
}
