/*
 * Checks the picture resizers: the fixed-point one for RGB and YUY2 pictures, the double-precision
 * and corner-aligned ones for single planes, and the planar YUV reducers. Small pictures are
 * compared with hand-worked bytes, very strong reductions with an exact area average computed in
 * floating point. Random pictures are run through each kernel level, with level 0 as the reference
 * for the RGB and YUY2 resizer, and through both input forms, a whole image and a callback that
 * delivers one source row at a time. Those pairs have to agree byte for byte, so a change in the
 * rounding of one path must be made in the others too.
 */
#include "imaging/pixels/resample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "imaging/core/memory_blocks.h"
#include "imaging/core/my_error.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/surface_image.h"
#include "imaging/model/tests/fake_surface.h"
#include "imaging/model/yuv_image.h"
#include "imaging/pixels/area_picture_reducer.h"
#include "imaging/pixels/plane_resampler.h"
#include "imaging/pixels/yuv_resample.h"

namespace {

using I64 = std::int64_t;

// Marks destination bytes before a call, so padding and the results of failed calls can be checked
// for stray writes.
constexpr BYTE kResizeSentinel = 0xEE;

// A small linear congruential generator. One seed gives the same bytes on every platform, which
// std::rand does not promise, so a failing picture can be rebuilt.
class Lcg {
 public:
  explicit Lcg(std::uint32_t seed) : m_state(seed) {}
  BYTE Next() {
    // The unsigned state wraps modulo 2^32, which is defined behaviour and part of the recurrence.
    m_state = m_state * 1664525u + 1013904223u;
    // Takes the top byte, because the low bits of a generator with a power-of-two modulus repeat
    // after very short periods.
    return static_cast<BYTE>(m_state >> 24);
  }

 private:
  std::uint32_t m_state;
};

// Works on any packed picture, surfaces included, by locking it and stepping by the pitch. Padding
// is left alone. The lock ends with the function, before the resizer needs a lock of its own.
void FillRandom(CBaseImage& image, std::uint32_t seed) {
  Lcg rng(seed);
  CImageLock lock(image);
  for (int r = 0; r < image.GetHeight(); ++r) {
    for (I64 b = 0; b < image.GetRowBytes(); ++b) lock.Bits()[r * image.GetPitch() + b] = rng.Next();
  }
}

// Chosen by the static type, for planar frames: fills the whole block, so all planes and their
// padding get values. A frame passed as CBaseImage would go to the other overload.
void FillRandom(CYuvImage& image, std::uint32_t seed) {
  Lcg rng(seed);
  for (I64 i = 0; i < image.GetImageSize(); ++i) image.GetBlock()[i] = rng.Next();
}

// Sets every byte of row r (all channels) to rowValues[r].
void FillRows(CImageBuffer& image, const std::vector<int>& rowValues) {
  // The vector needs at least one value for each image row; its size is not checked.
  for (int r = 0; r < image.GetHeight(); ++r) {
    std::memset(image.GetBits() + r * image.GetPitch(), rowValues[static_cast<std::size_t>(r)],
                static_cast<std::size_t>(image.GetRowBytes()));
  }
}

// Copies just the pixels of one row and drops the padding, whose content the resizer does not
// define.
std::vector<BYTE> RowBytes(CImageBuffer& image, int r) {
  const BYTE* p = image.GetBits() + r * image.GetPitch();
  return std::vector<BYTE>(p, p + image.GetWidth() * image.GetBytesPerPixel());
}

// Joins all rows without padding, so pictures with different pitches, such as a surface and a
// memory image, can be compared directly.
std::vector<BYTE> Pixels(CBaseImage& image) {
  std::vector<BYTE> all;
  CImageLock lock(image);
  for (int r = 0; r < image.GetHeight(); ++r) {
    const BYTE* p = lock.Bits() + r * image.GetPitch();
    all.insert(all.end(), p, p + image.GetWidth() * image.GetBytesPerPixel());
  }
  return all;
}

// 16-bit pictures are YUY2 surfaces (memory images of 16 bits are resized
// through 32-bit temporaries and cannot be converted back).
std::unique_ptr<CBaseImage> MakeImage(int w, int h, int bits) {
  // The other depths become plain memory images. The one-pass test relies on this when it casts a
  // 32-bit picture back to CImageBuffer.
  if (bits != 16) return std::make_unique<CImageBuffer>(w, h, bits);
  return std::make_unique<CYuvSurfaceImage>(
      std::make_unique<FakeSurface>(w, h, RoundUp4(static_cast<I64>(w) * 2), 16, kFourCCYuy2));
}

// ---- the worked examples -----------------------------------------------------------

TEST(ResizeImage, FourRowsToTwoAverageRowPairsTruncated) {
  // The widths are equal, so this is the vertical step alone: (10 + 21) / 2 = 15.5 becomes 15 and
  // (255 + 0) / 2 becomes 127. Twelve bytes are three pixels of four.
  CImageBuffer source(3, 4, 32), destination(3, 2, 32);
  FillRows(source, {10, 21, 255, 0});
  ASSERT_EQ(ResizeImageMmx(destination, source), 1);
  EXPECT_EQ(RowBytes(destination, 0), std::vector<BYTE>(12, 15));
  EXPECT_EQ(RowBytes(destination, 1), std::vector<BYTE>(12, 127));
}

TEST(ResizeImage, TwoRowsToFourRepeatRowZeroThenBlend) {
  CImageBuffer source(2, 2, 32), destination(2, 4, 32);
  FillRows(source, {200, 100});
  ASSERT_EQ(ResizeImageMmx(destination, source), 1);
  // A full weight is 65535 / 65536, not 1, so even a row that is merely repeated loses one level.
  const BYTE held = static_cast<BYTE>((200 * 65535) >> 16);               // 199
  // Each product is truncated before the sum: 50 + 99 = 149, where the exact mean is 150.
  const BYTE mean = static_cast<BYTE>(((100 * 32768) >> 16) + ((200 * 32767) >> 16));  // 149
  for (int r = 0; r < 3; ++r) EXPECT_EQ(RowBytes(destination, r), std::vector<BYTE>(8, held)) << r;
  EXPECT_EQ(RowBytes(destination, 3), std::vector<BYTE>(8, mean));
}

// With equal heights output row r may depend on source row r alone. Halving the width averages two
// neighbouring pixels, eight source bytes per output pixel, with the sum truncated.
TEST(ResizeImage, SameHeightKeepsEveryRowInPlace) {
  CImageBuffer source(4, 3, 32), destination(2, 3, 32);
  FillRandom(source, 3);
  ASSERT_EQ(ResizeImageMmx(destination, source), 1);
  for (int r = 0; r < 3; ++r) {
    const BYTE* s = source.GetBits() + r * source.GetPitch();
    for (int x = 0; x < 2; ++x) {
      for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(destination.GetBits()[r * destination.GetPitch() + x * 4 + k],
                  (s[x * 8 + k] + s[x * 8 + 4 + k]) / 2);
      }
    }
  }
}

