/*
 * Checks copying, scaling and drawing between memory images, planar YUV frames and fake drawing
 * surfaces. Sources are mostly filled so that a pixel's bytes name its own coordinates, and
 * destinations with a sentinel, so a probe tells both where a pixel came from and whether it was
 * written at all. Surface tests read the call record or the raw memory of the fake surface behind
 * an image. Where the expected numbers depend on the scaling method, the test forces a CPU level:
 * 0 scales by nearest pixel, 1 by area average. The first half follows the order in which
 * BlitImage chooses its route, the second half covers the functions that place a scaled picture
 * inside a larger one.
 */
#include "imaging/pixels/blit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "imaging/model/image_buffer.h"
#include "imaging/model/image_view.h"
#include "imaging/model/surface_image.h"
#include "imaging/model/tests/fake_surface.h"
#include "imaging/model/yuv_image.h"
#include "imaging/pixels/resample.h"

namespace {

using I64 = std::int64_t;

// The coordinate sources that are probed against this value have bytes of at most 18, so 0xEE in a
// destination means the pixel was not written.
constexpr BYTE kSentinel = 0xEE;

// Overwrites the whole block, row padding and the fourth byte of 32-bit pixels included, so stray
// writes to those bytes show up as well.
void Fill(CImageBuffer& image, BYTE value) {
  std::memset(image.GetBits(), value, static_cast<std::size_t>(image.GetImageSize()));
}

// Pixel (x, y) holds x, y and x + y in bytes 0, 1, 2.
void FillCoordinates(CImageBuffer& image) {
  const int bpp = image.GetBytesPerPixel();
  for (int y = 0; y < image.GetHeight(); ++y) {
    for (int x = 0; x < image.GetWidth(); ++x) {
      BYTE* p = image.GetBits() + y * image.GetPitch() + x * bpp;
      // The cast keeps the low eight bits, so coordinates repeat beyond 255: column 348 is stored
      // as 92.
      p[0] = static_cast<BYTE>(x);
      if (bpp > 1) p[1] = static_cast<BYTE>(y);
      if (bpp > 2) p[2] = static_cast<BYTE>(x + y);
      if (bpp > 3) p[3] = 0;
    }
  }
}

// Steps by the pitch, because rows may be padded beyond width times pixel size. The coordinates
// are not checked, so callers must stay inside the image; the pointer is good only as long as the
// image's memory.
const BYTE* At(CImageBuffer& image, int x, int y) {
  return image.GetBits() + y * image.GetPitch() + x * image.GetBytesPerPixel();
}

// The image takes ownership of the surface, so the raw pointer has to be taken before the move and
// must not be used after the returned image is gone. Rows are rounded up to four bytes: 3 pixels
// of 24 bits take 9 bytes and get a pitch of 12.
std::unique_ptr<CRgbSurfaceImage> RgbSurface(int w, int h, int bits, FakeSurface** fake) {
  auto surface = std::make_unique<FakeSurface>(w, h, RoundUp4(static_cast<I64>(w) * bits / 8), bits);
  *fake = surface.get();
  return std::make_unique<CRgbSurfaceImage>(std::move(surface));
}

// YUY2 packs two pixels into four bytes, so the pitch is twice the width, and the even widths used
// here need no rounding. The four-character code is what distinguishes this surface from a 16-bit
// RGB one. Ownership is as in RgbSurface.
std::unique_ptr<CYuvSurfaceImage> Yuy2Surface(int w, int h, FakeSurface** fake) {
  auto surface = std::make_unique<FakeSurface>(w, h, static_cast<I64>(w) * 2, 16, kFourCCYuy2);
  *fake = surface.get();
  return std::make_unique<CYuvSurfaceImage>(std::move(surface));
}

// ---- rule 1: surfaces ---------------------------------------------------------------

TEST(BlitImage, SurfacesOfOneFormatBlitDirectly) {
  FakeSurface *to = nullptr, *from = nullptr;
  auto target = RgbSurface(8, 8, 32, &to);
  auto source = RgbSurface(8, 8, 32, &from);
  EXPECT_EQ(BlitImage(*target, nullptr, *source, nullptr), 1);
  EXPECT_EQ(to->blts, 1);
  EXPECT_EQ(to->lastSource, from);
  // Two null rectangles reach the surface as "no rectangle" and are not replaced by the full size.
  EXPECT_FALSE(to->lastDest.has_value());

  // A view stands for its parent; a rectangle given on its side is taken
  // inside the view.
  const RECT inner{2, 2, 6, 6};
  // The view covers (2, 2)-(6, 6) of its parent. With a null source rectangle the surface has to
  // receive exactly that area, since a surface blit knows nothing of views.
  CImageView view(*source, &inner);
  const RECT destRect{1, 1, 5, 5};
  EXPECT_EQ(BlitImage(*target, &destRect, view, nullptr), 1);
  EXPECT_EQ(to->lastSource, from);
  ASSERT_TRUE(to->lastSourceRect.has_value());
  EXPECT_EQ(to->lastSourceRect->left, 2);
  EXPECT_EQ(to->lastSourceRect->bottom, 6);
  EXPECT_EQ(to->lastDest->right, 5);
  // Relative to the view: adding its origin of 2 turns columns 1 to 3 into parent columns 3 to 5.
  const RECT part{1, 1, 3, 3};
  EXPECT_EQ(BlitImage(*target, nullptr, view, &part), 1);
  EXPECT_EQ(to->lastSourceRect->left, 3);
  EXPECT_EQ(to->lastSourceRect->right, 5);
  // One blit per call so far, which shows that all three went through the surface and none through
  // a pixel conversion.
  EXPECT_EQ(to->blts, 3);

  // Two YUY2 surfaces.
  FakeSurface *yuyTo = nullptr, *yuyFrom = nullptr;
  auto yuyTarget = Yuy2Surface(4, 2, &yuyTo);
  auto yuySource = Yuy2Surface(4, 2, &yuyFrom);
  EXPECT_EQ(BlitImage(*yuyTarget, nullptr, *yuySource, nullptr), 1);
  EXPECT_EQ(yuyTo->blts, 1);
}

// ---- rule 2: whole images of equal size ---------------------------------------------

TEST(BlitImage, EqualSizesConvertByKind) {
  FakeSurface* fake = nullptr;
  auto yuy2 = Yuy2Surface(2, 1, &fake);
  // The byte order is Y0, U, Y1, V: a pixel of luminance 235 and one of 16, both with neutral
  // chroma 128, so the pair is white and black in video range.
  const BYTE unit[] = {235, 128, 16, 128};
  std::memcpy(fake->memory.data(), unit, 4);
  CImageBuffer rgb(2, 1, 32);
  EXPECT_EQ(BlitImage(rgb, nullptr, *yuy2, nullptr), 1);
  // The fourth byte is expected to be 0 for the white pixel too, so the converter writes it and
  // does not spread 255 over it.
  const BYTE whiteBlack[] = {255, 255, 255, 0, 0, 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(rgb.GetBits(), whiteBlack, 8));

  // The way back: full-range 255 has to return to luminance 235 with neutral chroma, not to 255.
  Fill(rgb, 255);
  EXPECT_EQ(BlitImage(*yuy2, nullptr, rgb, nullptr), 1);
  const BYTE studioWhite[] = {235, 128, 235, 128};
  EXPECT_EQ(0, std::memcmp(fake->memory.data(), studioWhite, 4));

  // Planar frames of one sub-type: every plane.
  CYuvImage frameFrom(6, 4, kLayoutYuv420), frameTo(6, 4, kLayoutYuv420);
  // Source and target start with different values in all planes, so a 77 in the V plane can only
  // have been copied there.
  std::memset(frameFrom.GetBlock(), 77, static_cast<std::size_t>(frameFrom.GetImageSize()));
  std::memset(frameTo.GetBlock(), 0, static_cast<std::size_t>(frameTo.GetImageSize()));
  EXPECT_EQ(BlitImage(frameTo, nullptr, frameFrom, nullptr), 1);
  EXPECT_EQ(frameTo.GetVPlane()[5], 77);

  // Depths through ConvertImageDepth; an unsupported pair changes nothing.
  CImageBuffer rgb24(3, 2, 24), rgb32(3, 2, 32);
  FillCoordinates(rgb24);
  Fill(rgb32, kSentinel);
  EXPECT_EQ(BlitImage(rgb32, nullptr, rgb24, nullptr), 1);
  EXPECT_EQ(At(rgb32, 2, 1)[2], 3);
  // At equal size the conversion writes straight into the destination and fills three bytes per
  // pixel, which leaves the fourth as it was. With rectangles an intermediate copy is used and the
  // result differs; see RectanglesOfAnotherDepthAreConvertedFirst.
  EXPECT_EQ(At(rgb32, 2, 1)[3], kSentinel);
  CImageBuffer rgb16(3, 2, 16);
  Fill(rgb32, kSentinel);
  // A 16-bit memory image has no conversion to 32 bits; the call reports 0 and must not leave a
  // half-written picture.
  EXPECT_EQ(BlitImage(rgb32, nullptr, rgb16, nullptr), 0);
  EXPECT_EQ(At(rgb32, 0, 0)[0], kSentinel);
}

// ---- rules 3, 4 and 6: rectangles --------------------------------------------------

TEST(BlitImage, RectanglesPlaceScaleAndClip) {
  // Nearest-pixel scaling yields unmixed source coordinates, so each probe can name one exact
  // source pixel.
  CScopedCpuLevel nearest(0);
  CImageBuffer source(4, 4, 32);
  FillCoordinates(source);

  struct Case {
    const char* name;
    // False passes a null pointer, meaning the whole image; the RECT beside it is then ignored.
    bool hasDest;
    RECT dest;
    bool hasSource;
    RECT from;
    int result;
    // Expected byte 0 and 1 of destination pixels (x, y), or untouched.
    std::vector<std::vector<int>> probes;  // {x, y, b0, b1} or {x, y} for untouched
  };
  // Doubling 4 x 4 to 8 x 8 sends destination (2, 3) to source (1, 1). Stretching source (1,
  // 2)-(3, 4) over 10 x 10 gives (9, 9) column 1 + 9 x 2 / 10 = 2 and row 3. An empty rectangle
  // counts as success with nothing drawn, while one that reaches past its image, such as (8,
  // 8)-(12, 11) in 10 x 10, is refused with 0 and not cut to fit.
  const Case cases[] = {
      {"destination rectangle of the source's size", true, {3, 2, 7, 6}, false, {}, 1,
       {{3, 2, 0, 0}, {6, 5, 3, 3}, {2, 2}, {7, 6}}},
      {"destination rectangle of another size", true, {0, 0, 8, 8}, false, {}, 1,
       {{0, 0, 0, 0}, {1, 1, 0, 0}, {2, 3, 1, 1}, {7, 7, 3, 3}, {8, 8}}},
      {"source rectangle onto the whole destination", false, {}, true, {1, 2, 3, 4}, 1,
       {{0, 0, 1, 2}, {9, 9, 2, 3}}},
      {"both rectangles", true, {5, 5, 7, 7}, true, {2, 2, 4, 4}, 1, {{5, 5, 2, 2}, {6, 6, 3, 3}, {4, 4}}},
      {"empty destination rectangle", true, {5, 5, 5, 9}, false, {}, 1, {{5, 5}, {0, 0}}},
      {"empty source rectangle", true, {0, 0, 4, 4}, true, {1, 1, 1, 3}, 1, {{0, 0}}},
      {"destination rectangle outside the image", true, {8, 8, 12, 11}, true, {0, 0, 2, 2}, 0, {{8, 8}}},
      {"source rectangle outside the image", true, {0, 0, 2, 2}, true, {3, 3, 5, 5}, 0, {{0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CImageBuffer destination(10, 10, 32);
    Fill(destination, kSentinel);
    const int result = BlitImage(destination, c.hasDest ? &c.dest : nullptr, source, c.hasSource ? &c.from : nullptr);
    EXPECT_EQ(result, c.result);
    for (const auto& probe : c.probes) {
      if (probe[0] >= destination.GetWidth() || probe[1] >= destination.GetHeight()) continue;
      const BYTE* p = At(destination, probe[0], probe[1]);
      // A probe of two numbers asks for the sentinel, one of four for the source coordinates.
      if (probe.size() == 2) {
        EXPECT_EQ(p[0], kSentinel) << probe[0] << "," << probe[1] << " untouched";
      } else {
        EXPECT_EQ(p[0], probe[2]) << probe[0] << "," << probe[1];
        EXPECT_EQ(p[1], probe[3]) << probe[0] << "," << probe[1];
      }
    }
  }
}

// Both rectangles are 2 x 2, so there is no scaling: destination (3, 3) shows source (2, 2), whose
// byte 2 is 2 + 2 = 4. Pixel (4, 4) is the first one beyond the target rectangle.
TEST(BlitImage, RectanglesOfAnotherDepthAreConvertedFirst) {
  CImageBuffer source(4, 4, 24), destination(6, 6, 32);
  FillCoordinates(source);
  Fill(destination, kSentinel);
  const RECT from{1, 1, 3, 3}, to{2, 2, 4, 4};
  EXPECT_EQ(BlitImage(destination, &to, source, &from), 1);
  EXPECT_EQ(At(destination, 2, 2)[0], 1);
  EXPECT_EQ(At(destination, 3, 3)[2], 4);
  EXPECT_EQ(At(destination, 3, 3)[3], 0);  // the converted copy's fourth byte
  EXPECT_EQ(At(destination, 4, 4)[0], kSentinel);
}

// ---- rule 5: whole onto whole ------------------------------------------------------

TEST(BlitImage, WholeOntoWholeScalesByKind) {
  // 8-bit: corner-aligned bilinear.
  CImageBuffer grey(2, 2, 8), greyOut(4, 3, 8);
  // Rows are filled through the pitch, as two 8-bit pixels do not fill a padded row.
  for (int r = 0; r < 2; ++r) {
    grey.GetBits()[r * grey.GetPitch()] = 0;
    grey.GetBits()[r * grey.GetPitch() + 1] = 255;
  }
  EXPECT_EQ(BlitImage(greyOut, nullptr, grey, nullptr), 1);
  // Corner alignment places output x at x / 3 of the way between the two pixels, so 255 is spread
  // as 0, 85, 170, 255.
  EXPECT_EQ(std::vector<BYTE>(greyOut.GetBits(), greyOut.GetBits() + 4), (std::vector<BYTE>{0, 85, 170, 255}));

  // 32-bit at level 0 (nearest) and level 1 (area average).
  CImageBuffer source(8, 8, 32);
  FillCoordinates(source);
  {
    CScopedCpuLevel forced(0);
    CImageBuffer out(4, 4, 32);
    EXPECT_EQ(BlitImage(out, nullptr, source, nullptr), 1);
    EXPECT_EQ(At(out, 1, 0)[0], 3);  // column (4 + 8) / 4
  }
  {
    CScopedCpuLevel forced(1);
    CImageBuffer out(4, 4, 32), direct(4, 4, 32);
    EXPECT_EQ(BlitImage(out, nullptr, source, nullptr), 1);
    // The direct call serves as reference: at level 1 a whole-onto-whole blit has to give exactly
    // the resizer's 4 x 4 x 4 = 64 bytes.
    ASSERT_EQ(ResizeImageMmx(direct, source), 1);
    EXPECT_EQ(0, std::memcmp(out.GetBits(), direct.GetBits(), 64));
    EXPECT_EQ(At(out, 1, 0)[0], 2);  // mean of columns 2 and 3, truncated
  }

  // A source of another depth is converted first.
  CImageBuffer source24(8, 8, 24), out32(4, 4, 32);
  FillCoordinates(source24);
  {
    CScopedCpuLevel forced(1);
    EXPECT_EQ(BlitImage(out32, nullptr, source24, nullptr), 1);
    // Byte 1 holds the row, and the mean 4.5 is truncated to 4.
    EXPECT_EQ(At(out32, 3, 2)[1], 4);  // rows 4 and 5
  }

  // A YUY2 surface is converted to the destination's depth, then scaled.
  FakeSurface* fake = nullptr;
  auto yuy2 = Yuy2Surface(4, 2, &fake);
  // Even bytes are luminance and odd ones chroma, so all eight pixels are white. No level is
  // forced, because a uniform picture has to stay 255 under either scaling method.
  for (int i = 0; i < 16; i += 2) {
    fake->memory[static_cast<std::size_t>(i)] = 235;
    fake->memory[static_cast<std::size_t>(i + 1)] = 128;
  }
  CImageBuffer fromYuy2(2, 1, 32);
  EXPECT_EQ(BlitImage(fromYuy2, nullptr, *yuy2, nullptr), 1);
  EXPECT_EQ(At(fromYuy2, 1, 0)[2], 255);

  // Planar frames are not scaled.
  CYuvImage frame(8, 8, kLayoutYuv420), smaller(4, 4, kLayoutYuv420);
  EXPECT_EQ(BlitImage(smaller, nullptr, frame, nullptr), 0);
}

// ---- scaled drawing -----------------------------------------------------------------

TEST(ScaledDrawing, StretchImageIntoKeepsTheAspectWithBorders) {
  CImageBuffer source(100, 50, 24), destination(200, 200, 24);
  Fill(source, 40);
  Fill(destination, kSentinel);
  // The 100 x 50 picture fits and is not enlarged, just centred: (200 - 100) / 2 = 50 and (200 -
  // 50) / 2 = 75. The picture ends at (149, 124), and the four probes below touch the corner and
  // the first border pixel on three sides.
  StretchImageInto(destination, source, true, 0x00FF0000);
  EXPECT_EQ(At(destination, 50, 75)[0], 40);
  EXPECT_EQ(At(destination, 149, 124)[2], 40);
  // The border colour is 0x00RRGGBB, which lies in memory as blue, green, red.
  const BYTE red[] = {0, 0, 255};
  for (auto [x, y] : {std::pair{0, 0}, std::pair{49, 100}, std::pair{150, 100}, std::pair{100, 125}}) {
    EXPECT_EQ(0, std::memcmp(At(destination, x, y), red, 3)) << x << "," << y;
  }
  // Without the aspect flag the picture covers all 200 x 200 pixels, so both corners carry picture
  // values.
  StretchImageInto(destination, source, false, -1);
  // Enlarging truncates twice: 40 comes out as 38.
  EXPECT_NEAR(At(destination, 0, 0)[0], 40, 2);
  EXPECT_NEAR(At(destination, 199, 199)[0], 40, 2);
}

TEST(ScaledDrawing, DrawImageScaledAtClipsToTheImage) {
  CScopedCpuLevel nearest(0);
  CImageBuffer source(10, 10, 32);
  FillCoordinates(source);
  struct Case {
    const char* name;
    RECT destRect;
    bool enlarge;
    std::vector<std::vector<int>> probes;  // {x, y, b0, b1}
  };
  // In the first case destination (0, 0) lies five pixels inside the picture and shows source (5,
  // 5). In the second, (9, 9) is 3 columns and 2 rows past the corner. In the third, ten visible
  // pixels show three source columns from 3 on, so column 9 takes 3 + 9 x 3 / 10 = 5.
  const Case cases[] = {
      {"left and top outside", {-5, -5, 5, 5}, true, {{0, 0, 5, 5}, {4, 4, 9, 9}}},
      {"right and bottom outside", {6, 7, 16, 17}, true, {{6, 7, 0, 0}, {9, 9, 3, 2}}},
      // 30 x 30 at (-10, -10): the visible part is source columns 3 to 5,
      // scaled by the same factor on both sides.
      {"all sides outside", {-10, -10, 20, 20}, true, {{0, 0, 3, 3}, {9, 9, 5, 5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CImageBuffer destination(10, 10, 32);
    Fill(destination, kSentinel);
    DrawImageScaledAt(destination, source, c.destRect, -1, c.enlarge);
    for (const auto& probe : c.probes) {
      const BYTE* p = At(destination, probe[0], probe[1]);
      EXPECT_EQ(p[0], probe[2]) << probe[0] << "," << probe[1];
      EXPECT_EQ(p[1], probe[3]) << probe[0] << "," << probe[1];
    }
  }
}

// Three values tell the areas apart: 40 is picture, 0 is border and the sentinel is outside. The 6
// x 3 picture fits the 6 x 6 rectangle unscaled, and the three spare rows split into one above and
// two below.
TEST(ScaledDrawing, DrawImageScaledAtFillsBordersInsideTheRectangleOnly) {
  CImageBuffer source(6, 3, 32), destination(10, 10, 32);
  Fill(source, 40);
  Fill(destination, kSentinel);
  DrawImageScaledAt(destination, source, RECT{2, 2, 8, 8}, 0x000000, false);  // placed at (2, 3)-(8, 6)
  EXPECT_EQ(At(destination, 2, 3)[0], 40);
  EXPECT_EQ(At(destination, 7, 5)[0], 40);
  EXPECT_EQ(At(destination, 2, 2)[0], 0);
  EXPECT_EQ(At(destination, 7, 7)[0], 0);
  EXPECT_EQ(At(destination, 1, 1)[0], kSentinel);
  EXPECT_EQ(At(destination, 8, 5)[0], kSentinel);

  Fill(destination, kSentinel);
  DrawImageScaledAt(destination, source, RECT{4, 4, 4, 8}, 0x000000, true);  // empty: nothing
  DrawImageScaledAt(destination, source, RECT{20, 20, 30, 30}, 0x000000, true);  // outside: nothing
  // Scans the whole buffer after both calls, so even a single stray border pixel would fail.
  for (I64 i = 0; i < destination.GetImageSize(); ++i) ASSERT_EQ(destination.GetBits()[i], kSentinel);
}

TEST(ScaledDrawing, ResizeImageByKind) {
  CScopedCpuLevel areaAverage(1);
  CImageBuffer rgb(200, 100, 24);
  Fill(rgb, 90);
  // The size is a box to fit into, not the result size: 200 x 100 in 50 x 50 keeps its shape and
  // becomes 50 x 25.
  auto reduced = ResizeImage(rgb, 50, 50, false);
  ASSERT_TRUE(reduced);
  EXPECT_EQ(reduced->GetWidth(), 50);
  EXPECT_EQ(reduced->GetHeight(), 25);
  EXPECT_EQ(reduced->GetBitsPerPixel(), 24);
  EXPECT_EQ(dynamic_cast<CImageBuffer&>(*reduced).GetBits()[0], 90);

  CYuvImage frame(64, 32, kLayoutYuv420);
  std::memset(frame.GetBlock(), 100, static_cast<std::size_t>(frame.GetImageSize()));
  auto smallFrame = ResizeImage(frame, 16, 16, false);
  ASSERT_TRUE(smallFrame);
  // The frame has to stay a planar image of its sub-type and not turn into RGB, hence the checked
  // cast before its planes are read.
  auto* yuv = dynamic_cast<CYuvImage*>(smallFrame.get());
  ASSERT_NE(yuv, nullptr);
  EXPECT_EQ(yuv->GetWidth(), 16);
  EXPECT_EQ(yuv->GetHeight(), 8);
  EXPECT_EQ(yuv->GetSubType(), kLayoutYuv420);
  auto same = ResizeImage(frame, 200, 200, true);  // frames are never enlarged
  ASSERT_TRUE(same);
  EXPECT_EQ(same->GetWidth(), 64);
  EXPECT_EQ(dynamic_cast<CYuvImage&>(*same).GetVPlane()[10], 100);

  CImageBuffer indexed(8, 8, 8);
  Fill(indexed, 3);
  std::memset(indexed.GetPalette(), 0, kPaletteBytes);
  // Palette entries take four bytes, so this is byte 2 of entry 3. The pixels are indices, which
  // mean something only if the palette travels with the reduced picture.
  indexed.GetPalette()[3 * 4 + 2] = 200;
  auto small8 = ResizeImage(indexed, 4, 4, false);
  ASSERT_TRUE(small8);
  auto& small8Buffer = dynamic_cast<CImageBuffer&>(*small8);
  EXPECT_EQ(small8Buffer.GetPalette()[3 * 4 + 2], 200);
  EXPECT_EQ(small8Buffer.GetBits()[0], 3);
}

TEST(ScaledDrawing, ScaleImageToFillCropsTheOverflow) {
  CScopedCpuLevel nearest(0);
  CImageBuffer source(400, 300, 24);
  FillCoordinates(source);
  // The larger of the factors 100 / 400 and 100 / 300 fills the square, so 300 of the 400 columns
  // are used and 50 are cut on each side.
  auto filled = ScaleImageToFill(source, 100, 100);
  ASSERT_TRUE(filled);
  EXPECT_EQ(filled->GetWidth(), 100);
  EXPECT_EQ(filled->GetHeight(), 100);
  EXPECT_EQ(At(*filled, 0, 0)[0], 51);   // crop (50, 0)-(350, 300), nearest column 1
  // The last output column reads source column 50 + 298 = 348, stored as 92.
  EXPECT_EQ(At(*filled, 99, 0)[0], static_cast<BYTE>(50 + 298));
  EXPECT_EQ(ScaleImageToFill(source, 0, 10), nullptr);
}

TEST(ScaledDrawing, BlitImageViewportLetterboxesByDisplayAspect) {
  CImageBuffer source(200, 100, 32), destination(100, 100, 32);
  Fill(source, 255);
  Fill(destination, kSentinel);
  // A 2:1 picture on a square display takes 100 x 50, rows 25 to 74. The bars are painted 0 and do
  // not keep the sentinel.
  EXPECT_EQ(BlitImageViewport(destination, 1, 1, source, 2, 1), 1);
  EXPECT_EQ(At(destination, 50, 24)[0], 0);
  EXPECT_EQ(At(destination, 50, 25)[0], 255);
  EXPECT_EQ(At(destination, 99, 74)[1], 255);
  EXPECT_EQ(At(destination, 0, 75)[0], 0);

  // A 40 x 40 picture shown in a 2:1 box (pixels twice as wide as tall): a
  // square source takes the middle half of the columns, all rows.
  CImageBuffer square(10, 10, 32), wide(40, 40, 32);
  Fill(square, 255);
  Fill(wide, kSentinel);
  EXPECT_EQ(BlitImageViewport(wide, 2, 1, square, 1, 1), 1);
  EXPECT_EQ(At(wide, 9, 20)[0], 0);
  EXPECT_GE(At(wide, 10, 0)[0], 253);  // enlarged: truncated twice
  EXPECT_GE(At(wide, 29, 39)[0], 253);
  EXPECT_EQ(At(wide, 30, 20)[0], 0);

  Fill(destination, kSentinel);
  // An aspect of 0 switches the letterboxing off, so (0, 0), which lay in a bar before, now shows
  // the picture.
  EXPECT_EQ(BlitImageViewport(destination, 0, 0, source, 2, 1), 1);  // plain blit
  EXPECT_EQ(At(destination, 0, 0)[0], 255);
}

}  // namespace
