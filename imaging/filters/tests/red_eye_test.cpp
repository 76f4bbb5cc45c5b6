#include "imaging/filters/red_eye.h"

#include <gtest/gtest.h>

#include "imaging/filters/tests/filter_test_images.h"

namespace {

using filter_test::Bgr;
using filter_test::GetPixel;
using filter_test::Grey;
using filter_test::MakeImage;
using filter_test::Pixel;
using filter_test::SetPixel;
using filter_test::Snapshot;

const Pixel kRed = Bgr(0, 0, 255);
const Pixel kDark = Grey(20);

// A dark picture with red pixels where inRed(x, y) holds.
template <class F>
std::unique_ptr<CImageBuffer> Picture(int w, int h, int bits, F inRed) {
  return MakeImage(w, h, bits, [&](int x, int y) { return inRed(x, y) ? kRed : kDark; });
}

TEST(RgbToHsvTest, KnownColours) {
  struct Case {
    int r, g, b;
    int hue, saturation, value;
  };
  const Case cases[] = {
      {255, 0, 0, 0, 100, 100},   {0, 255, 0, 120, 100, 100}, {0, 0, 255, 240, 100, 100},
      {255, 255, 255, 0, 0, 100}, {0, 0, 0, 0, 0, 0},         {128, 64, 64, 0, 50, 50},
      {255, 0, 4, 359, 100, 100},  // -0.94 degrees + 360, rounded
      {255, 128, 0, 30, 100, 100},
  };
  for (const Case& c : cases) {
    const HsvColor hsv = RgbToHsv(c.r, c.g, c.b);
    EXPECT_EQ(hsv.hue, c.hue) << c.r << "," << c.g << "," << c.b;
    EXPECT_EQ(hsv.saturation, c.saturation) << c.r << "," << c.g << "," << c.b;
    EXPECT_EQ(hsv.value, c.value) << c.r << "," << c.g << "," << c.b;
  }
}

TEST(RgbToHsvTest, HueDistanceFoldsHuesBelowThirty) {
  EXPECT_EQ(HueDistance(5, 350), 5);    // 355 against 350
  EXPECT_EQ(HueDistance(350, 5), 5);
  EXPECT_EQ(HueDistance(0, 0), 0);
  EXPECT_EQ(HueDistance(5, 355), 0);    // 355 against 355
  EXPECT_EQ(HueDistance(40, 60), 20);
}

class RedEyeTest : public ::testing::TestWithParam<int> {};
INSTANTIATE_TEST_SUITE_P(Depths, RedEyeTest, ::testing::Values(24, 32));

TEST_P(RedEyeTest, NoReddishPixelLeavesTheImageAlone) {
  auto image = MakeImage(30, 30, GetParam(), [](int x, int y) {
    return Bgr(static_cast<std::uint8_t>(100 + x), static_cast<std::uint8_t>(80 + y), 60, 0x44);
  });
  const auto before = Snapshot(*image);
  EXPECT_FALSE(RemoveRedEye(*image, RECT{0, 0, 30, 30}));
  EXPECT_EQ(Snapshot(*image), before);
}

TEST_P(RedEyeTest, RedPupilOnDarkBackgroundIsDarkened) {
  // A 5 x 5 pupil at (8..12, 8..12) of a 21 x 21 picture. Box (8, 8)-(13,
  // 13), moved one pixel left: (7, 8)-(13, 13); centre (10, 10); semi-axes
  // 2 above the middle row, 2 below it ((2 x 5) / 4), horizontal 4.
  const int bits = GetParam();
  auto image = Picture(21, 21, bits, [](int x, int y) {
    return x >= 8 && x <= 12 && y >= 8 && y <= 12;
  });
  for (int y = 0; y < 21; ++y) {
    for (int x = 0; x < 21; ++x) {
      if (GetPixel(*image, x, y) == kRed) {
        Pixel p = kRed;
        p[3] = bits == 32 ? 0x99 : 0;
        SetPixel(*image, x, y, p);
      }
    }
  }
  CRedEyeRemover remover(*image, RECT{0, 0, 21, 21});
  ASSERT_TRUE(remover.Run());
  EXPECT_EQ(remover.GetSeedX(), 8);
  EXPECT_EQ(remover.GetSeedY(), 8);
  EXPECT_EQ(remover.GetBackgroundRed(), 20);
  EXPECT_EQ(remover.GetListedCount(), 25);
  EXPECT_EQ(remover.GetRegionBox(), (RECT{7, 8, 13, 13}));

  const std::uint8_t fourth = bits == 32 ? 0x99 : 0;
  // Red becomes (k (m - 60) or 0 + R (255 - k)) / 255 with m = 0, green and
  // blue stay 0.
  struct Expect {
    int x, y;
    int red;
  };
  const Expect expects[] = {
      {10, 10, 0},    // centre: k = 255
      {11, 10, 16},   // q = 1/16: k = 239
      {10, 11, 64},   // below the middle: q = 1/4, k = 191
      {12, 12, 242},  // q capped at 0.95: k = 13
      {8, 8, 242},
      {10, 8, 242},   // q = 1
  };
  for (const Expect& e : expects) {
    EXPECT_EQ(GetPixel(*image, e.x, e.y), Bgr(0, 0, static_cast<std::uint8_t>(e.red), fourth))
        << e.x << "," << e.y;
  }
  // The dark pixels, inside the box and out, are not red enough to change.
  EXPECT_EQ(GetPixel(*image, 7, 10), kDark);
  EXPECT_EQ(GetPixel(*image, 0, 0), kDark);
}

TEST_P(RedEyeTest, EnclosedHighlightJoinsTheRegion) {
  auto image = Picture(21, 21, GetParam(), [](int x, int y) {
    return x >= 8 && x <= 12 && y >= 8 && y <= 12;
  });
  SetPixel(*image, 10, 10, Grey(255));  // a catch-light, not similar but enclosed
  CRedEyeRemover remover(*image, RECT{0, 0, 21, 21});
  ASSERT_TRUE(remover.Run());
  EXPECT_EQ(remover.GetListedCount(), 25);
  // White is not redder than its green and blue: it keeps its colour.
  EXPECT_EQ(GetPixel(*image, 10, 10), Grey(255));
}

TEST_P(RedEyeTest, RegionShapeLimits) {
  struct Case {
    int x0, y0, x1, y1;  // red block, inclusive
    bool found;
  };
  const Case cases[] = {
      // 30 wide, 5 high: 31 wide after the box moves left, ratio 6.2.
      {10, 10, 39, 14, false},
      // 5 wide, 30 high: 6 wide after the move, not wider than 7: accepted.
      {10, 10, 14, 39, true},
      // 6 wide, 40 high (7 after the move): accepted whatever its height.
      {10, 5, 15, 44, true},
      // 20 wide, 20 high: ratio 21 / 20.
      {10, 10, 29, 29, true},
      // 9 wide (10 after the move), 34 high: ratio 0.29, refused.
      {10, 5, 18, 38, false},
  };
  for (const Case& c : cases) {
    auto image = Picture(60, 50, GetParam(), [&](int x, int y) {
      return x >= c.x0 && x <= c.x1 && y >= c.y0 && y <= c.y1;
    });
    const auto before = Snapshot(*image);
    EXPECT_EQ(RemoveRedEye(*image, RECT{0, 0, 60, 50}), c.found) << c.x0 << "," << c.y0;
    if (!c.found) {
      EXPECT_EQ(Snapshot(*image), before);
    }
  }
}

TEST_P(RedEyeTest, GrowthStopsAtTheBoxLimitButTheBoxSpansRefusedNeighbours) {
  // A red picture with a 200 x 200 rect at (50, 50): the seed is the rect's
  // first pixel; pixels reaching column or row 119 of the rect would make
  // the box 120 wide or high and are refused, but still extend the box.
  auto image = MakeImage(300, 300, GetParam(), [](int, int) { return kRed; });
  CRedEyeRemover remover(*image, RECT{50, 50, 250, 250});
  ASSERT_TRUE(remover.Run());
  EXPECT_EQ(remover.GetListedCount(), 119 * 119);
  EXPECT_EQ(remover.GetRegionBox(), (RECT{50, 50, 170, 170}));
  for (int y = 0; y < 300; y += 7) {
    for (int x = 0; x < 300; x += 7) {
      const bool inBox = x >= 50 && x < 170 && y >= 50 && y < 170;
      const Pixel p = GetPixel(*image, x, y);
      if (inBox) {
        EXPECT_LE(p[2], 242) << x << "," << y;
      } else {
        EXPECT_EQ(p[2], 255) << x << "," << y;
      }
    }
  }
  EXPECT_EQ(GetPixel(*image, 170, 100)[2], 255);
  EXPECT_LT(GetPixel(*image, 169, 100)[2], 255);
}

TEST_P(RedEyeTest, ThinRegionsNeverDivideByAZeroSemiAxis) {
  struct Case {
    int w, h;
    RECT rect;
  };
  const Case cases[] = {
      {1, 1, {0, 0, 1, 1}},   // one pixel: box 1 x 1
      {2, 1, {0, 0, 2, 1}},   // one row
      {1, 5, {0, 0, 1, 5}},   // one column
      {9, 9, {4, 4, 5, 9}},   // a one-pixel-wide rect inside a larger picture
  };
  for (const Case& c : cases) {
    auto image = MakeImage(c.w, c.h, GetParam(), [](int, int) { return kRed; });
    EXPECT_TRUE(RemoveRedEye(*image, c.rect)) << c.w << "x" << c.h;
    const RECT box = c.rect;
    // The middle pixel of the rect is darkened to black or nearly.
    const int x = (box.left + box.right) / 2;
    const int y = (box.top + box.bottom) / 2;
    EXPECT_LT(GetPixel(*image, x, y)[2], 64) << c.w << "x" << c.h;
  }
}

TEST_P(RedEyeTest, RectsAreClippedAndOddImagesRefused) {
  auto image = Picture(20, 20, GetParam(), [](int x, int y) {
    return x >= 2 && x <= 5 && y >= 2 && y <= 5;
  });
  const auto before = Snapshot(*image);
  // Outside or empty.
  for (const RECT& rect : {RECT{25, 0, 40, 10}, RECT{0, -10, 10, -1}, RECT{5, 5, 5, 9},
                           RECT{8, 8, 3, 3}}) {
    EXPECT_FALSE(RemoveRedEye(*image, rect));
    EXPECT_EQ(Snapshot(*image), before);
  }
  // Reaching outside the picture: clipped.
  EXPECT_TRUE(RemoveRedEye(*image, RECT{-10, -10, 12, 12}));
  EXPECT_NE(Snapshot(*image), before);

  auto grey = MakeImage(10, 10, 8, nullptr, 200);
  EXPECT_FALSE(RemoveRedEye(*grey, RECT{0, 0, 10, 10}));
  auto noPixels = CImageBufferOnBits(10, 10, 24, nullptr);
  EXPECT_FALSE(RemoveRedEye(*noPixels, RECT{0, 0, 10, 10}));
}

}  // namespace
