#include "imaging/filters/image_filters.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "imaging/core/cpu_info.h"
#include "imaging/core/parallel_rows.h"
#include "imaging/filters/color_matrix.h"
#include "imaging/filters/sharpen_smooth.h"
#include "imaging/filters/tests/filter_test_images.h"
#include "imaging/model/image_view.h"

namespace {

using filter_test::Bgr;
using filter_test::GetPixel;
using filter_test::Grey;
using filter_test::MakeImage;
using filter_test::Pixel;
using filter_test::SetPixel;
using filter_test::Snapshot;

class DepthTest : public ::testing::TestWithParam<int> {};
INSTANTIATE_TEST_SUITE_P(Depths, DepthTest, ::testing::Values(24, 32));

// ---- rotation ---------------------------------------------------------------

TEST_P(DepthTest, RotateQuarterTurnsOfFourByTwo) {
  // a b c d        left turn:  d h     right turn:  e a
  // e f g h                    c g                  f b
  //                            b f                  g c
  //                            a e                  h d
  const int bits = GetParam();
  auto source = MakeImage(4, 2, bits, [](int x, int y) {
    return Bgr(static_cast<std::uint8_t>(10 * x + y), static_cast<std::uint8_t>(100 + x),
               static_cast<std::uint8_t>(200 + y), 0x55);
  });
  auto id = [&](char c) {
    const int i = c - 'a';
    return GetPixel(*source, i % 4, i / 4);
  };
  const char* left[4] = {"dh", "cg", "bf", "ae"};
  const char* right[4] = {"ea", "fb", "gc", "hd"};
  for (bool counterClockwise : {true, false}) {
    auto rotated = RotateImage90(source.get(), counterClockwise);
    ASSERT_NE(rotated, nullptr);
    EXPECT_EQ(rotated->GetWidth(), 2);
    EXPECT_EQ(rotated->GetHeight(), 4);
    EXPECT_EQ(rotated->GetBitsPerPixel(), bits);
    const char** layout = counterClockwise ? left : right;
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 2; ++x) {
        Pixel expected = id(layout[y][x]);
        expected[3] = 0;  // the fourth byte is not copied
        EXPECT_EQ(GetPixel(*rotated, x, y), expected) << counterClockwise << " " << x << "," << y;
      }
    }
  }
}

TEST(RotateImage90Test, RefusesNullAndOtherDepths) {
  EXPECT_EQ(RotateImage90(nullptr, true), nullptr);
  auto grey = MakeImage(3, 3, 8);
  EXPECT_EQ(RotateImage90(grey.get(), false), nullptr);
  auto tiny = MakeImage(1, 1, 24, [](int, int) { return Bgr(1, 2, 3); });
  auto rotated = RotateImage90(tiny.get(), true);
  ASSERT_NE(rotated, nullptr);
  EXPECT_EQ(GetPixel(*rotated, 0, 0), Bgr(1, 2, 3));
}

// ---- frame ------------------------------------------------------------------

// Rows of '#' (frame colour) and '.' (untouched) for a 10 x 10 image.
void ExpectFrame(CImageBuffer& image, const std::vector<std::string>& rows, Pixel frame,
                 Pixel background) {
  for (int y = 0; y < static_cast<int>(rows.size()); ++y) {
    for (int x = 0; x < static_cast<int>(rows[y].size()); ++x) {
      EXPECT_EQ(GetPixel(image, x, y), rows[y][x] == '#' ? frame : background)
          << "at " << x << "," << y;
    }
  }
}

TEST_P(DepthTest, FrameBandsAndClipping) {
  const int bits = GetParam();
  const Pixel background = Grey(9, bits == 32 ? 0x77 : 0);
  // COLORREF red 1, green 2, blue 3: red goes to byte 2; a fourth byte 0.
  const Pixel frame = Bgr(3, 2, 1, 0);
  struct Case {
    RECT rect;
    int thickness;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      // Plain frame of thickness 2 inside (1, 1)-(8, 9).
      {{1, 1, 8, 9},
       2,
       {"..........", ".#######..", ".#######..", ".##...##..", ".##...##..", ".##...##..",
        ".##...##..", ".#######..", ".#######..", ".........."}},
      // Past the left edge: no left band.
      {{-2, 1, 6, 8},
       1,
       {"..........", "######....", ".....#....", ".....#....", ".....#....", ".....#....",
        ".....#....", "######....", "..........", ".........."}},
      // Past the bottom and right edges: no bottom or right band; the left
      // band runs to the bottom of the image.
      {{6, 7, 14, 20},
       1,
       {"..........", "..........", "..........", "..........", "..........", "..........",
        "..........", "......####", "......#...", "......#..."}},
      // Thickness 10 in a rect 3 wide and 6 high: 3 thick, the rect filled.
      {{2, 2, 5, 8},
       10,
       {"..........", "..........", "..###.....", "..###.....", "..###.....", "..###.....",
        "..###.....", "..###.....", "..........", ".........."}},
  };
  for (const Case& c : cases) {
    auto image = MakeImage(10, 10, bits, [&](int, int) { return background; });
    DrawImageFrame(image.get(), c.rect, c.thickness, RGB(1, 2, 3));
    ExpectFrame(*image, c.rows, frame, background);
  }
}