TEST(ResizeImage, TwentyFourBitGoesThroughThirtyTwoBitTemporaries) {
  CImageBuffer source(9, 7, 24), destination(5, 3, 24);
  FillRandom(source, 4);
  std::memset(destination.GetBits(), kResizeSentinel, static_cast<std::size_t>(destination.GetImageSize()));
  // Builds by hand the 32-bit picture that the 24-bit path should produce internally. Its fourth
  // bytes are not set, and they are not compared either.
  CImageBuffer source32(9, 7, 32), expected(5, 3, 32);
  for (int r = 0; r < 7; ++r) {
    for (int x = 0; x < 9; ++x) {
      std::memcpy(source32.GetBits() + r * source32.GetPitch() + x * 4, source.GetBits() + r * source.GetPitch() + x * 3, 3);
    }
  }
  ASSERT_EQ(ResizeImageMmx(destination, source), 1);
  ASSERT_EQ(ResizeImageMmx(expected, source32), 1);
  EXPECT_EQ(destination.GetBitsPerPixel(), 24);
  for (int r = 0; r < 3; ++r) {
    for (int x = 0; x < 5; ++x) {
      for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(destination.GetBits()[r * destination.GetPitch() + x * 3 + k],
                  expected.GetBits()[r * expected.GetPitch() + x * 4 + k]);
      }
    }
    // Five 24-bit pixels fill bytes 0 to 14. Copying the temporary back must not carry a fourth
    // byte into the padding at 15.
    EXPECT_EQ(destination.GetBits()[r * destination.GetPitch() + 15], kResizeSentinel);  // row padding
  }
}

// A depth that cannot be converted, or a lock that gives nothing, leaves
// the destination as it was.
TEST(ResizeImage, FailuresLeaveTheDestinationUntouched) {
  CImageBuffer source16(8, 8, 16), destination(4, 4, 24);
  FillRandom(source16, 5);
  std::memset(destination.GetBits(), kResizeSentinel, static_cast<std::size_t>(destination.GetImageSize()));
  // The conversion of the source fails before anything is written: 4 x 4 x 3 = 48 bytes still hold
  // the sentinel.
  EXPECT_EQ(ResizeImageMmx(destination, source16), 0);
  EXPECT_EQ(Pixels(destination), std::vector<BYTE>(48, kResizeSentinel));

  auto surface = std::make_unique<FakeSurface>(4, 4, 16, 32);
  FakeSurface* fake = surface.get();
  // Makes the lock yield no memory. The flag is set through the raw pointer before the image takes
  // the surface over, and the pointer stays usable while the target lives.
  fake->failLock = true;
  CRgbSurfaceImage target(std::move(surface));
  CImageBuffer source32(8, 8, 32);
  EXPECT_EQ(ResizeImageMmx(target, source32), 0);
  // The test does not fill the fake's memory itself; 0xEE is what the surface starts with, so any
  // write would show.
  EXPECT_EQ(fake->memory, std::vector<BYTE>(64, 0xEE));
}

// The resizer's kernels give the same bytes at every level, for reductions,
// enlargements, mixed directions and YUY2 data (pairs of pixels).
TEST(ResizeImage, SameBytesAtEveryKernelLevel) {
  struct Case {
    int sw, sh, dw, dh, bits;
  };
  // The last two pictures shrink by more than 256 in one direction, 1000 to 3 and 700 to 2. The
  // 16-bit ones have an odd destination width, so the last YUY2 pair is incomplete.
  const Case cases[] = {{17, 13, 5, 4, 32},  {5, 4, 17, 13, 32}, {16, 3, 7, 9, 32},
                        {40, 30, 9, 2, 16},  {9, 2, 31, 30, 16}, {1, 1, 3, 3, 32},
                        {1000, 3, 3, 2, 32}, {3, 700, 2, 2, 32}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.sw) + "x" + std::to_string(c.sh) + " -> " + std::to_string(c.dw) + "x" +
                 std::to_string(c.dh) + " at " + std::to_string(c.bits));
    auto source = MakeImage(c.sw, c.sh, c.bits);
    FillRandom(*source, static_cast<std::uint32_t>(c.sw * c.sh));
    std::vector<BYTE> plain;
    for (int level = 0; level < kCpuLevelCount; ++level) {
      CScopedCpuLevel forced(level);
      auto destination = MakeImage(c.dw, c.dh, c.bits);
      ASSERT_EQ(ResizeImageMmx(*destination, *source), 1);
      if (level == 0) {
        // Level 0 comes first in the loop and supplies the reference for the levels after it.
        plain = Pixels(*destination);
      } else {
        EXPECT_EQ(Pixels(*destination), plain) << "level " << level;
      }
    }
  }
}

