// The three composing loops of framed photos, byte for byte.

#include <gtest/gtest.h>

#include <memory>

#include "imaging/model/image_buffer.h"
#include "print/album/frame_edge_compose.h"

namespace {

std::unique_ptr<CImageBuffer> Grey(int w, int h, int bpp, int value) {
  const RgbChannels c{value, value, value};
  return CImageBufferFilled(w, h, bpp, &c);
}

BYTE* Pixel(CImageBuffer& image, int x, int y) {
  return image.GetBits() + y * image.GetPitch() + x * image.GetBytesPerPixel();
}

struct LoopCase {
  int v;
  // Target 100, photo 200, colour (or colour picture) 40.
  int maskPresent, maskAbsent;
  int colorPresent, colorAbsent;
  int imagePresent, imageAbsent;
};

// Composes a 2 x 1 target whose first pixel has a photo pixel and whose
// second lies beside the photo, at every mask value of the table.
TEST(FrameEdgeComposeTest, LoopsOverMaskValues) {
  const LoopCase cases[] = {
      {0, 100, 100, 100, 100, 100, 100},   {1, 100, 100, 99, 99, 99, 99},
      {2, 100, 100, 99, 99, 99, 99},       {64, 125, 100, 70, 85, 70, 70},
      {126, 149, 100, 40, 70, 40, 40},     {127, 149, 100, 40, 70, 40, 40},
      {128, 150, 100, 40, 70, 40, 40},     {129, 150, 100, 41, 69, 40, 40},
      {130, 150, 100, 42, 69, 42, 40},     {200, 178, 100, 130, 53, 130, 73},
      {254, 199, 100, 197, 40, 197, 99},   {255, 200, 100, 200, 40, 200, 100},
  };
  for (int bpp : {24, 32}) {
    for (const LoopCase& c : cases) {
      SCOPED_TRACE(testing::Message() << bpp << " bits, v " << c.v);
      auto photo = Grey(1, 1, bpp, 200);
      auto mask = Grey(2, 1, bpp, c.v);
      auto colorImage = Grey(2, 1, bpp, 40);
      const RECT A{0, 0, 1, 1}, R{0, 0, 2, 1};
      struct Loop {
        std::int32_t color;
        CImageBuffer* image;
        int present, absent;
      };
      const Loop loops[] = {
          {-1, nullptr, c.maskPresent, c.maskAbsent},
          {0x282828, nullptr, c.colorPresent, c.colorAbsent},
          {-1, colorImage.get(), c.imagePresent, c.imageAbsent},
      };
      for (const Loop& loop : loops) {
        auto target = Grey(2, 1, bpp, 100);
        if (bpp == 32) Pixel(*target, 0, 0)[3] = 77;
        ASSERT_TRUE(ComposeEdge(*target, *photo, A, *mask, R, loop.color, loop.image));
        for (int i = 0; i < 3; ++i) {
          EXPECT_EQ(Pixel(*target, 0, 0)[i], loop.present) << "colour " << loop.color << " byte " << i;
          EXPECT_EQ(Pixel(*target, 1, 0)[i], loop.absent) << "colour " << loop.color << " byte " << i;
        }
        if (bpp == 32) {
          EXPECT_EQ(Pixel(*target, 0, 0)[3], 77);  // the fourth byte is left alone
        }
      }
    }
  }
}

TEST(FrameEdgeComposeTest, ShiftsRoundTowardMinusInfinity) {
  BYTE t[3] = {1, 1, 1};
  const BYTE q[3] = {0, 0, 0};
  BlendMaskPixel(t, q, 200);
  EXPECT_EQ(t[0], 0);
  BYTE u[3] = {200, 200, 200};
  const BYTE p[3] = {100, 100, 100};
  BlendMaskPixel(u, p, 2);
  EXPECT_EQ(u[0], 199);
}

TEST(FrameEdgeComposeTest, ColourBytesAndMaskBytesByPosition) {
  // Colour 0xRRGGBB: byte 0 of a pixel is blue. The colour loop reads mask
  // byte 2, the soft loop byte 0.
  auto target = Grey(1, 1, 32, 0);
  auto photo = Grey(1, 1, 32, 0);
  auto mask = Grey(1, 1, 32, 0);
  Pixel(*mask, 0, 0)[2] = 128;
  const RECT R{0, 0, 1, 1}, nowhere{5, 5, 6, 6};
  ASSERT_TRUE(ComposeEdge(*target, *photo, nowhere, *mask, R, 0x102030, nullptr));
  // No photo pixel, v 128: t += (128 * c) >> 8.
  EXPECT_EQ(Pixel(*target, 0, 0)[0], 0x30 / 2);
  EXPECT_EQ(Pixel(*target, 0, 0)[1], 0x20 / 2);
  EXPECT_EQ(Pixel(*target, 0, 0)[2], 0x10 / 2);
  auto soft = Grey(1, 1, 32, 10);
  auto white = Grey(1, 1, 32, 255);
  ASSERT_TRUE(ComposeEdge(*soft, *white, R, *mask, R, -1, nullptr));
  EXPECT_EQ(Pixel(*soft, 0, 0)[0], 10);  // byte 0 of the mask is 0
}

TEST(FrameEdgeComposeTest, PhotoPixelsOnlyInsideThePhotoRectangle) {
  // A 4 x 3 mask over a 2 x 1 photo in the middle of the second row: every
  // other pixel is treated as having no photo, even inside the photo's rows.
  auto target = Grey(4, 3, 24, 100);
  auto photo = Grey(2, 1, 24, 200);
  auto mask = Grey(4, 3, 24, 255);
  const RECT A{1, 1, 3, 2}, R{0, 0, 4, 3};
  ASSERT_TRUE(ComposeEdge(*target, *photo, A, *mask, R, 0x282828, nullptr));
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 4; ++x) {
      const bool inside = y == 1 && (x == 1 || x == 2);
      // Without a photo pixel v 255 lays the colour: 100 + (255 * -60) >> 8.
      EXPECT_EQ(Pixel(*target, x, y)[1], inside ? 200 : 40) << x << "," << y;
    }
  }
}

TEST(FrameEdgeComposeTest, MismatchedPicturesDrawNothing) {
  auto target = Grey(2, 2, 32, 100);
  auto photo24 = Grey(2, 2, 24, 200);
  auto mask = Grey(2, 2, 32, 255);
  auto smallMask = Grey(1, 1, 32, 255);
  const RECT R{0, 0, 2, 2}, outside{1, 1, 3, 3};
  EXPECT_FALSE(ComposeEdge(*target, *photo24, R, *mask, R, -1, nullptr));
  auto photo = Grey(2, 2, 32, 200);
  EXPECT_FALSE(ComposeEdge(*target, *photo, R, *smallMask, R, -1, nullptr));
  EXPECT_FALSE(ComposeEdge(*target, *photo, R, *mask, outside, -1, nullptr));
  EXPECT_EQ(Pixel(*target, 0, 0)[0], 100);
}

}  // namespace