TEST(DrawImageFrameTest, ThicknessTenInSixByTwentyRectIsSixThick) {
  auto image = MakeImage(10, 30, 24);
  DrawImageFrame(image.get(), RECT{2, 5, 8, 25}, 10, RGB(255, 255, 255));
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 10; ++x) {
      const bool inside = x >= 2 && x < 8 && y >= 5 && y < 25;
      EXPECT_EQ(GetPixel(*image, x, y), inside ? Grey(255) : Grey(0)) << x << "," << y;
    }
  }
}

TEST(DrawImageFrameTest, EmptyOrOutsideRectsDrawNothing) {
  auto image = MakeImage(10, 10, 32, nullptr, 0x11);
  const auto before = Snapshot(*image);
  const RECT rects[] = {{5, 5, 5, 8},   {5, 5, 8, 5},  {-8, 0, -1, 5}, {0, -8, 5, -1},
                        {12, 0, 20, 5}, {0, 12, 5, 20}, {6, 6, 2, 2}};
  for (const RECT& rect : rects) DrawImageFrame(image.get(), rect, 2, RGB(1, 2, 3));
  DrawImageFrame(image.get(), RECT{1, 1, 5, 5}, 0, RGB(1, 2, 3));
  DrawImageFrame(nullptr, RECT{1, 1, 5, 5}, 1, RGB(1, 2, 3));
  EXPECT_EQ(Snapshot(*image), before);
}

// ---- emboss -----------------------------------------------------------------

TEST_P(DepthTest, EmbossFlatImageIsGrey) {
  auto source = MakeImage(12, 9, GetParam(), [](int, int) { return Bgr(40, 90, 200, 7); });
  auto destination = MakeImage(12, 9, GetParam(), nullptr, 0xEE);
  EmbossImage(*source, *destination, 3);
  for (int y = 0; y < 9; ++y) {
    for (int x = 0; x < 12; ++x) {
      EXPECT_EQ(GetPixel(*destination, x, y), Grey(128, GetParam() == 32 ? 0xEE : 0));
    }
  }
}

TEST(EmbossImageTest, DifferenceWithLowerLeftPixel) {
  // Depth 1 on 4 x 4: row 0, row 3 and column 0 grey; pixel (x, y) against
  // source (x - 1, y + 1).
  auto source = MakeImage(4, 4, 24, [](int, int) { return Grey(0); });
  SetPixel(*source, 1, 1, Bgr(10, 20, 31));     // sum 61
  SetPixel(*source, 1, 2, Bgr(10, 20, 31));     // sum 61
  SetPixel(*source, 2, 2, Bgr(255, 255, 255));  // sum 765
  SetPixel(*source, 2, 3, Bgr(255, 255, 255));  // sum 765
  auto destination = MakeImage(4, 4, 24);
  EmbossImage(*source, *destination, 1);
  // (1, 1): 61 - 0 -> 61 / 3 + 128 = 148; (2, 1): 0 - 61 -> -20 + 128 = 108
  // (truncated toward zero); (3, 1): 0 - 765 -> -255 + 128, clamped to 0;
  // (1, 2): 61 - 0 -> 148; (2, 2): 765 - 0 -> 383, clamped to 255; (3, 2):
  // 0 - 765 -> 0.
  const int expected[4][4] = {
      {128, 128, 128, 128}, {128, 148, 108, 0}, {128, 148, 255, 0}, {128, 128, 128, 128}};
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      EXPECT_EQ(GetPixel(*destination, x, y), Grey(static_cast<std::uint8_t>(expected[y][x])))
          << x << "," << y;
    }
  }
}

// ---- oil paint --------------------------------------------------------------

// Runs the filter on a one-channel pattern (all three bytes equal) and
// returns the output values.
std::vector<int> OilPaint(int width, int height, const std::vector<int>& values, int radius,
                          int bits = 24) {
  auto source = MakeImage(width, height, bits, [&](int x, int y) {
    return Grey(static_cast<std::uint8_t>(values[static_cast<std::size_t>(y * width + x)]));
  });
  auto destination = MakeImage(width, height, bits, nullptr, 0xEE);
  OilPaintImage(*source, *destination, radius);
  std::vector<int> out;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Pixel p = GetPixel(*destination, x, y);
      EXPECT_TRUE(p[0] == p[1] && p[1] == p[2]);
      out.push_back(p[0]);
    }
  }
  return out;
}