// ---- reductions beyond 256:1 --------------------------------------------------------

// The exact area average of one channel over the source area of a
// destination pixel.
double AreaReference(const std::function<double(int, int)>& at, int sw, int sh, int dw, int dh, int x, int y) {
  // Edges of the source area in source pixels. For 2000 rows reduced to 3 the first output covers
  // 0 to 666.67, so row 666 counts 0.67 there and 0.33 in the next output.
  const double x0 = static_cast<double>(x) * sw / dw, x1 = static_cast<double>(x + 1) * sw / dw;
  const double y0 = static_cast<double>(y) * sh / dh, y1 = static_cast<double>(y + 1) * sh / dh;
  double sum = 0;
  // Starts at the row that holds the upper edge and ends before the lower one; the overlaps
  // computed below become the weights of rows and columns cut by an edge.
  for (int r = static_cast<int>(y0); r < sh && r < y1; ++r) {
    const double wy = std::min<double>(r + 1, y1) - std::max<double>(r, y0);
    for (int c = static_cast<int>(x0); c < sw && c < x1; ++c) {
      const double wx = std::min<double>(c + 1, x1) - std::max<double>(c, x0);
      sum += wx * wy * at(c, r);
    }
  }
  // Divides by the area itself and not by a pixel count, as the weights add up to a fraction when
  // the sizes do not divide evenly.
  return sum / ((x1 - x0) * (y1 - y0));
}

TEST(ResizeImage, ReductionsBeyond256To1MatchTheAreaAverage) {
  struct Case {
    int sw, sh, dw, dh;
  };
  // The first two cases exceed 256:1 in both directions, for instance 900 / 3 = 300 across and 700
  // / 2 = 350 down. The third does so vertically alone, 2000 / 3, with a plain 2:1 across.
  for (const Case& c : {Case{900, 700, 3, 2}, Case{600, 520, 1, 2}, Case{4, 2000, 2, 3}}) {
    SCOPED_TRACE(std::to_string(c.sw) + "x" + std::to_string(c.sh) + " -> " + std::to_string(c.dw) + "x" +
                 std::to_string(c.dh));
    CImageBuffer source(c.sw, c.sh, 32);
    // Bright values everywhere, so that 16-bit row sums would wrap.
    auto value = [](int x, int y, int k) { return 200 + (x * 7 + y * 3 + k * 11) % 56; };
    for (int y = 0; y < c.sh; ++y) {
      for (int x = 0; x < c.sw; ++x) {
        for (int k = 0; k < 4; ++k) source.GetBits()[y * source.GetPitch() + x * 4 + k] = static_cast<BYTE>(value(x, y, k));
      }
    }
    // The exact values do not depend on the level, so they are computed once, in the order y, x,
    // channel. The comparison loop below walks in the same order with a running index.
    std::vector<double> want;
    for (int y = 0; y < c.dh; ++y) {
      for (int x = 0; x < c.dw; ++x) {
        for (int k = 0; k < 4; ++k) {
          want.push_back(AreaReference([&](int sx, int sy) { return value(sx, sy, k); }, c.sw, c.sh, c.dw,
                                       c.dh, x, y));
        }
      }
    }
    for (int level : {0, 1}) {
      CScopedCpuLevel forced(level);
      CImageBuffer destination(c.dw, c.dh, 32);
      ASSERT_EQ(ResizeImageMmx(destination, source), 1);
      std::size_t i = 0;
      for (int y = 0; y < c.dh; ++y) {
        for (int x = 0; x < c.dw; ++x) {
          for (int k = 0; k < 4; ++k, ++i) {
            // The 16.16 scales truncate: at most two levels below.
            EXPECT_NEAR(destination.GetBits()[y * destination.GetPitch() + x * 4 + k], want[i] - 1.0, 1.05)
                << "pixel " << x << "," << y << " channel " << k << " level " << level;
          }
        }
      }
    }
  }
}

// Each output sample averages 350 x 300 source samples of 190 to 253, so sums kept in too few bits
// would wrap. All three planes hold the same data and can share one reference value.
TEST(ResizeYuv, ReductionsBeyond256To1MatchTheAreaAverage) {
  CYuvImage source(700, 600, kLayoutYuv444), destination(2, 2, kLayoutYuv444);
  auto value = [](int x, int y) { return 190 + (x * 5 + y * 3) % 64; };
  for (int y = 0; y < 600; ++y) {
    for (int x = 0; x < 700; ++x) {
      const auto v = static_cast<BYTE>(value(x, y));
      source.GetYPlane()[y * 700 + x] = v;
      source.GetUPlane()[y * 700 + x] = v;
      source.GetVPlane()[y * 700 + x] = v;
    }
  }
  for (int level = 0; level < kCpuLevelCount; ++level) {
    // The routines are taken from the table by index, so each one runs without forcing a CPU
    // level.
    ASSERT_TRUE(ResizeYuvImageTable[level](destination, source));
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 2; ++x) {
        const double want = AreaReference(value, 700, 600, 2, 2, x, y);
        // Here the tolerance is the same on both sides, because one of the two arithmetics rounds
        // and the other truncates.
        EXPECT_NEAR(destination.GetYPlane()[y * 2 + x], want, 2.0) << "level " << level;
        EXPECT_NEAR(destination.GetVPlane()[y * 2 + x], want, 2.0) << "level " << level;
      }
    }
  }
}

