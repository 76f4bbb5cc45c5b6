/*
 * Checks the BGRA to planar 4:2:0 conversion against three references: the portable routine byte
 * for byte, the colour equations in floating point, and fixed codes for plain colours. A last test
 * covers images stored bottom row first. Each test fills a BGRA buffer, converts it into an
 * SPlanes through the pointers Picture gives, and compares the planes. The buffers come from fixed
 * seeds or plain fills, so a failure repeats exactly.
 */
#include "components/filters/bgra_planar_conversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// Owns the three planes of one picture. v takes its size from u, so u must stay declared before
// it; the pointers Picture returns hold only while this object lives and its vectors keep their
// size.
struct SPlanes {
  SPlanes(int width, int height)
      : width(width), height(height), y(static_cast<std::size_t>(width) * height),
        u(static_cast<std::size_t>(width / 2) * (height / 2)), v(u.size()) {}
  SPlanarPicture Picture() {
    SPlanarPicture p;
    p.y = y.data();
    p.u = u.data();
    p.v = v.data();
    p.yStride = width;
    p.chromaStride = width / 2;
    return p;
  }
  int width, height;
  std::vector<std::uint8_t> y, u, v;
};

std::vector<std::uint8_t> NoiseBgra(int width, int height, std::uint32_t seed) {
  std::vector<std::uint8_t> bgra(static_cast<std::size_t>(width) * height * 4);
  for (std::uint8_t& byte : bgra) {
    // A linear congruential step modulo 2^32; the top byte is kept because the low bits of such a
    // generator repeat after short cycles.
    seed = seed * 1664525u + 1013904223u;
    byte = static_cast<std::uint8_t>(seed >> 24);
  }
  return bgra;
}

TEST(BgraPlanarConversion, SimdGivesThePortableBytesAtEveryWidthAndDirection) {
  struct SCase {
    int width, height;
  };
  // 720 and 16 are whole multiples of 16 pixels; 18, 30, 6 and 2 are not, so they also exercise
  // whatever is left at a row's end.
  for (const SCase c : {SCase{720, 6}, SCase{18, 4}, SCase{2, 2}, SCase{16, 2}, SCase{30, 8}, SCase{6, 10}}) {
    const std::vector<std::uint8_t> bgra = NoiseBgra(c.width, c.height, static_cast<std::uint32_t>(c.width * 31 + c.height));
    const std::ptrdiff_t stride = 4 * c.width;
    for (const bool bottomUp : {false, true}) {
      const std::uint8_t* top = bottomUp ? bgra.data() + stride * (c.height - 1) : bgra.data();
      SPlanes fast(c.width, c.height), portable(c.width, c.height);
      ConvertBgraToPlanar420(top, bottomUp ? -stride : stride, c.width, c.height, fast.Picture());
      ConvertBgraToPlanar420Portable(top, bottomUp ? -stride : stride, c.width, c.height, portable.Picture());
      EXPECT_EQ(fast.y, portable.y) << c.width << "x" << c.height << " bottom-up " << bottomUp;
      EXPECT_EQ(fast.u, portable.u) << c.width << "x" << c.height << " bottom-up " << bottomUp;
      EXPECT_EQ(fast.v, portable.v) << c.width << "x" << c.height << " bottom-up " << bottomUp;
    }
  }
}

