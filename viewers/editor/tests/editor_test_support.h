#pragma once
// Shared pieces of the picture editor tests: varied and solid pictures,
// comparing the pixels of two images, and pictures written to the private
// test folder.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "imaging/codecs/image_files.h"
#include "imaging/model/base_image.h"
#include "imaging/model/image_buffer.h"
#include "testing/lcg.h"
#include "testing/test_support.h"

namespace editor_test {

// A 32-bit picture of smooth gradients with some noise, so that every
// filter changes it; the fourth byte is 255.
inline std::unique_ptr<CImageBuffer> VariedImage(int width, int height, std::uint32_t seed = 7) {
  auto image = std::make_unique<CImageBuffer>(width, height, 32);
  corvala::testing::Lcg lcg(seed);
  BYTE* bits = image->GetBits();
  for (int y = 0; y < height; ++y) {
    BYTE* row = bits + y * image->GetPitch();
    for (int x = 0; x < width; ++x) {
      const int noise = static_cast<int>(lcg.Next() % 24);
      row[4 * x + 0] = static_cast<BYTE>((x * 255 / std::max(width - 1, 1) + noise) & 0xFF);
      row[4 * x + 1] = static_cast<BYTE>((y * 255 / std::max(height - 1, 1) + noise) & 0xFF);
      row[4 * x + 2] = static_cast<BYTE>(((x + y) * 3 + noise) & 0xFF);
      row[4 * x + 3] = 255;
    }
  }
  return image;
}

inline std::unique_ptr<CImageBuffer> SolidImage(int width, int height, BYTE red, BYTE green, BYTE blue) {
  auto image = std::make_unique<CImageBuffer>(width, height, 32);
  BYTE* bits = image->GetBits();
  for (int y = 0; y < height; ++y) {
    BYTE* row = bits + y * image->GetPitch();
    for (int x = 0; x < width; ++x) {
      row[4 * x + 0] = blue;
      row[4 * x + 1] = green;
      row[4 * x + 2] = red;
      row[4 * x + 3] = 255;
    }
  }
  return image;
}

// Whether two images have the same size, depth and colour bytes (the
// fourth byte of 32-bit pixels is not compared unless asked).
inline ::testing::AssertionResult SamePixels(CBaseImage& a, CBaseImage& b, bool fourthByte = false) {
  if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight() || a.GetBitsPerPixel() != b.GetBitsPerPixel())
    return ::testing::AssertionFailure() << "sizes differ: " << a.GetWidth() << "x" << a.GetHeight() << " vs "
                                         << b.GetWidth() << "x" << b.GetHeight();
  BYTE* pa = nullptr;
  BYTE* pb = nullptr;
  a.LockBits(&pa);
  b.LockBits(&pb);
  const int bpp = a.GetBitsPerPixel() / 8;
  ::testing::AssertionResult result = ::testing::AssertionSuccess();
  for (int y = 0; y < a.GetHeight() && result; ++y) {
    const BYTE* ra = pa + y * a.GetPitch();
    const BYTE* rb = pb + y * b.GetPitch();
    for (int x = 0; x < a.GetWidth(); ++x) {
      const int bytes = (bpp == 4 && !fourthByte) ? 3 : bpp;
      if (std::memcmp(ra + x * bpp, rb + x * bpp, bytes) != 0) {
        result = ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") differs";
        break;
      }
    }
  }
  a.UnlockBits();
  b.UnlockBits();
  return result;
}

// Blue, green, red of a pixel as 0xRRGGBB.
inline std::uint32_t PixelAt(CBaseImage& image, int x, int y) {
  BYTE* bits = nullptr;
  image.LockBits(&bits);
  const BYTE* p = bits + y * image.GetPitch() + x * (image.GetBitsPerPixel() / 8);
  const std::uint32_t value = (static_cast<std::uint32_t>(p[2]) << 16) | (p[1] << 8) | p[0];
  image.UnlockBits();
  return value;
}

// The image written in the private test folder, in the format of the
// name's extension (PNG and BMP are lossless; BMP is quick for large ones).
inline std::string WritePicture(CBaseImage& image, const std::string& name) {
  const std::string path = (corvala::testing::MakeTempDir("editor") / name).string();
  EXPECT_TRUE(SaveImageFile(path.c_str(), image, 90)) << path;
  return path;
}

}  // namespace editor_test