TEST(OilPaintImageTest, MostFrequentLevelOfTheWindow) {
  // One row, radius 1: windows (0,0,1) (0,1,2) (1,2,3) (2,3,4) (3,4,4), the
  // edge columns repeated; values are levels of 8.
  EXPECT_EQ(OilPaint(5, 1, {8, 16, 16, 40, 40}, 1), (std::vector<int>{8, 16, 16, 40, 40}));
  // Three different levels once each: the lowest wins.
  EXPECT_EQ(OilPaint(3, 1, {40, 16, 8}, 1)[1], 8);
  // Radius 0 rounds each value down to its level.
  EXPECT_EQ(OilPaint(3, 1, {7, 100, 255}, 0), (std::vector<int>{0, 96, 248}));
}

TEST(OilPaintImageTest, WindowRunsDownwardOnly) {
  // One column, radius 1: row y sees rows y, y + 1, y + 2 (held at the last
  // row), never the rows above.
  EXPECT_EQ(OilPaint(1, 5, {0, 0, 80, 80, 80}, 1), (std::vector<int>{0, 80, 80, 80, 80}));
}

TEST_P(DepthTest, OilPaintNarrowImagesStayInsideTheirRows) {
  // Radius 4 on images narrower than the window: the edge pixels repeat.
  for (int width : {1, 2, 3, 5}) {
    std::vector<int> values(static_cast<std::size_t>(width) * 2);
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = 200;
    for (int v : OilPaint(width, 2, values, 4, GetParam())) EXPECT_EQ(v, 200);
  }
}

// ---- per-pixel maps ---------------------------------------------------------

TEST_P(DepthTest, InvertGreyAndSepiaOfOnePixel) {
  const int bits = GetParam();
  const std::uint8_t fourth = bits == 32 ? 0x66 : 0;
  auto source = MakeImage(2, 1, bits, [](int x, int) {
    return x == 0 ? Bgr(30, 60, 90, 1) : Bgr(10, 20, 40, 1);
  });
  auto destination = MakeImage(2, 1, bits, nullptr, 0x66);

  InvertImage(*source, *destination);
  EXPECT_EQ(GetPixel(*destination, 1, 0), Bgr(245, 235, 215, fourth));

  GreyImage(*source, *destination);
  EXPECT_EQ(GetPixel(*destination, 0, 0), Grey(60, fourth));
  EXPECT_EQ(GetPixel(*destination, 1, 0), Grey(23, fourth));  // 70 / 3

  // Grey 60 in green; red = curve(180, 0, 70) of 90 = 151; blue =
  // curve(70, 70, 0) of 30 = 13.
  SepiaImage(*source, *destination);
  EXPECT_EQ(GetPixel(*destination, 0, 0), Bgr(13, 60, 151, fourth));
}

TEST(ToneCurveTest, KnownCurves) {
  std::uint8_t table[256];
  BuildToneCurve(128, 0, table, 0);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(table[i], i);
  BuildToneCurve(180, 0, table, 70);
  EXPECT_EQ(table[0], 70);
  EXPECT_EQ(table[1], 72);
  EXPECT_EQ(table[128], 177);
  EXPECT_EQ(table[255], 255);
  BuildToneCurve(70, 70, table, 0);
  EXPECT_EQ(table[0], 0);
  EXPECT_EQ(table[128], 79);
  EXPECT_EQ(table[255], 185);
  // A gamma so high that the exponent is negative: no undefined values.
  BuildToneCurve(1000, 0, table, 20);
  EXPECT_EQ(table[0], 20);
  EXPECT_EQ(table[255], 255);
}

TEST(ToneCurveTest, ApplyMapsOneChannelOrAll) {
  auto source = MakeImage(1, 1, 32, [](int, int) { return Bgr(0, 255, 128, 9); });
  auto destination = MakeImage(1, 1, 32, nullptr, 0x33);
  ApplyToneCurve(*destination, *source, 1, 70, 70, 0);
  EXPECT_EQ(GetPixel(*destination, 0, 0), Bgr(0x33, 185, 0x33, 0x33));
  ApplyToneCurve(*destination, *source, -1, 0, 180, 70);
  EXPECT_EQ(GetPixel(*destination, 0, 0), Bgr(70, 255, 177, 0x33));
  ApplyToneCurve(*destination, *source, 3, 0, 128, 0);  // no such channel
  EXPECT_EQ(GetPixel(*destination, 0, 0), Bgr(70, 255, 177, 0x33));
}

