/*
 * Checks the routine that turns a picture a quarter and area-reduces it in one call against doing
 * the two steps one after the other. Each case fills a source with repeatable noise, runs the
 * routine into a rectangle inside a larger marked destination, then compares that rectangle byte
 * for byte with ResizeImageMmx applied to the output of Turned. Cases the routine must refuse have
 * to return false and leave the whole destination as it was.
 */
#include "imaging/pixels/turned_area_reducer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "imaging/core/cpu_info.h"
#include "imaging/model/image_buffer.h"
#include "imaging/pixels/resample.h"

namespace turned_area_test {
namespace {

constexpr BYTE kSentinel = 0xA5;

void FillNoise(CImageBuffer& image, std::uint32_t seed) {
  std::uint32_t state = seed;
  for (int r = 0; r < image.GetHeight(); ++r) {
    BYTE* row = image.GetBits() + r * image.GetPitch();
    for (int b = 0; b < image.GetWidth() * 4; ++b) {
      // Unsigned arithmetic wraps at 32 bits, so a seed gives the same picture on every run. The
      // top byte is used because the low bits of such a generator repeat after short periods.
      state = state * 1664525u + 1013904223u;
      row[b] = static_cast<BYTE>(state >> 24);
    }
  }
}

// The source turned a quarter, pixel by pixel, with the fourth byte 0.
std::unique_ptr<CImageBuffer> Turned(const CImageBuffer& source, bool clockwise) {
  const int W = source.GetWidth();
  const int H = source.GetHeight();
  auto turned = std::make_unique<CImageBuffer>(H, W, 32);
  for (int i = 0; i < W; ++i) {
    for (int j = 0; j < H; ++j) {
      // Turned row i is source column i read from the bottom up for a clockwise turn, and column W
      // - 1 - i read downwards otherwise. With a 2x3 source, turned pixel (0, 0) comes from source
      // (0, 2) clockwise and from (1, 0) counter-clockwise.
      const int x = clockwise ? i : W - 1 - i;
      const int y = clockwise ? H - 1 - j : j;
      const BYTE* from = source.GetBits() + y * source.GetPitch() + x * 4;
      BYTE* to = turned->GetBits() + i * turned->GetPitch() + j * 4;
      std::memcpy(to, from, 3);
      to[3] = 0;
    }
  }
  return turned;
}

std::vector<BYTE> Rect(const CImageBuffer& image, int left, int top, int w, int h) {
  std::vector<BYTE> bytes;
  for (int r = top; r < top + h; ++r) {
    const BYTE* p = image.GetBits() + r * image.GetPitch() + left * 4;
    bytes.insert(bytes.end(), p, p + w * 4);
  }
  return bytes;
}

TEST(TurnedAreaReduction, MatchesTurningThenResizingOrWritesNothing) {
  EXPECT_EQ(kReduceTurnedAreaTable[0], nullptr);
  const ReduceTurnedAreaRoutine reduce = kReduceTurnedAreaTable[1];
  if (reduce == nullptr) GTEST_SKIP() << "no SSE2 form on this processor";
  struct Case {
    int sw, sh, dw, dh;
    bool taken;  // the turned picture gets narrower and shorter within 256 a pixel
  };
  // Source sizes are those before the turn, so dw is measured against sh and dh against sw.
  // 720x576 becomes 576x720 and shrinks to 461x576, which is taken; 600x520 to 2x5 is refused
  // because 520 / 2 = 260 exceeds 256, and 40x30 to 30x20 because the turned width is already 30.
  const Case cases[] = {
      {720, 576, 461, 576, true}, {5, 4, 3, 4, true},     {17, 13, 9, 11, true},  {23, 7, 5, 3, true},
      {101, 67, 57, 31, true},    {64, 48, 47, 63, true}, {600, 300, 2, 3, true}, {33, 130, 129, 17, true},
      {2, 3, 2, 1, true},         {9, 5, 1, 8, true},     {600, 520, 2, 5, false}, {7, 300, 1, 6, false},
      {40, 30, 30, 20, false},    {40, 30, 20, 40, false}, {1, 9, 4, 1, false},   {3, 1, 1, 2, false}, {700, 3, 2, 2, false},
  };
  for (const Case& c : cases) {
    for (const bool clockwise : {true, false}) {
      SCOPED_TRACE(std::to_string(c.sw) + "x" + std::to_string(c.sh) + " -> " + std::to_string(c.dw) + "x" +
                   std::to_string(c.dh) + (clockwise ? " clockwise" : " counter-clockwise"));
      CImageBuffer source(c.sw, c.sh, 32);
      FillNoise(source, static_cast<std::uint32_t>(c.sw * 131 + c.sh * 7 + (clockwise ? 1 : 0)));
      // The destination rectangle at (1, 2) inside a larger picture, so
      // that a write outside it shows.
      CImageBuffer destination(c.dw + 3, c.dh + 4, 32);
      std::memset(destination.GetBits(), kSentinel, static_cast<std::size_t>(destination.GetPitch()) * (c.dh + 4));
      const std::vector<BYTE> before = Rect(destination, 0, 0, c.dw + 3, c.dh + 4);
      EXPECT_EQ(reduce(destination.GetBits() + 2 * destination.GetPitch() + 4, destination.GetPitch(), c.dw, c.dh,
                       source.GetBits(), source.GetPitch(), c.sw, c.sh, clockwise),
                c.taken);
      if (!c.taken) {
        EXPECT_EQ(Rect(destination, 0, 0, c.dw + 3, c.dh + 4), before);
        continue;
      }
      const std::unique_ptr<CImageBuffer> turned = Turned(source, clockwise);
      for (int level = 0; level < 2; ++level) {
        // The turned result has to equal the two-step result at both levels, fourth byte included,
        // since Rect copies all four bytes of a pixel.
        CScopedCpuLevel forced(level);
        CImageBuffer expected(c.dw, c.dh, 32);
        ASSERT_EQ(ResizeImageMmx(expected, *turned), 1);
        EXPECT_EQ(Rect(destination, 1, 2, c.dw, c.dh), Rect(expected, 0, 0, c.dw, c.dh)) << "level " << level;
      }
      // Nothing outside the rectangle.
      CImageBuffer& d = destination;
      for (int r = 0; r < c.dh + 4; ++r) {
        for (int x = 0; x < c.dw + 3; ++x) {
          if (r >= 2 && r < c.dh + 2 && x >= 1 && x < c.dw + 1) continue;
          const BYTE* p = d.GetBits() + r * d.GetPitch() + x * 4;
          ASSERT_TRUE(p[0] == kSentinel && p[1] == kSentinel && p[2] == kSentinel && p[3] == kSentinel)
              << "pixel " << x << ", " << r;
        }
      }
    }
  }
}

}  // namespace
}  // namespace turned_area_test