// ---- the row-source form ----------------------------------------------------------

struct RowFeed {
  // State handed through the callback's user pointer: the picture to read from, the rows asked for
  // in order, and the row at which to fail. The default of -1 matches no row.
  CBaseImage* image = nullptr;
  std::vector<int> asked;
  int throwAt = -1;
};

// Delivers one source row as the resizer asks for it. The request is recorded before a possible
// throw, so the list also shows the failing row. The user pointer must be a RowFeed whose image
// matches the announced size and depth, because the copy length comes from the image and not from
// the buffer.
void FeedRow(void* user, BYTE** buffer, int row) {
  auto* feed = static_cast<RowFeed*>(user);
  feed->asked.push_back(row);
  if (row == feed->throwAt) throw std::runtime_error("decoder failed");
  CImageLock lock(*feed->image);
  // Copies the pixels without padding, so the callback form works with tightly packed rows
  // whatever the source pitch is.
  std::memcpy(*buffer, lock.Bits() + row * feed->image->GetPitch(),
              static_cast<std::size_t>(feed->image->GetWidth() * feed->image->GetBytesPerPixel()));
}

TEST(ResizeFromRows, MatchesTheImageFormAndAsksRowsInOrder) {
  struct Case {
    int sw, sh, dw, dh, bits;
    std::vector<int> asked;  // empty: not checked
  };
  // The row requests are fixed for two cases. Four rows to two asks 0, 1, 2, 3 and then 3 again;
  // two to four asks each row twice. A source therefore has to be able to repeat its latest row.
  const Case cases[] = {
      {3, 4, 3, 2, 32, {0, 1, 2, 3, 3}},
      {3, 2, 3, 4, 32, {0, 0, 1, 1}},
      {11, 9, 4, 3, 32, {}},
      {4, 3, 13, 7, 32, {}},
      {11, 9, 4, 3, 24, {}},
      {12, 9, 6, 3, 16, {}},
      {5, 600, 2, 2, 32, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.sw) + "x" + std::to_string(c.sh) + " -> " + std::to_string(c.dw) + "x" +
                 std::to_string(c.dh) + " at " + std::to_string(c.bits));
    auto source = MakeImage(c.sw, c.sh, c.bits);
    FillRandom(*source, static_cast<std::uint32_t>(c.sw + c.sh));
    auto fromImage = MakeImage(c.dw, c.dh, c.bits), fromRows = MakeImage(c.dw, c.dh, c.bits);
    ASSERT_EQ(ResizeImageMmx(*fromImage, *source), 1);
    RowFeed feed;
    feed.image = source.get();
    // The resizer sees just the source size and the callback, no picture; depth and target size
    // come from the destination.
    ASSERT_TRUE(ResizeFromRowsMmx(c.sw, c.sh, *fromRows, FeedRow, &feed));
    EXPECT_EQ(Pixels(*fromRows), Pixels(*fromImage));
    if (!c.asked.empty()) {
      EXPECT_EQ(feed.asked, c.asked);
    }
    // Rows may be repeated but not revisited, so a decoder that produces rows from top to bottom
    // can feed the resizer.
    EXPECT_TRUE(std::is_sorted(feed.asked.begin(), feed.asked.end()));
    // The last source row has to be requested, so the whole picture takes part in the result.
    EXPECT_EQ(feed.asked.back(), c.sh - 1);
  }
}