// ---- equalisation -----------------------------------------------------------

TEST(EqualizeImageTest, TableFromSamplesBelow) {
  // Three samples of 0 and three of 255: table[0] = 0, table[i > 0] = 3 *
  // 255 / 6 = 127.
  auto source = MakeImage(2, 1, 24, [](int x, int) { return Grey(x == 0 ? 0 : 255); });
  auto destination = MakeImage(2, 1, 24);
  EqualizeImage(*source, *destination);
  EXPECT_EQ(GetPixel(*destination, 0, 0), Grey(0));
  EXPECT_EQ(GetPixel(*destination, 1, 0), Grey(127));
}

TEST(EqualizeImageTest, LargeImageTableIsMonotonicWithoutOverflow) {
  // 4000 x 3000 x 3 samples: (samples below) x 255 passes 32 bits.
  const int width = 4000;
  const int height = 3000;
  auto image = std::make_unique<CImageBuffer>(width, height, 32);
  ASSERT_NE(image->GetBits(), nullptr);
  filter_test::Lcg rng(7);
  for (int y = 0; y < height; ++y) {
    BYTE* row = image->GetBits() + static_cast<std::int64_t>(y) * image->GetPitch();
    for (int x = 0; x < width; ++x) {
      // The left half black, the right half spread over 128..255.
      const auto v = static_cast<BYTE>(x < width / 2 ? 0 : 128 + rng.Next() % 128);
      row[x * 4] = row[x * 4 + 1] = row[x * 4 + 2] = v;
    }
  }
  std::uint8_t table[256];
  ASSERT_TRUE(BuildEqualizeTable(*image, table));
  EXPECT_EQ(table[0], 0);
  for (int i = 1; i < 256; ++i) EXPECT_LE(table[i - 1], table[i]);
  // Half the samples are 0: everything from 1 to 128 maps to 127.
  EXPECT_EQ(table[1], 127);
  EXPECT_EQ(table[128], 127);
  EXPECT_GE(table[255], 253);
}

// ---- brightness and contrast ------------------------------------------------

TEST(AdjustBrightnessContrastTest, KnownScalesAndOffsets) {
  struct Case {
    int brightness;
    int contrast;
    std::uint8_t in;
    std::uint8_t out;
  };
  const Case cases[] = {
      // Brightness 100: scale 1.5, offset 0.
      {100, 0, 100, 150}, {100, 0, 1, 1}, {100, 0, 200, 255},
      // Contrast 100: scale 1.5, offset -128.
      {0, 100, 200, 172}, {0, 100, 50, 0},
      // Both -100: scale 0.25, offset 64.
      {-100, -100, 255, 127}, {-100, -100, 0, 64},
  };
  for (const Case& c : cases) {
    // All four bytes of a 32-bit pixel are mapped.
    auto source = MakeImage(1, 1, 32, [&](int, int) { return Grey(c.in, c.in); });
    auto destination = MakeImage(1, 1, 32);
    AdjustBrightnessContrast(*destination, *source, c.brightness, c.contrast);
    EXPECT_EQ(GetPixel(*destination, 0, 0), Grey(c.out, c.out))
        << c.brightness << " " << c.contrast << " " << int{c.in};
  }
}

TEST_P(DepthTest, BrightnessContrastZeroCopies) {
  filter_test::Lcg rng(3);
  auto source = MakeImage(5, 3, GetParam(), [&](int, int) {
    return Bgr(static_cast<std::uint8_t>(rng.Next()), static_cast<std::uint8_t>(rng.Next()),
               static_cast<std::uint8_t>(rng.Next()), static_cast<std::uint8_t>(rng.Next()));
  });
  auto destination = MakeImage(5, 3, GetParam());
  AdjustBrightnessContrast(*destination, *source, 0, 0);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) EXPECT_EQ(GetPixel(*destination, x, y), GetPixel(*source, x, y));
  }
}

// ---- hue and saturation -----------------------------------------------------

