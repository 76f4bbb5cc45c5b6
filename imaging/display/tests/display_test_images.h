#pragma once
// Pixel fills for the display tests: every pixel of a 24- or 32-bit image
// set to a colour (0x00RRGGBB, stored as its low bytes).

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "imaging/model/base_image.h"

namespace display_test {

// Pixel (x, y) takes colorAt(x, y).
template <typename ColorAt>
void FillPixels(CBaseImage& image, ColorAt colorAt) {
  CImageLock lock(image);
  ASSERT_TRUE(lock);
  const int bpp = image.GetBitsPerPixel() / 8;
  for (int y = 0; y < image.GetHeight(); ++y) {
    for (int x = 0; x < image.GetWidth(); ++x) {
      const DWORD c = colorAt(x, y);
      std::memcpy(lock.Bits() + y * image.GetPitch() + x * bpp, &c, static_cast<std::size_t>(bpp));
    }
  }
}

// Every pixel takes `color`.
inline void FillColor(CBaseImage& image, DWORD color) {
  FillPixels(image, [color](int, int) { return color; });
}

}  // namespace display_test