// The one-pass reduction of pictures in memory (area_picture_reducer.h)
// gives the bytes of the row pipeline (each row resampled into working
// lanes, then CLaneAreaReducer) at the same level and at the plain level,
// over widths that are no multiple of 2, 4 or 16 pixels, reductions down
// only, across and down by small and large factors (whole factors 2 to 8,
// factors between them, heights that are no multiple of 4 rows, pictures
// of one pixel, destination rows of one to two source rows, so that four
// rows taken together hold every mix of rows added and rows finishing a
// destination row), and the sizes it leaves to the row pipeline
// (enlargements, equal heights, more than 255 rows or pixels an output).
TEST(ResizeImage, OnePassReductionMatchesTheRowPipeline) {
  struct Case {
    int sw, sh, dw, dh, bits;
    bool onePass;  // the SSE2 routine takes it (32-bit pictures)
  };
  // The limit of 255 is met from both sides: 510 rows to 2 is 255 rows an output and still taken,
  // 520 to 2 is 260 and left to the row pipeline. Likewise 255 columns to 1 is taken and 1000 to 3
  // is not. For 24- and 16-bit pictures the flag is not checked, as the direct call is skipped for
  // them.
  const Case cases[] = {
      {17, 13, 17, 5, 32, true},     {61, 40, 61, 39, 32, true},    {1, 9, 1, 4, 32, true},
      {2, 9, 2, 8, 32, true},        {3, 700, 3, 3, 32, true},      {70, 510, 70, 2, 32, true},
      {83, 77, 83, 19, 32, true},    {16, 33, 16, 16, 32, true},    {31, 45, 31, 7, 32, true},
      {17, 13, 5, 4, 32, true},      {40, 30, 39, 29, 32, true},    {101, 67, 57, 31, 32, true},
      {200, 90, 21, 9, 32, true},    {333, 120, 17, 11, 32, true},  {64, 48, 63, 1, 32, true},
      {9, 300, 4, 2, 32, true},      {123, 45, 7, 44, 32, true},    {40, 30, 20, 15, 32, true},
      {24, 25, 8, 8, 32, true},      {36, 41, 9, 10, 32, true},     {50, 35, 10, 7, 32, true},
      {66, 67, 11, 11, 32, true},    {49, 70, 7, 10, 32, true},     {64, 73, 8, 9, 32, true},
      {77, 53, 30, 21, 32, true},    {19, 11, 1, 1, 32, true},      {255, 9, 1, 2, 32, true},
      {300, 7, 150, 6, 32, true},    {1001, 37, 333, 5, 32, true},  {23, 6, 7, 5, 32, true},
      {70, 520, 70, 2, 32, false},   {1000, 3, 3, 2, 32, false},
      {3, 700, 2, 2, 32, false},     {13, 7, 29, 15, 32, false},    {30, 20, 11, 20, 32, false},
      {40, 10, 44, 5, 32, false},    {41, 33, 17, 12, 24, false},   {47, 29, 47, 13, 24, false},
      {40, 30, 9, 2, 16, false},     {42, 30, 42, 7, 16, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.sw) + "x" + std::to_string(c.sh) + " -> " + std::to_string(c.dw) + "x" +
                 std::to_string(c.dh) + " at " + std::to_string(c.bits));
    auto source = MakeImage(c.sw, c.sh, c.bits);
    FillRandom(*source, static_cast<std::uint32_t>(c.sw * 7 + c.sh));
    std::vector<BYTE> plain;
    for (int level = 0; level < kCpuLevelCount; ++level) {
      CScopedCpuLevel forced(level);
      // Both forms start from fresh destinations at the same forced level, so the image form,
      // which may take the one-pass route, is compared with the row pipeline.
      auto fromImage = MakeImage(c.dw, c.dh, c.bits), fromRows = MakeImage(c.dw, c.dh, c.bits);
      ASSERT_EQ(ResizeImageMmx(*fromImage, *source), 1);
      RowFeed feed;
      feed.image = source.get();
      ASSERT_TRUE(ResizeFromRowsMmx(c.sw, c.sh, *fromRows, FeedRow, &feed));
      EXPECT_EQ(Pixels(*fromImage), Pixels(*fromRows)) << "level " << level;
      if (level == 0) {
        plain = Pixels(*fromImage);
      } else {
        EXPECT_EQ(Pixels(*fromImage), plain) << "level " << level;
      }
    }
    // Whether the one-pass routine took the picture (so that the cases above
    // cover it): it writes the whole destination, or nothing.
    const ReducePictureAreaRoutine reduce = kReducePictureAreaTable[1];
    // A null entry means there is no such routine to test. The depth test also protects the cast
    // below, since 16-bit pictures are surfaces and not memory images.
    if (reduce == nullptr || c.bits != 32) continue;
    CImageBuffer& from = static_cast<CImageBuffer&>(*source);
    CImageBuffer direct(c.dw, c.dh, 32);
    std::memset(direct.GetBits(), kResizeSentinel, static_cast<std::size_t>(direct.GetPitch() * c.dh));
    // The return value says whether the routine took the picture; the flag in the table records
    // which sizes it has to accept.
    EXPECT_EQ(reduce(direct.GetBits(), direct.GetPitch(), from.GetBits(), from.GetPitch(), c.sw, c.sh, c.dw, c.dh),
              c.onePass);
    if (c.onePass) {
      CScopedCpuLevel forced(0);
      auto expected = MakeImage(c.dw, c.dh, 32);
      ASSERT_EQ(ResizeImageMmx(*expected, *source), 1);
      EXPECT_EQ(Pixels(direct), Pixels(*expected));
    } else {
      // A refusal must come before the first write. The size leaves out padding, just as Pixels
      // does.
      EXPECT_EQ(Pixels(direct), std::vector<BYTE>(static_cast<std::size_t>(c.dw) * c.dh * 4, kResizeSentinel));
    }
  }
}

TEST(ResizeFromRows, FailuresInsideBecomeInternalErrors) {
  CImageBuffer source(8, 8, 32), destination(4, 4, 32);
  RowFeed feed;
  feed.image = &source;
  feed.throwAt = 3;
  // The std::runtime_error thrown by the callback at row 3 has to arrive as the library's own
  // error type, so callers need to catch just that one.
  EXPECT_THROW(ResizeFromRowsMmx(8, 8, destination, FeedRow, &feed), EMyInternalError);

  auto surface = std::make_unique<FakeSurface>(4, 4, 16, 32);
  surface->failLock = true;
  CRgbSurfaceImage locked(std::move(surface));
  RowFeed unused;
  unused.image = &source;
  // The destination is locked before the first row is requested: a failed lock returns false, and
  // the callback has not been called at all.
  EXPECT_FALSE(ResizeFromRowsMmx(8, 8, locked, FeedRow, &unused));
  EXPECT_TRUE(unused.asked.empty());
}