TEST_P(DepthTest, HueSaturationKnownPixels) {
  struct Case {
    int hue;
    int saturation;
    int brightness;
    Pixel in;
    Pixel out;
  };
  const Case cases[] = {
      // Nothing to do leaves every pixel as it was (no level lost to the
      // rounding of the rotations).
      {0, 0, 0, Bgr(200, 50, 100), Bgr(200, 50, 100)},
      {0, 0, 0, Bgr(255, 255, 255), Bgr(255, 255, 255)},
      // Saturation -100: grey by the weights 0.3086, 0.6094, 0.082 in 16.16
      // (20224 R + 39937 G + 5373 B) >> 16 = 77.
      {0, -100, 0, Bgr(200, 50, 100), Bgr(77, 77, 77)},
      // Brightness 100 doubles, clamped.
      {0, 0, 100, Bgr(20, 50, 100), Bgr(40, 100, 200)},
      {0, 0, 100, Bgr(20, 50, 200), Bgr(40, 100, 255)},
      // Brightness -100 makes black.
      {90, 0, -100, Bgr(20, 50, 200), Bgr(0, 0, 0)},
      // Hue 180 turns red to cyan: (-4131 x 255) >> 16 -> 0 and
      // (61404 x 255) >> 16 = 238.
      {180, 0, 0, Bgr(0, 0, 255), Bgr(238, 238, 0)},
  };
  for (const Case& c : cases) {
    const std::uint8_t fourth = GetParam() == 32 ? 0x5A : 0;
    auto source = MakeImage(1, 1, GetParam(), [&](int, int) { return c.in; });
    auto destination = MakeImage(1, 1, GetParam(), nullptr, 0x5A);
    AdjustHueSaturation(*destination, *source, c.hue, c.saturation, c.brightness);
    Pixel expected = c.out;
    expected[3] = fourth;
    EXPECT_EQ(GetPixel(*destination, 0, 0), expected)
        << c.hue << " " << c.saturation << " " << c.brightness;
  }
}

TEST(ColorMatrixTest, FixedPointOfKnownMatrices) {
  CColorMatrix identity;
  identity.RotateHue(0);
  identity.UpdateFixed();
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) EXPECT_EQ(identity.fixed[i][j], i == j ? 65536 : 0);
  }
  EXPECT_EQ(identity.sectorMask, 0x3F);

  CColorMatrix grey;
  grey.Saturate(-100);
  grey.UpdateFixed();
  for (int j = 0; j < 3; ++j) {
    EXPECT_EQ(grey.fixed[0][j], 20224);  // 0.3086 x 65536 = 20224.3
    EXPECT_EQ(grey.fixed[1][j], 39937);  // 0.6094 x 65536 = 39937.6
    EXPECT_EQ(grey.fixed[2][j], 5373);   // 0.082 x 65536 = 5373.95
  }
}

// ---- sharpen ----------------------------------------------------------------

TEST_P(DepthTest, SharpenNeedsSixteenBySixteen) {
  for (auto [w, h] : {std::pair{15, 20}, std::pair{20, 15}, std::pair{1, 1}, std::pair{8, 30}}) {
    auto source = MakeImage(w, h, GetParam(), [](int x, int) { return Grey(x * 10 % 256); });
    auto destination = MakeImage(w, h, GetParam(), nullptr, 0xAB);
    const auto before = Snapshot(*destination);
    SharpenImage(*source, *destination, 256);
    EXPECT_EQ(Snapshot(*destination), before) << w << "x" << h;
  }
}

TEST_P(DepthTest, SharpenAmountZeroCopiesColourBytes) {
  const bool has4 = GetParam() == 32;
  filter_test::Lcg rng(11);
  auto source = MakeImage(16, 16, GetParam(), [&](int, int) {
    return Bgr(static_cast<std::uint8_t>(rng.Next()), static_cast<std::uint8_t>(rng.Next()),
               static_cast<std::uint8_t>(rng.Next()), 0x40);
  });
  auto destination = MakeImage(16, 16, GetParam(), nullptr, 0xAB);
  SharpenImage(*source, *destination, 0);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      Pixel expected = GetPixel(*source, x, y);
      const bool edge = x == 0 || y == 0 || x == 15 || y == 15;
      // The fourth byte: 0 on the outer ring, copied inside.
      expected[3] = has4 ? (edge ? 0 : 0x40) : 0;
      EXPECT_EQ(GetPixel(*destination, x, y), expected) << x << "," << y;
    }
  }
}

