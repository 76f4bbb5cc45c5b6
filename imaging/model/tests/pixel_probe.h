#pragma once
// Reading single pixels of a 24- or 32-bit image in tests that check what
// was drawn: the colour as red, green and blue, and a closeness check for
// pictures that went through a lossy codec or a blend.

#include <cstdlib>

#include "imaging/model/base_image.h"

namespace imaging_test {

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

// The pixel at (x, y); {-1, -1, -1} when the image cannot be locked.
inline Rgb PixelAt(CBaseImage& image, int x, int y) {
  BYTE* bits = nullptr;
  if (FAILED(image.LockBits(&bits)) || bits == nullptr) return {-1, -1, -1};
  const BYTE* p = bits + y * image.GetPitch() + x * image.GetBytesPerPixel();
  const Rgb rgb{p[2], p[1], p[0]};
  image.UnlockBits();
  return rgb;
}

inline bool Near(const Rgb& a, const Rgb& b, int tolerance = 8) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

}  // namespace imaging_test
