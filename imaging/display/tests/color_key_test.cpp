// Colour keys and bands.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "imaging/core/cpu_info.h"
#include "imaging/display/color_key.h"
#include "imaging/display/image_bands.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/image_fill.h"
#include "imaging/model/yuv_image.h"

namespace {

// Pixel-order colours (blue in byte 0).
constexpr DWORD kA = 0x102030;
constexpr DWORD kB = 0x405060;
constexpr DWORD kC = 0x708090;
constexpr DWORD kD = 0xA0B0C0;

void Set(CBaseImage& image, int x, int y, DWORD color) { FillImageRect(image, x, y, 1, 1, color); }
DWORD Get(CBaseImage& image, int x, int y) { return GetPixelColor(image, x, y); }
// Points at byte 0 of the pixel, so that a test can check a single byte of it, such as the fourth
// byte of a 32-bit pixel.
BYTE* Pixel(CImageBuffer& image, int x, int y) {
  return image.GetBits() + image.GetPitch() * y + x * image.GetBytesPerPixel();
}

std::unique_ptr<CImageBuffer> Filled(int w, int h, int bits, DWORD color) {
  auto image = std::make_unique<CImageBuffer>(w, h, bits);
  image->Clear();
  FillImageRect(*image, 0, 0, w, h, color);
  return image;
}

}  // namespace

// ---- colour keys ------------------------------------------------------------------

TEST(ColorKeyTest, BackgroundIsTheCommonestCorner) {
  // Each row colours the four corners and expects the colour that the most corners share. On a tie
  // the corner that comes first wins, in the order top left, top right, bottom left, bottom right;
  // four different colours therefore give the top left one, while two equal bottom corners beat
  // two single top ones.
  struct Case {
    DWORD topLeft, topRight, bottomLeft, bottomRight, expected;
  };
  const Case cases[] = {
      {kA, kB, kB, kA, kA},  // tie: the first in order
      {kB, kA, kA, kB, kB},
      {kA, kB, kC, kD, kA},
      {kA, kB, kC, kC, kC},
      {kD, kD, kD, kA, kD},
  };
  for (const Case& c : cases) {
    // The sides differ, so a guess that exchanged width and height would not find the four
    // colours.
    CImageBuffer image(5, 4, 24);
    image.Clear();
    Set(image, 0, 0, c.topLeft);
    Set(image, 4, 0, c.topRight);
    Set(image, 0, 3, c.bottomLeft);
    Set(image, 4, 3, c.bottomRight);
    EXPECT_EQ(GuessBackgroundColor(image), c.expected);
  }
}

TEST(ColorKeyTest, ReplaceColorAndMaskImages) {
  for (int depth : {24, 32}) {
    SCOPED_TRACE(depth);
    auto image = Filled(3, 2, depth, kA);
    Set(*image, 1, 0, kB);
    Set(*image, 2, 1, kC);
    if (depth == 32) {
      Pixel(*image, 1, 1)[3] = 0x55;  // the fourth byte is not compared
    }
    // The rows are now kD, kB, kD and kD, kD, kC, so both pixels that differed from kA must have
    // kept their colour.
    ReplaceColor(*image, kA, kD);
    EXPECT_EQ(Get(*image, 0, 0), kD);
    EXPECT_EQ(Get(*image, 1, 1), kD);
    EXPECT_EQ(Get(*image, 1, 0), kB);
    if (depth == 32) {
      EXPECT_EQ(Pixel(*image, 1, 1)[3], 0x55);
    }

    // Key -1: the guessed background (kD at three corners).
    for (int maskDepth : {8, 24, 32}) {
      // The mask holds 255 where the pixel equals the key and 0 elsewhere, at each of the three
      // depths.
      auto mask = CreateColorMaskImage(*image, -1, maskDepth);
      ASSERT_TRUE(mask);
      EXPECT_EQ(mask->GetBitsPerPixel(), maskDepth);
      EXPECT_EQ(Pixel(*mask, 0, 0)[0], 255);
      EXPECT_EQ(Pixel(*mask, 1, 0)[0], 0);
      EXPECT_EQ(Pixel(*mask, 2, 1)[0], 0);
      if (maskDepth >= 24) {
        EXPECT_EQ(Pixel(*mask, 0, 0)[2], 255);
      }
      // The fourth byte of a 32-bit mask stays 0 even where the colour bytes are 255.
      if (maskDepth == 32) {
        EXPECT_EQ(Pixel(*mask, 0, 0)[3], 0);
      }
    }
    // With kB as the key the marking turns round: the one kB pixel is 255 and the former
    // background is 0.
    auto byKey = CreateColorMaskImage(*image, static_cast<int>(kB), 24);
    EXPECT_EQ(Pixel(*byKey, 1, 0)[1], 255);
    EXPECT_EQ(Pixel(*byKey, 0, 0)[1], 0);
    // A mask depth of 16 is refused with null.
    EXPECT_FALSE(CreateColorMaskImage(*image, -1, 16));
  }
  MakeBackgroundTransparent(nullptr, 0);  // nothing for null
  auto image = Filled(2, 2, 24, kA);
  Set(*image, 1, 1, kB);
  // Three of the four corners are kA, so kA is the guessed background and becomes kC, while the kB
  // corner stays.
  MakeBackgroundTransparent(image.get(), kC);
  EXPECT_EQ(Get(*image, 0, 0), kC);
  EXPECT_EQ(Get(*image, 1, 1), kB);
}

