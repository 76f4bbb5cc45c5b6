#pragma once
// Small helpers for the filter, histogram and red-eye tests: memory images
// filled by a function, pixel reads and writes by (x, y), a snapshot of
// every byte of an image for "left untouched" checks, and the deterministic
// number sequence the pixel kernel tests draw their rows from too.

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "imaging/model/image_buffer.h"
#include "testing/lcg.h"

namespace filter_test {

// Blue, green, red, fourth byte.
using Pixel = std::array<std::uint8_t, 4>;

inline BYTE* PixelPtr(CImageBuffer& image, int x, int y) {
  return image.GetBits() + static_cast<std::int64_t>(y) * image.GetPitch() +
         static_cast<std::int64_t>(x) * image.GetBytesPerPixel();
}

inline void SetPixel(CImageBuffer& image, int x, int y, Pixel p) {
  BYTE* q = PixelPtr(image, x, y);
  for (int k = 0; k < image.GetBytesPerPixel(); ++k) q[k] = p[static_cast<std::size_t>(k)];
}

// Bytes 0..2 (and 3 for 32-bit images; 0 otherwise).
inline Pixel GetPixel(CImageBuffer& image, int x, int y) {
  const BYTE* q = PixelPtr(image, x, y);
  Pixel p{q[0], q[1], q[2], 0};
  if (image.GetBytesPerPixel() == 4) p[3] = q[3];
  return p;
}

// A memory image whose every byte (padding included) is `fill`, then every
// pixel set from f(x, y) when f is given.
inline std::unique_ptr<CImageBuffer> MakeImage(int width, int height, int bits,
                                               std::function<Pixel(int, int)> f = nullptr,
                                               std::uint8_t fill = 0) {
  auto image = std::make_unique<CImageBuffer>(width, height, bits);
  if (image->GetBits()) {
    std::fill(image->GetBits(), image->GetBits() + image->GetImageSize(), fill);
  }
  if (f) {
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) SetPixel(*image, x, y, f(x, y));
    }
  }
  return image;
}

inline std::vector<std::uint8_t> Snapshot(CImageBuffer& image) {
  return std::vector<std::uint8_t>(image.GetBits(), image.GetBits() + image.GetImageSize());
}

// Grey value v in the three colour bytes, fourth byte a.
inline Pixel Grey(std::uint8_t v, std::uint8_t a = 0) { return Pixel{v, v, v, a}; }

// Blue, green, red order like the pixel bytes.
inline Pixel Bgr(std::uint8_t b, std::uint8_t g, std::uint8_t r, std::uint8_t a = 0) {
  return Pixel{b, g, r, a};
}

using corvala::testing::Lcg;

}  // namespace filter_test