TEST_P(DepthTest, SharpenKnownPixels) {
  // Amount 256: c = 96; interior weights 256 and 24; edge rule
  // (P x 1024 - 96 S) >> 8.
  const bool has4 = GetParam() == 32;
  auto source = MakeImage(16, 16, GetParam(), [](int, int) { return Grey(100, 50); });
  SetPixel(*source, 5, 5, Grey(200, 50));
  SetPixel(*source, 0, 9, Grey(120, 50));
  SetPixel(*source, 10, 10, Grey(255, 50));
  for (int y = 9; y <= 11; ++y) {
    for (int x = 9; x <= 11; ++x) {
      if (x != 10 || y != 10) SetPixel(*source, x, y, Grey(0, 50));
    }
  }
  auto destination = MakeImage(16, 16, GetParam());
  SharpenImage(*source, *destination, 256);
  auto colour = [&](int x, int y) { return GetPixel(*destination, x, y)[0]; };
  EXPECT_EQ(colour(5, 5), 255);   // (51200 - 19200) >> 6 = 500
  EXPECT_EQ(colour(4, 5), 62);    // (25600 - 21600) >> 6
  EXPECT_EQ(colour(3, 3), 100);   // flat
  EXPECT_EQ(colour(0, 0), 100);   // flat edge
  EXPECT_EQ(colour(0, 9), 172);   // (122880 - 96 x 820) >> 8
  EXPECT_EQ(colour(0, 8), 85);    // neighbours 6 x 100 + 2 x 120 (the repeated edge)
  EXPECT_EQ(colour(1, 9), 92);    // (25600 - 24 x 820) >> 6
  // A white pixel among black ones: 256 x 255 passes a signed 16-bit lane,
  // but the result is white, not black.
  EXPECT_EQ(colour(10, 10), 255);
  EXPECT_EQ(colour(9, 9), 0);
  // The fourth byte: flat 50 inside, 0 on the edge.
  EXPECT_EQ(GetPixel(*destination, 3, 3)[3], has4 ? 50 : 0);
  EXPECT_EQ(GetPixel(*destination, 0, 3)[3], 0);
}

// ---- smooth -----------------------------------------------------------------

TEST_P(DepthTest, SmoothNeedsNineByNine) {
  for (auto [w, h] : {std::pair{8, 20}, std::pair{20, 8}, std::pair{1, 1}, std::pair{2, 2}}) {
    auto source = MakeImage(w, h, GetParam(), [](int x, int y) { return Grey((x * 37 + y) % 256); });
    auto destination = MakeImage(w, h, GetParam(), nullptr, 0xAB);
    const auto before = Snapshot(*destination);
    SmoothImage(*source, *destination, false);
    SmoothImage(*source, *destination, true);
    EXPECT_EQ(Snapshot(*destination), before) << w << "x" << h;
  }
}

TEST(SmoothImageTest, TwentyFourBitFivePointMean) {
  auto source = MakeImage(9, 9, 24, [](int, int) { return Grey(0); });
  SetPixel(*source, 4, 4, Grey(255));
  SetPixel(*source, 0, 0, Grey(255));
  auto destination = MakeImage(9, 9, 24, nullptr, 0xAB);
  SmoothImage(*source, *destination, true);
  for (int y = 0; y < 9; ++y) {
    for (int x = 0; x < 9; ++x) {
      const bool ring = x == 0 || y == 0 || x == 8 || y == 8;
      int expected = 0;
      if (ring) {
        expected = 0xAB;  // not written
      } else if ((x == 4 && y == 4) || ((x == 3 || x == 5) && (y == 3 || y == 5))) {
        expected = 51;  // 255 / 5: the pixel itself or a diagonal neighbour
      } else if (x == 1 && y == 1) {
        expected = 51;  // diagonal neighbour of the corner
      }
      EXPECT_EQ(GetPixel(*destination, x, y), Grey(static_cast<std::uint8_t>(expected)))
          << x << "," << y;
    }
  }
}

TEST(SmoothImageTest, ThirtyTwoBitBinomial) {
  struct Case {
    bool fiveTap;
    int px, py;  // the one white pixel (all four bytes 255)
    int x, y;
    int expected;
  };
  const Case cases[] = {
      // Three-tap, horizontal row 4: 64, 128, 64; then vertically.
      {false, 4, 4, 4, 4, 64}, {false, 4, 4, 4, 3, 32}, {false, 4, 4, 3, 3, 16},
      {false, 4, 4, 3, 4, 32}, {false, 4, 4, 4, 2, 0},
      // Corner with edge repetition: horizontally (3 x 255 + 2) >> 2 = 191 at
      // x 0 and 64 at x 1; vertically (3 x 191 + 2) >> 2 = 143.
      {false, 0, 0, 0, 0, 143}, {false, 0, 0, 0, 1, 48}, {false, 0, 0, 1, 0, 48},
      // Five-tap, horizontal row 4: 16, 64, 96, 64, 16.
      {true, 4, 4, 4, 4, 36}, {true, 4, 4, 4, 3, 24}, {true, 4, 4, 4, 2, 6},
      {true, 4, 4, 3, 3, 16}, {true, 4, 4, 2, 2, 1},
  };
  for (const Case& c : cases) {
    auto source = MakeImage(9, 10, 32, [](int, int) { return Grey(0, 0); });
    SetPixel(*source, c.px, c.py, Grey(255, 255));
    auto destination = MakeImage(9, 10, 32, nullptr, 0xAB);
    SmoothImage(*source, *destination, c.fiveTap);
    const auto v = static_cast<std::uint8_t>(c.expected);
    EXPECT_EQ(GetPixel(*destination, c.x, c.y), Grey(v, v))
        << c.fiveTap << " " << c.x << "," << c.y;
  }
}