TEST(BgraPlanarConversion, EverySampleIsTheNearestStudioLevel) {
  const int width = 64, height = 32;
  const std::vector<std::uint8_t> bgra = NoiseBgra(width, height, 7);
  SPlanes planes(width, height);
  ConvertBgraToPlanar420(bgra.data(), 4 * width, width, height, planes.Picture());
  auto at = [&](int x, int y, int c) { return double(bgra[static_cast<std::size_t>(y * width + x) * 4 + c]); };
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double luma = 16 + 219.0 / 255 * (0.299 * at(x, y, 2) + 0.587 * at(x, y, 1) + 0.114 * at(x, y, 0));
      // Rounding to the nearest level is off by at most 0.5; the other 0.02 leaves room for small
      // differences in the coefficients.
      ASSERT_LE(std::abs(planes.y[static_cast<std::size_t>(y * width + x)] - luma), 0.52) << x << "," << y;
    }
  }
  for (int y = 0; y < height / 2; ++y) {
    for (int x = 0; x < width / 2; ++x) {
      double mean[3] = {0, 0, 0};
      for (int c = 0; c < 3; ++c) {
        mean[c] = (at(2 * x, 2 * y, c) + at(2 * x + 1, 2 * y, c) + at(2 * x, 2 * y + 1, c) + at(2 * x + 1, 2 * y + 1, c)) / 4;
      }
      // The chroma weights add up to zero, so greys give 128; pure blue gives 128 + 224 * 0.5 =
      // 240. The mean goes in unrounded, since rounding it first could use up more than the 0.02
      // margin.
      const double cb = 128 + 224.0 / 255 * (-0.168736 * mean[2] - 0.331264 * mean[1] + 0.5 * mean[0]);
      const double cr = 128 + 224.0 / 255 * (0.5 * mean[2] - 0.418688 * mean[1] - 0.081312 * mean[0]);
      const std::size_t k = static_cast<std::size_t>(y * (width / 2) + x);
      ASSERT_LE(std::abs(planes.u[k] - cb), 0.52) << x << "," << y;
      ASSERT_LE(std::abs(planes.v[k] - cr), 0.52) << x << "," << y;
    }
  }
}

TEST(BgraPlanarConversion, PrimariesAndGreysTakeTheirStudioCodes) {
  struct SColour {
    std::uint8_t b, g, r;
    int y, cb, cr;
  };
  // Red, for example: luma 16 + 219 * 0.299 = 81.48 gives 81, Cb 128 - 224 * 0.168736 = 90.2 gives
  // 90, and Cr reaches 240, the top of its range.
  const SColour colours[] = {
      {0, 0, 0, 16, 128, 128},     {255, 255, 255, 235, 128, 128}, {128, 128, 128, 126, 128, 128},
      {0, 0, 255, 81, 90, 240},    {0, 255, 0, 145, 54, 34},       {255, 0, 0, 41, 240, 110},
      {0, 255, 255, 210, 16, 146}, {255, 255, 0, 170, 166, 16},    {255, 0, 255, 106, 202, 222},
  };
  for (const SColour& c : colours) {
    const int width = 24, height = 4;
    std::vector<std::uint8_t> bgra(static_cast<std::size_t>(width) * height * 4);
    for (std::size_t i = 0; i < bgra.size(); i += 4) {
      bgra[i] = c.b;
      bgra[i + 1] = c.g;
      bgra[i + 2] = c.r;
      bgra[i + 3] = 0x5A;  // alpha plays no part
    }
    SPlanes planes(width, height);
    ConvertBgraToPlanar420(bgra.data(), 4 * width, width, height, planes.Picture());
    for (const std::uint8_t y : planes.y) ASSERT_EQ(y, c.y) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    for (const std::uint8_t u : planes.u) ASSERT_EQ(u, c.cb) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    for (const std::uint8_t v : planes.v) ASSERT_EQ(v, c.cr) << int(c.r) << "," << int(c.g) << "," << int(c.b);
  }
}

TEST(BgraPlanarConversion, BottomUpImagesComeOutTopRowFirst) {
  // Red over blue, stored as a bottom-up image: the last row in memory is
  // the picture's top.
  const int width = 16, height = 8;
  std::vector<std::uint8_t> bgra(static_cast<std::size_t>(width) * height * 4);
  for (int row = 0; row < height; ++row) {
    // Of the 8 rows in memory, 4 to 7 are the red top half. The colours meet on an even row, so no
    // 2x2 chroma block mixes them.
    const bool pictureTop = height - 1 - row < height / 2;
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = &bgra[static_cast<std::size_t>(row * width + x) * 4];
      p[0] = pictureTop ? 0 : 255;
      p[2] = pictureTop ? 255 : 0;
    }
  }
  SPlanes planes(width, height);
  const std::ptrdiff_t stride = 4 * width;
  ConvertBgraToPlanar420(bgra.data() + stride * (height - 1), -stride, width, height, planes.Picture());
  EXPECT_EQ(planes.y.front(), 81);
  EXPECT_EQ(planes.y.back(), 41);
  EXPECT_EQ(planes.v.front(), 240);
  EXPECT_EQ(planes.u.back(), 240);
}

}  // namespace