// ---- the double-precision plane resampler ----------------------------------------

TEST(ResamplePlane, OutputBytesRoundAndClamp) {
  // Conversion from double to byte: limit to 0 to 255 and round halves up. 100.5 gives 101, where
  // rounding halves to even would give 100.
  EXPECT_EQ(PlaneValueToByte(254.6), 255);
  EXPECT_EQ(PlaneValueToByte(-0.1), 0);
  EXPECT_EQ(PlaneValueToByte(300.0), 255);
  EXPECT_EQ(PlaneValueToByte(100.5), 101);
  // Exact odd values stay: halves are rounded up from the value itself.
  EXPECT_EQ(PlaneValueToByte(101.0), 101);
  EXPECT_EQ(PlaneValueToByte(100.49), 100);
}

TEST(ResamplePlane, RowReductionsFollowTheirWeights) {
  const BYTE row[] = {10, 20, 40, 80, 160};
  double out[2];
  AreaAverageRowF(out, row, 4, 2);
  // Two pixels an output: (10 + 20) / 2 and (40 + 80) / 2. No byte rounding happens at this stage.
  EXPECT_DOUBLE_EQ(out[0], 15.0);
  EXPECT_DOUBLE_EQ(out[1], 60.0);
  // 5 -> 2: boundaries at 1.5 (nearest 2) and 4: weights 1, 1, 1, -0.5 for
  // the first output and 1.5, 1 for the second; each adds up to 2.5.
  AreaAverageRowF(out, row, 5, 2);
  // The negative weight makes this (70 - 40) / 2.5 = 12, and the second output is (120 + 160) /
  // 2.5 = 112. Nothing is clamped in the row step.
  EXPECT_DOUBLE_EQ(out[0], (10 + 20 + 40 - 0.5 * 80) / 2.5);
  EXPECT_DOUBLE_EQ(out[1], (1.5 * 80 + 160) / 2.5);

  const BYTE two[] = {0, 100};
  double wide[4];
  // The values follow 100 x (x - 0.5), because pixel centres lie at 0.5 and 1.5. Left of the first
  // centre the line is extended to -50, which is outside a byte, so the result stays in double
  // precision until PlaneValueToByte limits it.
  LinearRowF(wide, two, 1, 2, 4);  // x = 0, 0.5, 1, 1.5
  EXPECT_DOUBLE_EQ(wide[0], -50.0);
  EXPECT_DOUBLE_EQ(wide[1], 0.0);
  EXPECT_DOUBLE_EQ(wide[2], 50.0);
  EXPECT_DOUBLE_EQ(wide[3], 100.0);
}

TEST(ResamplePlane, UniformPlanesStayUniformInEveryDirection) {
  struct Case {
    int sw, sh, dw, dh;
  };
  // Covers reduction in both directions, a mixture of both, enlargement, equal size and equal
  // height. If the weights of any output did not add up to their divisor, 101 would drift.
  for (const Case& c : {Case{6, 6, 4, 4}, Case{7, 5, 3, 2}, Case{5, 9, 8, 4}, Case{3, 3, 7, 5}, Case{9, 4, 9, 4},
                        Case{8, 3, 3, 3}}) {
    std::vector<BYTE> source(static_cast<std::size_t>(c.sw * c.sh), 101);
    // Starts at 0, so an output byte that was skipped fails as well.
    std::vector<BYTE> destination(static_cast<std::size_t>(c.dw * c.dh), 0);
    ResamplePlane8(destination.data(), source.data(), c.dw, c.dh, c.sw, c.sh);
    EXPECT_EQ(destination, std::vector<BYTE>(destination.size(), 101))
        << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh;
  }
}

TEST(ResamplePlane, FourRowsToTwoAndTheEnlargedRows) {
  const std::vector<BYTE> source = {10, 10, 20, 20, 30, 30, 61, 61};  // 2 x 4
  std::vector<BYTE> reduced(4);
  // Arguments are the destination size followed by the source size. The source rows hold 10, 20,
  // 30 and 61, so the two means are 15 and 45.5.
  ResamplePlane8(reduced.data(), source.data(), 2, 2, 2, 4);
  EXPECT_EQ(reduced, (std::vector<BYTE>{15, 15, 46, 46}));  // 45.5 rounds up

  std::vector<BYTE> taller(8);
  const std::vector<BYTE> two = {40, 40, 80, 80};  // 2 x 2
  ResamplePlane8(taller.data(), two.data(), 2, 4, 2, 2);
  // y = 0, 0.5, 1, 1.5: rows (0, 0), (0, 0) at 0.5, (0, 1) at 0, (1, 1) at -0.5.
  EXPECT_EQ(taller, (std::vector<BYTE>{40, 40, 40, 40, 40, 40, 80, 80}));
}