// ---- contract ---------------------------------------------------------------

using Filter = std::function<void(CBaseImage& source, CBaseImage& destination)>;

std::vector<std::pair<const char*, Filter>> AllFilters() {
  return {
      {"emboss", [](CBaseImage& s, CBaseImage& d) { EmbossImage(s, d, 3); }},
      {"oil", [](CBaseImage& s, CBaseImage& d) { OilPaintImage(s, d, 4); }},
      {"invert", [](CBaseImage& s, CBaseImage& d) { InvertImage(s, d); }},
      {"grey", [](CBaseImage& s, CBaseImage& d) { GreyImage(s, d); }},
      {"tone", [](CBaseImage& s, CBaseImage& d) { ApplyToneCurve(d, s, -1, 10, 150, 10); }},
      {"sepia", [](CBaseImage& s, CBaseImage& d) { SepiaImage(s, d); }},
      {"equalize", [](CBaseImage& s, CBaseImage& d) { EqualizeImage(s, d); }},
      {"hue", [](CBaseImage& s, CBaseImage& d) { AdjustHueSaturation(d, s, 30, 20, 10); }},
      {"brightness", [](CBaseImage& s, CBaseImage& d) { AdjustBrightnessContrast(d, s, 20, -30); }},
      {"copy", [](CBaseImage& s, CBaseImage& d) { AdjustBrightnessContrast(d, s, 0, 0); }},
      {"sharpen", [](CBaseImage& s, CBaseImage& d) { SharpenImage(s, d, 256); }},
      {"smooth3", [](CBaseImage& s, CBaseImage& d) { SmoothImage(s, d, false); }},
      {"smooth5", [](CBaseImage& s, CBaseImage& d) { SmoothImage(s, d, true); }},
  };
}

TEST_P(DepthTest, EveryFilterRunsOnTinyAndOddSizes) {
  // Run under the address sanitizer, this catches any read or write outside
  // the rows of small images.
  const std::pair<int, int> sizes[] = {{1, 1}, {2, 2}, {3, 1}, {1, 3}, {15, 3},
                                       {5, 17}, {16, 16}, {17, 9}, {9, 9}};
  for (const auto& [name, filter] : AllFilters()) {
    for (const auto& [w, h] : sizes) {
      SCOPED_TRACE(std::string(name) + " " + std::to_string(w) + "x" + std::to_string(h));
      filter_test::Lcg rng(static_cast<std::uint32_t>(w * 31 + h));
      auto source = MakeImage(w, h, GetParam(), [&](int, int) {
        return Bgr(static_cast<std::uint8_t>(rng.Next()), static_cast<std::uint8_t>(rng.Next()),
                   static_cast<std::uint8_t>(rng.Next()), 0x10);
      });
      auto destination = MakeImage(w, h, GetParam(), nullptr, 0xCD);
      filter(*source, *destination);
      // In place as well.
      filter(*source, *source);
    }
  }
  auto tiny = MakeImage(1, 1, GetParam(), [](int, int) { return Bgr(1, 2, 3); });
  EXPECT_NE(RotateImage90(tiny.get(), false), nullptr);
  DrawImageFrame(tiny.get(), RECT{0, 0, 1, 1}, 5, RGB(9, 8, 7));
  EXPECT_EQ(GetPixel(*tiny, 0, 0), Bgr(7, 8, 9));
}