TEST(ColorKeyTest, BlitWithColorKeyTolerance) {
  // Source pixels at a distance of 0, 2, 3 and 6 (in one byte) from the key,
  // and one below 0 after clamping.
  const DWORD key = 0x102030;
  const DWORD pixels[5] = {0x102030, 0x102032, 0x10202D, 0x102036, 0x000000};
  struct Case {
    int tolerance;
    int keyOverride;  // 0: use `key`
    bool copied[5];
  };
  // False means that the pixel matched the key and the destination kept kD. With tolerance 3 the
  // pixel 0x10202D, 3 below the key in byte 0, is left out, while 0x102036, 6 above it, is copied.
  // A negative tolerance acts like 0, where just the exact key is left out.
  const Case cases[] = {
      {0, 0, {false, true, true, true, true}},
      {-4, 0, {false, true, true, true, true}},
      {2, 0, {false, false, true, true, true}},
      {3, 0, {false, false, false, true, true}},
      {6, 0, {false, false, false, false, true}},
      // Key near 0: the range clamps at 0 and still matches black.
      {0x30, 0, {false, false, false, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tolerance);
    CImageBuffer source(5, 1, 24);
    for (int x = 0; x < 5; ++x) Set(source, x, 0, pixels[x]);
    // kD is none of the source colours, so a copied pixel and a skipped one cannot be confused.
    // The depths differ on purpose of the check: 24-bit pixels must arrive unchanged in a 32-bit
    // image.
    auto destination = Filled(5, 1, 32, kD);
    BlitWithColorKey(*destination, 0, 0, source, static_cast<int>(key), c.tolerance);
    for (int x = 0; x < 5; ++x) {
      EXPECT_EQ(Get(*destination, x, 0), c.copied[x] ? pixels[x] : kD) << x;
    }
  }
  // Key -1: the source's background.
  CImageBuffer source(3, 3, 24);
  FillImageRect(source, 0, 0, 3, 3, kA);
  Set(source, 1, 1, kB);
  auto destination = Filled(3, 3, 24, kC);
  // The corners are all kA, so that colour is skipped and the kB pixel in the middle is the one
  // copied.
  BlitWithColorKey(*destination, 0, 0, source, -1, 0);
  EXPECT_EQ(Get(*destination, 0, 0), kC);
  EXPECT_EQ(Get(*destination, 1, 1), kB);
}

TEST(ColorKeyTest, BlitWithColorKeyStaysInsideTheDestination) {
  auto source = Filled(4, 4, 24, kB);
  auto destination = Filled(3, 3, 24, kA);
  // At (2, -2) the first two source rows fall above the destination. Source rows 2 and 3 land in
  // rows 0 and 1, and source column 0 lands in column 2, the last one. The key kC does not occur
  // in the source, so the missing pixels are missing because of the clipping alone.
  BlitWithColorKey(*destination, 2, -2, *source, static_cast<int>(kC), 0);
  EXPECT_EQ(Get(*destination, 2, 0), kB);
  EXPECT_EQ(Get(*destination, 2, 1), kB);
  EXPECT_EQ(Get(*destination, 2, 2), kA);
  EXPECT_EQ(Get(*destination, 1, 0), kA);
  // Both positions miss the destination completely: columns -10 to -7, and rows from 50 on.
  // Nothing may be written.
  BlitWithColorKey(*destination, -10, 0, *source, static_cast<int>(kC), 0);
  BlitWithColorKey(*destination, 0, 50, *source, static_cast<int>(kC), 0);
  EXPECT_EQ(Get(*destination, 0, 0), kA);
}

// ---- bands ----------------------------------------------------------------------------

TEST(BandsTest, NegativeLengthsRunToTheEdge) {
  // Height -1 at y = 10 of 100 rows: rows 10 to 99.
  auto image = Filled(20, 100, 24, 0);
  // RGB(0x11, 0x22, 0x33) is 0x00332211 as a COLORREF and must read back as 0x112233 in pixel
  // order.
  DrawVerticalBand(*image, 3, 10, -1, RGB(0x11, 0x22, 0x33), 2);
  for (int y = 0; y < 100; ++y) {
    const DWORD expected = y >= 10 ? 0x112233u : 0u;
    EXPECT_EQ(Get(*image, 3, y), expected) << y;
    EXPECT_EQ(Get(*image, 4, y), expected) << y;
    EXPECT_EQ(Get(*image, 5, y), 0u);
  }
  // Width -1 at x = 15 of 20 columns: columns 15 to 19; the COLORREF's
  // red lands in byte 2.
  DrawHorizontalBand(*image, 15, 0, -1, RGB(0xFF, 0, 0), 3);
  EXPECT_EQ(Get(*image, 15, 0), 0xFF0000u);
  EXPECT_EQ(Get(*image, 19, 2), 0xFF0000u);
  EXPECT_EQ(Get(*image, 14, 0), 0u);
  EXPECT_EQ(Get(*image, 15, 3), 0u);
  // Row 0, pixel 15 at 3 bytes each, byte 2.
  EXPECT_EQ(image->GetBits()[15 * 3 + 2], 0xFF);
}

TEST(BandsTest, OutlineOfThickness) {
  auto image = Filled(8, 8, 32, 0);
  // The outer rectangle covers columns 1 to 6 and rows 1 to 5. Bands of 2 leave columns 3 and 4 of
  // row 3 free, so 30 - 2 = 28 pixels are coloured, and the corners where bands overlap count
  // once.
  DrawRectOutline(*image, 1, 1, 6, 5, RGB(0, 0, 0xFF), 2);
  int count = 0;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      const bool inside = x >= 1 && x < 7 && y >= 1 && y < 6;
      const bool hole = x >= 3 && x < 5 && y >= 3 && y < 4;
      const bool band = inside && !hole;
      EXPECT_EQ(Get(*image, x, y), band ? 0x0000FFu : 0u) << x << "," << y;
      count += band;
    }
  }
  EXPECT_EQ(count, 30 - 2);
}