TEST(ScalePlane8Bilinear, CornerAlignedRampAndEdges) {
  const BYTE ramp[] = {0, 255, 0, 255};  // 2 x 2, rows alike
  BYTE out[4 * 3];
  // After the source size come the two pitches, destination first: 4 and 2 bytes.
  ScalePlane8Bilinear(out, 4, 3, ramp, 2, 2, 4, 2);
  for (int r = 0; r < 3; ++r) {
    EXPECT_EQ(std::vector<BYTE>(out + r * 4, out + r * 4 + 4), (std::vector<BYTE>{0, 85, 170, 255})) << r;
  }
  const BYTE column[] = {10, 20, 30, 40, 50, 60};  // 2 x 3
  BYTE one[3];
  // A single output column has no right corner to align with, and the step would divide by 4 - 4
  // style zero width; the left source column 10, 30, 50 is used unchanged.
  ScalePlane8Bilinear(one, 1, 3, column, 2, 3, 1, 2);
  EXPECT_EQ(std::vector<BYTE>(one, one + 3), (std::vector<BYTE>{10, 30, 50}));
  // Reducing keeps the corners.
  std::vector<BYTE> big(9 * 7);
  Lcg rng(8);
  for (auto& b : big) b = rng.Next();
  BYTE small[3 * 2];
  ScalePlane8Bilinear(small, 3, 2, big.data(), 9, 7, 3, 9);
  // The first and last output samples fall exactly on the source corners, so they are copied
  // without blending even in a 9 x 7 to 3 x 2 reduction.
  EXPECT_EQ(small[0], big[0]);
  EXPECT_EQ(small[5], big[9 * 7 - 1]);
}

// ---- planar YUV reducers ------------------------------------------------------------

TEST(ResizeYuv, FourRowsToTwoInBothArithmetics) {
  CYuvImage source(4, 4, kLayoutYuv420), destination(4, 2, kLayoutYuv420);
  const int rows[] = {10, 21, 255, 0};
  // Row means of 15.5 and 127.5 separate the two arithmetics: the integer form truncates to 15 and
  // 127, the plain form rounds to 16 and 128.
  for (int r = 0; r < 4; ++r) std::memset(source.GetYPlane() + r * 4, rows[r], 4);
  std::memset(source.GetUPlane(), 100, 4);
  std::memset(source.GetVPlane(), 200, 4);
  ASSERT_TRUE(ResizeYuvImageInteger(destination, source));
  EXPECT_EQ(destination.GetYPlane()[0], 15);  // truncated
  EXPECT_EQ(destination.GetYPlane()[4], 127);
  EXPECT_EQ(destination.GetUPlane()[0], 100);
  EXPECT_EQ(destination.GetVPlane()[0], 200);
  ASSERT_TRUE(ResizeYuvImagePlain(destination, source));
  EXPECT_EQ(destination.GetYPlane()[0], 16);  // 15.5 rounded
  EXPECT_EQ(destination.GetYPlane()[4], 128);
  EXPECT_EQ(destination.GetUPlane()[0], 100);

  // Equal heights: the integer rule scales by 0xFFFF / 65536.
  CYuvImage wide(4, 2, kLayoutYuv444), narrower(2, 2, kLayoutYuv444);
  std::memset(wide.GetBlock(), 100, static_cast<std::size_t>(wide.GetImageSize()));
  ASSERT_TRUE(ResizeYuvImageInteger(narrower, wide));
  // 100 x 65535 >> 16 is 99, a loss the plain form does not have. Tests of uniform frames have to
  // allow for it.
  EXPECT_EQ(narrower.GetYPlane()[3], 99);
  ASSERT_TRUE(ResizeYuvImagePlain(narrower, wide));
  EXPECT_EQ(narrower.GetYPlane()[3], 100);
}

// The bytes of every plane (without the padding of the plane sizes).
std::vector<BYTE> PlaneBytes(CYuvImage& image) {
  // Grey frames return after the luminance, since their chroma is a constant and holds no picture
  // data.
  std::vector<BYTE> all(image.GetYPlane(), image.GetYPlane() + image.GetWidth() * image.GetHeight());
  if (image.GetSubType() == kLayoutGrey420) return all;
  const I64 chroma = image.GetUPitch() * image.GetChromaRows();
  all.insert(all.end(), image.GetUPlane(), image.GetUPlane() + chroma);
  all.insert(all.end(), image.GetVPlane(), image.GetVPlane() + chroma);
  return all;
}

TEST(ResizeYuv, HorizontalIntegerReductions) {
  const BYTE row[] = {10, 20, 40, 80, 160};
  std::uint16_t out[2];
  // Five pixels to two gives 2.5 pixels an output, so the middle value 40 counts 20 on each side.
  AreaReduceRow16(out, row, 5, 2);
  // scale = floor(2 * 65536 / 5) = 26214; the third pixel split in halves.
  EXPECT_EQ(out[0], ((10 + 20 + 20) * 26214) >> 16);
  EXPECT_EQ(out[1], ((20 + 80 + 160) * 26214) >> 16);
  // Weights in 64ths: a whole pixel counts 64, the split one 32. Here 2 x 3200 / 5 >> 6 is exactly
  // 20 and 2 x 16640 / 5 >> 6 is 104, so this routine does not lose the level that AreaReduceRow16
  // does.
  AreaReduceRow6Bit(out, row, 5, 2);
  EXPECT_EQ(out[0], ((2 * (64 * 10 + 64 * 20 + 32 * 40)) / 5) >> 6);
  EXPECT_EQ(out[1], ((2 * (32 * 40 + 64 * 80 + 64 * 160)) / 5) >> 6);
}