// Rows split across threads give the bytes of one thread: every filter, on
// odd sizes (bands of unequal height, rows of odd length), into a
// destination holding other bytes (its fourth bytes must stay) and in
// place (where filters that read neighbouring rows keep one thread).
TEST_P(DepthTest, ThreadedResultsEqualOneThreadOnOddSizes) {
  const std::pair<int, int> sizes[] = {{17, 33}, {31, 257}, {257, 31}, {1001, 7}, {3, 101}};
  auto noisy = [&](int w, int h) {
    filter_test::Lcg rng(static_cast<std::uint32_t>(w * 7 + h));
    return MakeImage(w, h, GetParam(), [&](int, int) {
      return Pixel{static_cast<std::uint8_t>(rng.Next()), static_cast<std::uint8_t>(rng.Next()),
                   static_cast<std::uint8_t>(rng.Next()), static_cast<std::uint8_t>(rng.Next())};
    });
  };
  // The destination (or the source, in place) after the filter with this
  // many threads.
  auto run = [&](const Filter& filter, int w, int h, int threads, bool inPlace) {
    CScopedImagingThreads forced(threads);
    auto source = noisy(w, h);
    if (inPlace) {
      filter(*source, *source);
      return Snapshot(*source);
    }
    auto destination = MakeImage(w, h, GetParam(), nullptr, 0xCD);
    filter(*source, *destination);
    return Snapshot(*destination);
  };
  for (const auto& [name, filter] : AllFilters()) {
    for (const auto& [w, h] : sizes) {
      for (bool inPlace : {false, true}) {
        const auto one = run(filter, w, h, 1, inPlace);
        for (int threads : {2, 5}) {
          EXPECT_EQ(run(filter, w, h, threads, inPlace), one)
              << name << " " << w << "x" << h << " threads " << threads << (inPlace ? " in place" : "");
        }
      }
    }
  }
  for (const auto& [w, h] : sizes) {
    for (bool counterClockwise : {false, true}) {
      auto source = noisy(w, h);
      std::unique_ptr<CImageBuffer> one;
      {
        CScopedImagingThreads forced(1);
        one = RotateImage90(source.get(), counterClockwise);
      }
      CScopedImagingThreads forced(5);
      auto many = RotateImage90(source.get(), counterClockwise);
      ASSERT_TRUE(one && many);
      EXPECT_EQ(Snapshot(*many), Snapshot(*one)) << w << "x" << h << " " << counterClockwise;
    }
  }
}

// The oil paint's vector search for the most frequent level gives the
// plain search's bytes, at several radii.
TEST_P(DepthTest, OilPaintIsTheSameAtEveryCpuLevel) {
  filter_test::Lcg rng(99);
  auto source = MakeImage(61, 37, GetParam(), [&](int, int) {
    return Bgr(static_cast<std::uint8_t>(rng.Next()), static_cast<std::uint8_t>(rng.Next()),
               static_cast<std::uint8_t>(rng.Next()));
  });
  for (int radius : {0, 1, 4, 13}) {
    std::vector<std::vector<std::uint8_t>> results;
    for (int level = 0; level < kCpuLevelCount; ++level) {
      CScopedCpuLevel forced(level);
      auto destination = MakeImage(61, 37, GetParam(), nullptr, 0x5A);
      OilPaintImage(*source, *destination, radius);
      results.push_back(Snapshot(*destination));
    }
    for (int level = 1; level < kCpuLevelCount; ++level) {
      EXPECT_EQ(results[static_cast<std::size_t>(level)], results[0]) << "radius " << radius << " level " << level;
    }
  }
}

TEST(FilterContractTest, MismatchedOrUnsupportedImagesAreLeftAlone) {
  auto source = MakeImage(20, 20, 32, [](int x, int y) { return Grey((x * 13 + y * 7) % 256); });
  auto smaller = MakeImage(19, 20, 32, nullptr, 0x3C);
  auto otherDepth = MakeImage(20, 20, 24, nullptr, 0x3C);
  auto eightBit = MakeImage(20, 20, 8, nullptr, 0x3C);
  auto eightBitSource = MakeImage(20, 20, 8, nullptr, 0x11);
  // An image whose lock hands out no pixels.
  auto noPixels = CImageBufferOnBits(20, 20, 32, nullptr);
  auto sameSize = MakeImage(20, 20, 32, nullptr, 0x3C);
  for (const auto& [name, filter] : AllFilters()) {
    for (CImageBuffer* destination : {smaller.get(), otherDepth.get(), eightBit.get()}) {
      const auto before = Snapshot(*destination);
      filter(*source, *destination);
      EXPECT_EQ(Snapshot(*destination), before) << name;
    }
    const auto before = Snapshot(*eightBit);
    filter(*eightBitSource, *eightBit);
    EXPECT_EQ(Snapshot(*eightBit), before) << name;
    filter(*source, *noPixels);
    const auto sameBefore = Snapshot(*sameSize);
    filter(*noPixels, *sameSize);
    EXPECT_EQ(Snapshot(*sameSize), sameBefore) << name;
  }
}

TEST(FilterContractTest, DestinationViewIsWrittenInsideItsRectOnly) {
  auto parent = MakeImage(10, 6, 24, nullptr, 0x22);
  const RECT rect{3, 2, 7, 5};
  CImageView view(*parent, &rect);
  auto source = MakeImage(4, 3, 24, [](int x, int y) { return Grey(static_cast<std::uint8_t>(x + 4 * y)); });
  InvertImage(*source, view);
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 10; ++x) {
      const bool inside = x >= 3 && x < 7 && y >= 2 && y < 5;
      const Pixel expected =
          inside ? Grey(static_cast<std::uint8_t>(255 - ((x - 3) + 4 * (y - 2)))) : Grey(0x22);
      EXPECT_EQ(GetPixel(*parent, x, y), expected) << x << "," << y;
    }
  }
}

}  // namespace