// Both arithmetics stay close to each other; grey frames keep neutral
// chroma; the row-source forms equal the image forms.
TEST(ResizeYuv, LevelsAgreeAndRowSourcesMatchImages) {
  struct Case {
    int sw, sh, dw, dh, sub;
  };
  // The table takes in each sub-type, odd sizes, an equal height and, in the last case, an
  // enlargement.
  const Case cases[] = {{33, 21, 10, 7, kLayoutYuv420}, {32, 24, 16, 12, kLayoutYuv420},
                        {17, 9, 5, 9, kLayoutYuv444},   {20, 11, 7, 3, kLayoutYuv422},
                        {19, 13, 6, 5, kLayoutGrey420}, {8, 6, 12, 9, kLayoutYuv420}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.sw) + "x" + std::to_string(c.sh) + " -> " + std::to_string(c.dw) + "x" +
                 std::to_string(c.dh) + " sub-type " + std::to_string(c.sub));
    // Gentle gradients (their own per plane) for comparing the arithmetics.
    CYuvImage smooth(c.sw, c.sh, c.sub);
    for (int p = 0; p < 3; ++p) {
      BYTE* plane = p == 0 ? smooth.GetYPlane() : (p == 1 ? smooth.GetUPlane() : smooth.GetVPlane());
      const int w = p == 0 ? c.sw : static_cast<int>(smooth.GetUPitch());
      const int h = p == 0 ? c.sh : smooth.GetChromaRows();
      for (int y = 0; y < h; ++y) {
        // The largest value over these sizes is well below 255, so the gradient has no wrap-around
        // edge, at which the two arithmetics could differ widely.
        for (int x = 0; x < w; ++x) plane[y * w + x] = static_cast<BYTE>(40 + 2 * x + 3 * y + 20 * p);
      }
    }
    // The loop above also wrote a gradient into the chroma planes; grey frames need them back at
    // neutral before they are a valid source.
    if (c.sub == kLayoutGrey420) smooth.FillChromaGrey();
    CYuvImage plain(c.dw, c.dh, c.sub), integer(c.dw, c.dh, c.sub);
    ASSERT_TRUE(ResizeYuvImagePlain(plain, smooth));
    ASSERT_TRUE(ResizeYuvImageInteger(integer, smooth));
    const std::vector<BYTE> plainBytes = PlaneBytes(plain), integerBytes = PlaneBytes(integer);
    for (std::size_t i = 0; i < plainBytes.size(); ++i) {
      // Truncation in the integer form and rounding in the plain one add up over the two
      // directions, hence a tolerance of 4 instead of equality.
      ASSERT_NEAR(plainBytes[i], integerBytes[i], 4) << "byte " << i;
    }

    // Random frames for the row sources.
    CYuvImage source(c.sw, c.sh, c.sub);
    FillRandom(source, static_cast<std::uint32_t>(c.sw * c.sh));
    if (c.sub == kLayoutGrey420) source.FillChromaGrey();
    // Both results are overwritten with those of the random frame. From here on they are the
    // references for the row-source forms.
    ASSERT_TRUE(ResizeYuvImagePlain(plain, source));
    ASSERT_TRUE(ResizeYuvImageInteger(integer, source));
    if (c.sub == kLayoutGrey420) {
      // Twice the U size runs on through the V plane, which follows U in the block.
      for (I64 i = 0; i < plain.GetUSize() * 2; ++i) ASSERT_EQ(integer.GetUPlane()[i], 128);
    }

    // The row source delivers Y, U and V rows of each source row.
    struct Feed {
      CYuvImage* image;
      std::vector<int> asked;
    } feed{&source, {}};
    // The lambda captures nothing, so it converts to a plain function pointer; its state travels
    // through the user pointer as in FeedRow.
    auto rowSource = [](void* user, BYTE** buffer, int row) {
      auto* f = static_cast<Feed*>(user);
      f->asked.push_back(row);
      CYuvImage& img = *f->image;
      const int w = img.GetWidth();
      const I64 cw = img.GetUPitch();
      // Below 16 bits a pixel the chroma has half the rows, so source rows 4 and 5 both deliver
      // chroma row 2. The minimum keeps the last row of an odd height inside the plane. The other
      // layouts have one chroma row for each row.
      const int chromaRow = img.GetBitsPerPixel() < 16 ? std::min(row / 2, std::max(img.GetChromaRows() - 1, 0)) : row;
      // The buffer holds the luminance row, then the U row at offset w, then the V row at w + cw,
      // without gaps.
      std::memcpy(*buffer, img.GetYPlane() + static_cast<I64>(row) * w, static_cast<std::size_t>(w));
      if (cw > 0 && img.GetChromaRows() > 0) {
        std::memcpy(*buffer + w, img.GetUPlane() + chromaRow * cw, static_cast<std::size_t>(cw));
        std::memcpy(*buffer + w + cw, img.GetVPlane() + chromaRow * cw, static_cast<std::size_t>(cw));
      }
    };
    for (int level = 0; level < kCpuLevelCount; ++level) {
      CYuvImage fromRows(c.dw, c.dh, c.sub);
      // Level 1 uses the integer arithmetic and the other levels the plain one, so each has to be
      // compared with its own image form.
      CYuvImage& fromImage = level == 1 ? integer : plain;
      feed.asked.clear();
      ASSERT_TRUE(ResizeYuvFromRowsTable[level](c.sw, c.sh, fromRows, rowSource, &feed));
      EXPECT_EQ(PlaneBytes(fromRows), PlaneBytes(fromImage)) << "level " << level;
      // Unlike ResizeFromRowsMmx, which may ask for a row twice, the planar form requests every
      // source row exactly once and in order, even when it enlarges.
      ASSERT_EQ(static_cast<int>(feed.asked.size()), c.sh);
      for (int r = 0; r < c.sh; ++r) ASSERT_EQ(feed.asked[static_cast<std::size_t>(r)], r);
    }
  }
}

}  // namespace
