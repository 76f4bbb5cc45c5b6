// Pixel fills, copies, crops, clones, depth conversions and nearest scaling,
// checked against hand-computed pixels.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "imaging/core/memory_blocks.h"
#include "imaging/core/parallel_rows.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/image_convert.h"
#include "imaging/model/image_copy.h"
#include "imaging/model/image_fill.h"
#include "imaging/model/image_view.h"
#include "imaging/model/nearest_scale.h"
#include "imaging/model/surface_image.h"
#include "imaging/model/tests/fake_surface.h"
#include "imaging/model/yuv_image.h"

namespace {

using Bytes = std::vector<BYTE>;

// Sets every byte of the block (padding included) to `value`.
void FillBlock(CImageBuffer& image, BYTE value) {
  std::memset(image.GetBits(), value, static_cast<std::size_t>(image.GetImageSize()));
}

// Writes byte (y * 40 + x + 1) into every byte x of row y's pixel data.
void FillPattern(CBaseImage& image) {
  // Going through the lock and the base class lets the same helper fill buffers and surface
  // images. The loop stops at the row bytes, so padding keeps what it held. Up to 40 bytes a row
  // and 6 rows the values stay distinct: byte 0 of row 2 is 81.
  CImageLock lock(image);
  for (int y = 0; y < image.GetHeight(); ++y) {
    for (std::int64_t x = 0; x < image.GetRowBytes(); ++x) {
      lock.Bits()[y * image.GetPitch() + x] = static_cast<BYTE>(y * 40 + x + 1);
    }
  }
}

// Rows are stepped by the pitch and not by the width: in a 3-wide 24-bit image with pitch 12,
// pixel (1, 1) starts at byte 12 + 3 = 15. Coordinates are not checked, so they must lie inside
// the image.
BYTE* Pixel(CImageBuffer& image, int x, int y) {
  return image.GetBits() + y * image.GetPitch() + x * image.GetBytesPerPixel();
}

// Copies as many bytes as the list holds, so the list must match the pixel size: 3 for 24 bits, 4
// for 32. A longer one would run into the next pixel.
void SetPixel(CImageBuffer& image, int x, int y, Bytes bytes) {
  std::memcpy(Pixel(image, x, y), bytes.data(), bytes.size());
}

Bytes PixelBytes(CImageBuffer& image, int x, int y) {
  const BYTE* p = Pixel(image, x, y);
  return Bytes(p, p + image.GetBytesPerPixel());
}

// ---- pixels and fills -------------------------------------------------------------

TEST(PixelColor, ReadsBlueGreenRed) {
  CImageBuffer image24(3, 2, 24);
  SetPixel(image24, 2, 1, {0x01, 0x02, 0x03});
  // The first byte in memory is blue and ends up in the low byte of the result: 01 02 03 reads as
  // 0x030201.
  EXPECT_EQ(GetPixelColor(image24, 2, 1), 0x030201u);
  CImageBuffer image32(3, 2, 32);
  SetPixel(image32, 1, 0, {0x10, 0x20, 0x30, 0x40});
  EXPECT_EQ(GetPixelColor(image32, 1, 0), 0x302010u);
  CImageBuffer grey(3, 2, 8);
  *Pixel(grey, 0, 1) = 0x7F;
  EXPECT_EQ(GetPixelColor(grey, 0, 1), 0x7F7F7Fu);
  EXPECT_EQ(GetPixelColor(grey, 3, 0), 0u);  // outside
  EXPECT_EQ(GetPixelColor(grey, 0, -1), 0u);
}

TEST(FillImageRect, EveryDepthFillsOnlyTheRectangle) {
  struct Case {
    int bits;
    // 8 bits keep just the low byte 0x56, 24 bits store the low three bytes with the lowest first,
    // and 32 bits also write the top byte 0xAA.
    DWORD color;
    Bytes pixel;  // the bytes a filled pixel holds; empty: nothing is filled
  } cases[] = {
      {8, 0x123456, {0x56}},
      {16, 0x123456, {}},
      {24, 0x123456, {0x56, 0x34, 0x12}},
      {32, 0xAA123456, {0x56, 0x34, 0x12, 0xAA}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    CImageBuffer image(6, 5, c.bits);
    // 0xCC occurs in none of the fill colours, so a byte still holding it was not written.
    FillBlock(image, 0xCC);
    FillImageRect(image, 1, 1, 3, 2, c.color);
    FillImageRect(image, 4, 3, 10, 10, c.color);  // clipped to (4, 3)-(6, 5)
    FillImageRect(image, 0, 0, 0, 5, c.color);    // empty: nothing
    for (int y = 0; y < 5; ++y) {
      for (int x = 0; x < 6; ++x) {
        // The first fill covers x 1 to 3 and y 1 to 2; the clipped one covers x 4 to 5 and y 3 to
        // 4.
        const bool inside = (x >= 1 && x < 4 && y >= 1 && y < 3) || (x >= 4 && y >= 3);
        const Bytes expected = inside && !c.pixel.empty()
                                   ? c.pixel
                                   : Bytes(static_cast<std::size_t>(c.bits / 8), 0xCC);
        EXPECT_EQ(PixelBytes(image, x, y), expected) << x << "," << y;
      }
    }
    // The row padding is never touched.
    for (int y = 0; y < 5; ++y) {
      // Padding starts after six pixels, at byte 6 for 8 bits and byte 18 for 24 bits, and runs to
      // the pitch.
      for (std::int64_t i = 6 * (c.bits / 8); i < image.GetPitch(); ++i) {
        EXPECT_EQ(image.GetBits()[y * image.GetPitch() + i], 0xCC);
      }
    }
  }
}

// Black and white give luma 16 and 235, not 0 and 255, and greys have both chroma values at 128.
// The results are compared exactly, so a change in rounding by a single step fails here.
TEST(RgbToYuvColor, HandComputedValues) {
  struct Case {
    int r, g, b;
    BYTE y, u, v;
  } cases[] = {
      {0, 0, 0, 16, 128, 128},   {255, 255, 255, 235, 128, 128}, {255, 0, 0, 82, 90, 240},
      {0, 255, 0, 143, 55, 34},  {0, 0, 255, 41, 240, 111},      {100, 150, 200, 137, 157, 103},
  };
  for (const Case& c : cases) {
    BYTE y = 0, u = 0, v = 0;
    RgbToYuvColor(c.r, c.g, c.b, &y, &u, &v);
    EXPECT_EQ(y, c.y) << c.r << "," << c.g << "," << c.b;
    EXPECT_EQ(u, c.u) << c.r << "," << c.g << "," << c.b;
    EXPECT_EQ(v, c.v) << c.r << "," << c.g << "," << c.b;
  }
}

// Counts the bytes equal to `value` inside and outside a rectangle of a plane.
struct PlaneCheck {
  int inside = 0;
  // Counts a byte outside the rectangle when it differs from the background, whatever it holds
  // now.
  int outsideChanged = 0;
};
PlaneCheck CheckPlane(const BYTE* plane, std::int64_t pitch, int rows, int x, int y, int w, int h,
                      BYTE value, BYTE background) {
  PlaneCheck check;
  for (int r = 0; r < rows; ++r) {
    // Columns run over the whole pitch, so bytes past the visible row count as outside. x and w
    // are in samples, which are one byte each in a plane.
    for (std::int64_t c = 0; c < pitch; ++c) {
      const BYTE b = plane[r * pitch + c];
      const bool in = c >= x && c < x + w && r >= y && r < y + h;
      if (in && b == value) ++check.inside;
      if (!in && b != background) ++check.outsideChanged;
    }
  }
  return check;
}

TEST(FillImageRect, PlanarYuvFillsEachPlaneBySubsampling) {
  // (8, 8, 16, 16) on 32 x 32 images; chroma rectangles by sub-type.
  struct Case {
    int subType;
    // The chroma rectangle in samples: 4:2:0 halves both directions, 4:2:2 halves x and width, so
    // (8, 8, 16, 16) becomes (4, 8, 8, 16), and 4:4:4 keeps the luma rectangle.
    int cx, cy, cw, ch;
  } cases[] = {
      {kLayoutYuv420, 4, 4, 8, 8},
      {kLayoutYuv422, 4, 8, 8, 16},
      {kLayoutYuv444, 8, 8, 16, 16},
  };
  BYTE yv = 0, uv = 0, vv = 0;
  // The three arguments are the bytes of the fill colour 0x2080E0. The expected plane values come
  // from the conversion that has its own test above, so this test is about placement.
  RgbToYuvColor(0x20, 0x80, 0xE0, &yv, &uv, &vv);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.subType);
    CYuvImage image(32, 32, c.subType);
    image.Clear();
    FillImageRect(image, 8, 8, 16, 16, 0x2080E0);
    PlaneCheck y = CheckPlane(image.GetYPlane(), 32, 32, 8, 8, 16, 16, yv, 0);
    EXPECT_EQ(y.inside, 16 * 16);
    EXPECT_EQ(y.outsideChanged, 0);
    const int rows = image.GetChromaRows();
    PlaneCheck u = CheckPlane(image.GetUPlane(), image.GetUPitch(), rows, c.cx, c.cy, c.cw, c.ch,
                              uv, 0);
    PlaneCheck v = CheckPlane(image.GetVPlane(), image.GetVPitch(), rows, c.cx, c.cy, c.cw, c.ch,
                              vv, 0);
    EXPECT_EQ(u.inside, c.cw * c.ch);
    EXPECT_EQ(u.outsideChanged, 0);
    EXPECT_EQ(v.inside, c.cw * c.ch);
    EXPECT_EQ(v.outsideChanged, 0);
  }
}

TEST(FillImageRect, YuvSurfaceGetsARawColourFill) {
  // The image owns the surface; the raw pointer is kept to read the records and is valid as long
  // as the image lives.
  auto* surface = new FakeSurface(16, 8, 32, 16, kFourCCYuy2, true);
  // Braces matter here: with parentheses the line would declare a function taking a parameter
  // named surface.
  CYuvSurfaceImage image{std::unique_ptr<IDisplaySurface>(surface)};
  FillImageRect(image, 2, 3, 20, 4, 0x80108010);
  // Stops the test when no fill arrived, because lastFillRect would then be empty and must not be
  // dereferenced.
  ASSERT_EQ(surface->fills, 1);
  // The right edge 2 + 20 = 22 is clipped to the width 16, while the bottom 3 + 4 = 7 fits in the
  // 8 rows.
  EXPECT_EQ(*surface->lastFillRect, (RECT{2, 3, 16, 7}));
  EXPECT_EQ(surface->lastFillValue, 0x80108010u);
}

TEST(FillImageBorders, FillsAroundTheInnerRectangle) {
  struct Case {
    // The inner rectangle is kept and everything around it is filled. (6, 4, 5, 5) ends at (11,
    // 9), past the 8 x 6 image, which leaves the top and left bands; (-2, -1, 4, 3) ends at (2,
    // 2), which leaves the right and bottom bands.
    int x, y, w, h;
  } cases[] = {
      {2, 1, 4, 3},
      {0, 0, 8, 6},   // inner is everything: nothing filled
      {6, 4, 5, 5},   // reaches outside: bands clipped
      {-2, -1, 4, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << "," << c.w << "," << c.h);
    CImageBuffer image(8, 6, 32);
    FillBlock(image, 0);
    FillImageBorders(image, c.x, c.y, c.w, c.h, 0x00ABCDEF);
    for (int y = 0; y < 6; ++y) {
      for (int x = 0; x < 8; ++x) {
        const bool inner = x >= c.x && x < c.x + c.w && y >= c.y && y < c.y + c.h;
        EXPECT_EQ(PixelBytes(image, x, y), (inner ? Bytes{0, 0, 0, 0} : Bytes{0xEF, 0xCD, 0xAB, 0}))
            << x << "," << y;
      }
    }
  }
}

// ---- depth conversions ------------------------------------------------------------

TEST(ConvertDepth, TwentyFourAndThirtyTwoBits) {
  CImageBuffer rgb24(3, 2, 24);
  FillBlock(rgb24, 0x55);
  SetPixel(rgb24, 0, 0, {1, 2, 3});
  SetPixel(rgb24, 2, 1, {7, 8, 9});
  CImageBuffer rgb32(3, 2, 32);
  // Source and destination get different backgrounds, so a byte in the result shows which image it
  // came from.
  FillBlock(rgb32, 0xEE);
  ASSERT_TRUE(Convert24To32(rgb32, rgb24));
  EXPECT_EQ(PixelBytes(rgb32, 0, 0), (Bytes{1, 2, 3, 0xEE}));  // fourth byte kept
  EXPECT_EQ(PixelBytes(rgb32, 2, 1), (Bytes{7, 8, 9, 0xEE}));
  EXPECT_EQ(PixelBytes(rgb32, 1, 0), (Bytes{0x55, 0x55, 0x55, 0xEE}));

  CImageBuffer back(3, 2, 24);
  FillBlock(back, 0xCC);
  SetPixel(rgb32, 1, 1, {4, 5, 6, 0x99});
  ASSERT_TRUE(Convert32To24(back, rgb32));
  EXPECT_EQ(PixelBytes(back, 1, 1), (Bytes{4, 5, 6}));
  EXPECT_EQ(PixelBytes(back, 2, 1), (Bytes{7, 8, 9}));
  EXPECT_EQ(back.GetBits()[9], 0xCC);  // row padding untouched (9 of 12 bytes used)

  // The destination comes first: here it has 24 bits and the source 32, the reverse of what the
  // function accepts.
  EXPECT_FALSE(Convert24To32(back, rgb32));  // wrong depths
  CImageBuffer other(4, 2, 32);
  EXPECT_FALSE(Convert24To32(other, rgb24));  // different size
}

TEST(ConvertDepth, ExpandEightBitGreyAndPalette) {
  // Grey 8-bit, 5 wide (pitch 8): each source row is read from its pitch and
  // the destination bytes past each row's pixel data stay.
  CImageBuffer grey(5, 2, 8);
  // Padding is set to 0xFF, so reading row 1 from byte 5 instead of byte 8 would show as 255 in
  // the result.
  FillBlock(grey, 0xFF);
  const BYTE row0[5] = {0, 10, 20, 30, 40};
  const BYTE row1[5] = {50, 60, 70, 80, 90};
  std::memcpy(grey.GetBits(), row0, 5);
  std::memcpy(grey.GetBits() + 8, row1, 5);
  // A grey source: an 8-bit image without a palette.
  auto greySource = CImageBufferOnBits(5, 2, 8, nullptr);
  // The copy drops the palette that grey itself has, so the expansion takes each byte as a grey
  // level and writes it three times.
  auto plain = CImageBufferCopy(grey);  // no palette
  ASSERT_EQ(plain->GetPalette(), nullptr);

  CImageBuffer out(5, 2, 24);  // row bytes 16, 15 used
  FillBlock(out, 0xCC);
  ASSERT_TRUE(ExpandEightBit(out, *plain));
  for (int x = 0; x < 5; ++x) {
    EXPECT_EQ(PixelBytes(out, x, 0), Bytes(3, row0[x]));
    EXPECT_EQ(PixelBytes(out, x, 1), Bytes(3, row1[x]));
  }
  EXPECT_EQ(out.GetBits()[15], 0xCC);
  EXPECT_EQ(out.GetBits()[31], 0xCC);

  // With a palette: entry v is stored blue, green, red.
  BYTE* palette = grey.GetPalette();
  ASSERT_NE(palette, nullptr);
  for (int i = 0; i < 256; ++i) {
    palette[i * 4 + 0] = static_cast<BYTE>(i);        // blue
    palette[i * 4 + 1] = static_cast<BYTE>(255 - i);  // green
    palette[i * 4 + 2] = static_cast<BYTE>(i / 2);    // red
    // The fourth byte of an entry must not reach the pixel: the 32-bit results below keep 0xEE and
    // do not get 0x77.
    palette[i * 4 + 3] = 0x77;
  }
  CImageBuffer out32(5, 2, 32);
  FillBlock(out32, 0xEE);
  ASSERT_TRUE(ExpandEightBit(out32, grey));
  // Index 10 selects blue 10, green 255 - 10 = 245 and red 10 / 2 = 5.
  EXPECT_EQ(PixelBytes(out32, 1, 0), (Bytes{10, 245, 5, 0xEE}));
  EXPECT_EQ(PixelBytes(out32, 4, 1), (Bytes{90, 165, 45, 0xEE}));

  // A view of the palette image uses the parent's palette.
  const RECT rect{1, 0, 3, 2};
  CImageView view(grey, &rect);
  CImageBuffer small(2, 2, 24);
  ASSERT_TRUE(ExpandEightBit(small, view));
  EXPECT_EQ(PixelBytes(small, 0, 0), (Bytes{10, 245, 5}));
  // (1, 1) in the view is (2, 1) in the parent, whose index 70 gives 70, 185 and 35.
  EXPECT_EQ(PixelBytes(small, 1, 1), (Bytes{70, 185, 35}));

  EXPECT_FALSE(ExpandEightBit(out, *greySource));  // its lock gives nothing
  CImageBuffer out16(5, 2, 16);
  EXPECT_FALSE(ExpandEightBit(out16, grey));
}

TEST(ConvertDepth, PairsAndCreateImageOfDepth) {
  struct Case {
    int from, to;
    bool supported;
  } cases[] = {
      {24, 32, true}, {32, 24, true}, {8, 24, true},  {8, 32, true},   {24, 24, true},
      {32, 32, true}, {24, 8, false}, {16, 24, false}, {32, 16, false}, {8, 16, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
    CImageBuffer source(4, 3, c.from);
    FillPattern(source);
    if (source.GetPalette()) std::memset(source.GetPalette(), 0, kPaletteBytes);
    CImageBuffer destination(4, 3, c.to);
    EXPECT_EQ(ConvertImageDepth(destination, source), c.supported);
    auto created = CreateImageOfDepth(source, c.to);
    // Equal depths separate the two functions: for 24 to 24 ConvertImageDepth reports success,
    // while CreateImageOfDepth returns null.
    const bool createSupported = c.supported && c.from != c.to;
    ASSERT_EQ(created != nullptr, createSupported);
    if (created) {
      EXPECT_EQ(created->GetBitsPerPixel(), c.to);
      EXPECT_EQ(created->GetWidth(), 4);
      EXPECT_EQ(created->GetHeight(), 3);
      if (c.from >= 24) {
        // The first three bytes of the last pixel came across.
        const BYTE* s = source.GetBits() + 2 * source.GetPitch() + 3 * (c.from / 8);
        EXPECT_EQ(Bytes(s, s + 3), Bytes(Pixel(*created, 3, 2), Pixel(*created, 3, 2) + 3));
      }
      if (c.to == 32) {
        // The conversions write three bytes a pixel: the fourth is 0, not
        // whatever the new block held.
        for (int y = 0; y < 3; ++y) {
          for (int x = 0; x < 4; ++x) EXPECT_EQ(Pixel(*created, x, y)[3], 0) << x << "," << y;
        }
      }
    }
  }
}

TEST(ConvertDepth, SwapRedBlue) {
  // The top byte is cleared, 0x22 and 0x44 change places and 0x33 stays.
  EXPECT_EQ(SwapRedBlue(0x11223344u), 0x00443322u);
  // RGB puts red in the low byte, so RGB(1, 2, 3) is 0x00030201 before the swap.
  EXPECT_EQ(SwapRedBlue(RGB(1, 2, 3)), 0x00010203u);
}

// ---- copies, crops and clones -----------------------------------------------------

TEST(CopyRows, SourcePitchZeroMeansPackedRows) {
  struct Case {
    int bytesPerPixel;
    // Distance between source rows when the pitch argument is 0, for rows of 3 pixels: 3 bytes at
    // one byte a pixel, 9 rounded up to 12 at three, and 12 at four. Rows of three-byte pixels are
    // thus not tightly packed.
    std::int64_t impliedPitch;
  } cases[] = {{1, 3}, {3, 12}, {4, 12}};
  for (const Case& c : cases) {
    Bytes source(static_cast<std::size_t>(c.impliedPitch * 2));
    for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<BYTE>(i + 1);
    Bytes dest(64 * 4, 0);
    // Places 3 x 2 pixels at (2, 1) in a block of pitch 64, so row r starts at (1 + r) * 64 + 2 *
    // bytesPerPixel.
    CopyRowsIn(dest.data(), 64, c.bytesPerPixel, 2, 1, 3, 2, source.data(), 0);
    const std::size_t rowBytes = static_cast<std::size_t>(3 * c.bytesPerPixel);
    for (int r = 0; r < 2; ++r) {
      const BYTE* d = dest.data() + (1 + r) * 64 + 2 * c.bytesPerPixel;
      EXPECT_EQ(Bytes(d, d + rowBytes),
                Bytes(source.begin() + r * c.impliedPitch,
                      source.begin() + r * c.impliedPitch + static_cast<std::ptrdiff_t>(rowBytes)))
          << c.bytesPerPixel;
    }
    Bytes back(rowBytes * 2);
    // Reads the same rectangle back with an explicit pitch, so here the 9-byte rows do lie next to
    // each other.
    CopyRowsOut(dest.data(), 64, c.bytesPerPixel, 2, 1, 3, 2, back.data(),
                static_cast<std::int64_t>(rowBytes));
    EXPECT_EQ(Bytes(back.begin(), back.begin() + static_cast<std::ptrdiff_t>(rowBytes)),
              Bytes(source.begin(), source.begin() + static_cast<std::ptrdiff_t>(rowBytes)));
  }
}

TEST(BlitImageAt, SameDepthOtherDepthAndRectangles) {
  CImageBuffer source(4, 3, 24);
  FillPattern(source);
  CImageBuffer dest(10, 8, 24, true);
  FillBlock(dest, 0);
  // The 4 x 3 source at (5, 4) ends at (9, 7), inside the 10 x 8 destination. Rows of the two
  // images differ in length, so each must be stepped by its own pitch.
  ASSERT_TRUE(BlitImageAt(dest, 5, 4, source, nullptr));
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 4; ++x) EXPECT_EQ(PixelBytes(dest, 5 + x, 4 + y), PixelBytes(source, x, y));
  }
  EXPECT_EQ(PixelBytes(dest, 4, 4), (Bytes{0, 0, 0}));
  EXPECT_EQ(PixelBytes(dest, 9, 4), (Bytes{0, 0, 0}));

  // A source rectangle goes through a view.
  const RECT rect{1, 1, 3, 3};
  ASSERT_TRUE(BlitImageAt(dest, 0, 0, source, &rect));
  EXPECT_EQ(PixelBytes(dest, 0, 0), PixelBytes(source, 1, 1));
  EXPECT_EQ(PixelBytes(dest, 1, 1), PixelBytes(source, 2, 2));

  // Another depth: the first three bytes, the fourth destination byte kept.
  CImageBuffer dest32(6, 4, 32);
  FillBlock(dest32, 0xEE);
  ASSERT_TRUE(BlitImageAt(dest32, 2, 1, source, nullptr));
  // Source pixel (3, 2) lands at (2 + 3, 1 + 2) = (5, 3), the last pixel of the destination.
  Bytes expected = PixelBytes(source, 3, 2);
  expected.push_back(0xEE);
  EXPECT_EQ(PixelBytes(dest32, 5, 3), expected);
  EXPECT_EQ(PixelBytes(dest32, 1, 1), (Bytes{0xEE, 0xEE, 0xEE, 0xEE}));

  // Anything that does not fit is refused and copies nothing.
  CImageBuffer tiny(3, 3, 24);
  FillBlock(tiny, 0x11);
  const RECT outside{2, 2, 5, 3};
  CImageBuffer grey(2, 2, 8);
  EXPECT_FALSE(BlitImageAt(tiny, 0, 0, source, nullptr));
  // Unlike the fills, a blit is not clipped: 8 + 4 = 12 exceeds the width 10, so the whole call
  // fails.
  EXPECT_FALSE(BlitImageAt(dest, 8, 6, source, nullptr));
  EXPECT_FALSE(BlitImageAt(dest, -1, 0, source, nullptr));
  EXPECT_FALSE(BlitImageAt(dest, 0, 0, source, &outside));
  EXPECT_FALSE(BlitImageAt(dest, 0, 0, grey, nullptr));  // 8 bits into 24: no convert rule
  EXPECT_EQ(PixelBytes(tiny, 0, 0), (Bytes{0x11, 0x11, 0x11}));
}

TEST(BlitImageAt, PlanarYuvCopiesEveryPlane) {
  CYuvImage source(4, 4, kLayoutYuv420);
  for (std::int64_t i = 0; i < source.GetImageSize(); ++i) source.GetBlock()[i] = static_cast<BYTE>(i + 1);
  CYuvImage dest(16, 8, kLayoutYuv420);
  dest.Clear();
  // With 4:2:0 the luma position (6, 2) becomes (3, 1) in the chroma planes, whose pitch in dest
  // is 8 instead of 16.
  ASSERT_TRUE(BlitImageAt(dest, 6, 2, source, nullptr));
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      EXPECT_EQ(dest.GetYPlane()[(2 + y) * 16 + 6 + x], source.GetYPlane()[y * 4 + x]);
    }
  }
  // Chroma at (3, 1), 2 rows of 2 bytes.
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 2; ++x) {
      EXPECT_EQ(dest.GetUPlane()[(1 + y) * 8 + 3 + x], source.GetUPlane()[y * 2 + x]);
      EXPECT_EQ(dest.GetVPlane()[(1 + y) * 8 + 3 + x], source.GetVPlane()[y * 2 + x]);
    }
  }
  EXPECT_EQ(dest.GetUPlane()[1 * 8 + 2], 0);
  EXPECT_FALSE(BlitImageAt(dest, 14, 0, source, nullptr));
}

TEST(CropImage, RgbRectangleAndPalette) {
  CImageBuffer source(8, 6, 24);
  FillPattern(source);
  auto crop = CropImage(source, 2, 1, 3, 4);
  ASSERT_NE(crop, nullptr);
  // The result comes back as the base type; the cast confirms the kind of image and gives access
  // to its bits, while crop keeps the ownership.
  auto* buffer = dynamic_cast<CImageBuffer*>(crop.get());
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(buffer->GetWidth(), 3);
  EXPECT_EQ(buffer->GetHeight(), 4);
  EXPECT_EQ(buffer->GetBitsPerPixel(), 24);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 3; ++x) EXPECT_EQ(PixelBytes(*buffer, x, y), PixelBytes(source, 2 + x, 1 + y));
  }
  EXPECT_EQ(CropImage(source, 6, 0, 3, 2), nullptr);   // reaches outside
  EXPECT_EQ(CropImage(source, 0, 0, 0, 2), nullptr);   // empty
  EXPECT_EQ(CropImage(source, -1, 0, 2, 2), nullptr);

  // 8 bits: the crop takes the source's palette, or a grey ramp without one.
  CImageBuffer indexed(4, 4, 8);
  FillPattern(indexed);
  // The values wrap at 256 and differ from a grey ramp: entry 1 holds 12, 15, 18, 21, so a crop
  // that built its own palette would fail the comparison.
  for (std::size_t i = 0; i < kPaletteBytes; ++i) indexed.GetPalette()[i] = static_cast<BYTE>(i * 3);
  auto indexedCrop = CropImage(indexed, 1, 1, 2, 2);
  auto* ic = dynamic_cast<CImageBuffer*>(indexedCrop.get());
  ASSERT_NE(ic, nullptr);
  EXPECT_EQ(std::memcmp(ic->GetPalette(), indexed.GetPalette(), kPaletteBytes), 0);
  auto noPalette = CImageBufferCopy(indexed);
  auto greyCrop = CropImage(*noPalette, 0, 0, 2, 2);
  auto* gc = dynamic_cast<CImageBuffer*>(greyCrop.get());
  ASSERT_NE(gc, nullptr);
  EXPECT_EQ(Bytes(gc->GetPalette() + 200 * 4, gc->GetPalette() + 200 * 4 + 4), (Bytes{200, 200, 200, 0}));
}

TEST(CropImage, PlanarYuvKeepsItsSubType) {
  CYuvImage source(16, 8, kLayoutYuv420);
  // Steps of 7 repeat after 256 bytes, and a 16 x 8 image in 4:2:0 has 128 + 32 + 32 = 192, so its
  // bytes all differ and a misplaced one shows.
  for (std::int64_t i = 0; i < source.GetImageSize(); ++i) source.GetBlock()[i] = static_cast<BYTE>(i * 7);
  // The 8 x 4 crop at (4, 2) takes 4 x 2 chroma samples from (2, 1). Plane pitches shrink from 16
  // and 8 to 8 and 4.
  auto crop = CropImage(source, 4, 2, 8, 4);
  auto* yuv = dynamic_cast<CYuvImage*>(crop.get());
  ASSERT_NE(yuv, nullptr);
  EXPECT_EQ(yuv->GetSubType(), kLayoutYuv420);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 8; ++x) {
      EXPECT_EQ(yuv->GetYPlane()[y * 8 + x], source.GetYPlane()[(2 + y) * 16 + 4 + x]);
    }
  }
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 4; ++x) {
      EXPECT_EQ(yuv->GetUPlane()[y * 4 + x], source.GetUPlane()[(1 + y) * 8 + 2 + x]);
      EXPECT_EQ(yuv->GetVPlane()[y * 4 + x], source.GetVPlane()[(1 + y) * 8 + 2 + x]);
    }
  }
  // A YUV surface has no crop: the call returns null rather than an image of another kind.
  CYuvSurfaceImage surface(std::make_unique<FakeSurface>(8, 8, 16, 16, kFourCCYuy2));
  EXPECT_EQ(CropImage(surface, 0, 0, 4, 4), nullptr);
}

TEST(CloneImage, EveryKind) {
  EXPECT_EQ(CloneImage(nullptr), nullptr);

  CImageBuffer padded(5, 3, 24, true);
  FillPattern(padded);
  auto clone = CloneImage(&padded);
  auto* buffer = dynamic_cast<CImageBuffer*>(clone.get());
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(buffer->GetPitch(), 16);  // a clone has no pitch-16 rounding
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) EXPECT_EQ(PixelBytes(*buffer, x, y), PixelBytes(padded, x, y));
  }

  // Three 32-bit pixels take 12 bytes, but the surface's pitch is 16, so its rows cannot be cloned
  // as one block.
  auto* rgbSurface = new FakeSurface(3, 2, 16, 32);
  CRgbSurfaceImage surfaceImage{std::unique_ptr<IDisplaySurface>(rgbSurface)};
  FillPattern(surfaceImage);
  auto surfaceClone = CloneImage(&surfaceImage);
  auto* sc = dynamic_cast<CImageBuffer*>(surfaceClone.get());
  ASSERT_NE(sc, nullptr);
  EXPECT_EQ(sc->GetFormat(), kImageFormatMemory);
  EXPECT_EQ(std::memcmp(sc->GetBits(), rgbSurface->memory.data(), 12), 0);
  // Row 1 starts at byte 12 in the clone and at byte 16 in the surface.
  EXPECT_EQ(std::memcmp(sc->GetBits() + 12, rgbSurface->memory.data() + 16, 12), 0);

  CYuvImage yuv(6, 4, kLayoutYuv422);
  for (std::int64_t i = 0; i < yuv.GetImageSize(); ++i) yuv.GetBlock()[i] = static_cast<BYTE>(i);
  auto yuvClone = CloneImage(&yuv);
  auto* yc = dynamic_cast<CYuvImage*>(yuvClone.get());
  ASSERT_NE(yc, nullptr);
  EXPECT_EQ(yc->GetSubType(), kLayoutYuv422);
  EXPECT_EQ(std::memcmp(yc->GetBlock(), yuv.GetBlock(), yuv.GetImageSize()), 0);

  CYuvSurfaceImage yuvSurface(std::make_unique<FakeSurface>(8, 8, 16, 16, kFourCCYuy2));
  EXPECT_EQ(CloneImage(&yuvSurface), nullptr);
}

TEST(CopyImageData, ChecksSizesAndDispatches) {
  CImageBuffer a(4, 4, 32), b(4, 4, 32), c(5, 4, 32), d(4, 4, 24);
  FillPattern(a);
  EXPECT_TRUE(CopyImageData(b, a));
  EXPECT_EQ(std::memcmp(a.GetBits(), b.GetBits(), 64), 0);
  EXPECT_FALSE(CopyImageData(c, a));
  // Differing depths are refused here, whereas BlitImageAt converts 24 bits to 32.
  EXPECT_FALSE(CopyImageData(d, a));
  CYuvImage y1(8, 4, kLayoutYuv420), y2(8, 4, kLayoutYuv420), big(16, 8, kLayoutYuv420);
  EXPECT_TRUE(CopyImageData(y2, y1));
  EXPECT_FALSE(CopyImageData(big, y1));
}

// Copies of several megabytes take their rows on several threads; every row
// arrives once, at its place, whatever the split.
TEST(CopyImageData, LargeCopiesSplitAcrossThreadsKeepEveryRow) {
  // 1201 * 4 bytes * 1203 rows is about 5.8 million bytes, and 1203 rows do not divide evenly by
  // 7, so seven bands cannot all have the same height.
  CImageBuffer source(1201, 1203, 32), single(1201, 1203, 32), split(1201, 1203, 32);
  // A row's bytes depend on the row non-linearly, so a band landing a fixed
  // number of rows away shows.
  for (int y = 0; y < source.GetHeight(); ++y) {
    BYTE* row = source.GetBits() + y * source.GetPitch();
    for (std::int64_t x = 0; x < source.GetRowBytes(); ++x) row[x] = static_cast<BYTE>(x * 3 + y * 7 + (y * y >> 4));
  }
  {
    CScopedImagingThreads one(1);
    ASSERT_TRUE(CopyImageData(single, source));
  }
  {
    // Each thread setting lives in its own block, so the one for a single thread has ended before
    // this one begins.
    CScopedImagingThreads seven(7);
    ASSERT_TRUE(CopyImageData(split, source));
  }
  const std::size_t bytes = static_cast<std::size_t>(source.GetPitch()) * 1203;
  EXPECT_EQ(std::memcmp(single.GetBits(), source.GetBits(), bytes), 0);
  EXPECT_EQ(std::memcmp(split.GetBits(), source.GetBits(), bytes), 0);
}

// A 24-bit view of three pixels is nine bytes a row inside its parent: a copy
// into it must not touch the parent's pixels beside it.
TEST(CopyImageData, IntoAViewWritesOnlyItsPixels) {
  CImageBuffer parent(10, 2, 24), source(3, 2, 24);
  FillBlock(parent, 0x55);
  FillBlock(source, 0xAA);
  // The view covers columns 2 to 4. Its rows use 9 bytes while the source's pitch is 12, so
  // copying by pitch would write 3 bytes too many and change column 5, since the source's padding
  // holds 0xAA as well.
  const RECT rect{2, 0, 5, 2};
  CImageView view(parent, &rect);
  ASSERT_TRUE(CopyImageData(view, source));
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 10; ++x) {
      const BYTE expected = x >= 2 && x < 5 ? 0xAA : 0x55;
      for (int k = 0; k < 3; ++k) EXPECT_EQ(Pixel(parent, x, y)[k], expected) << x << "," << y << " byte " << k;
    }
  }
}

// ---- nearest scaling --------------------------------------------------------------

// Pixel i of row r of a test source holds bytes (r * 16 + i, 100 + i, 200 + r).
CImageBuffer* MakeScaleSource(std::unique_ptr<CImageBuffer>& holder, int w, int h) {
  // The holder owns the image, and filling it again destroys the one it held, so a pointer
  // returned earlier must not be used after a second call with the same holder.
  holder = std::make_unique<CImageBuffer>(w, h, 24);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // The bytes identify column and row, so a pixel taken from the wrong place differs. The
      // first byte alone is unambiguous for widths up to 16.
      SetPixel(*holder, x, y, {static_cast<BYTE>(y * 16 + x), static_cast<BYTE>(100 + x),
                               static_cast<BYTE>(200 + y)});
    }
  }
  return holder.get();
}

TEST(ScaleImageNearest, HandComputedColumnsAndRows) {
  // Columns (sw / 2 + x * sw) / dw and rows (sh / 2 + y * sh) / dh.
  struct Case {
    int sw, sh, dw, dh;
    // The source column for each destination column. Half the source size is added before
    // dividing: from 3 to 5 columns (1 + 3x) / 5 gives 0, 0, 1, 2, 2.
    std::vector<int> columns;
    std::vector<int> rows;
  } cases[] = {
      {4, 1, 2, 1, {1, 3}, {0}},
      {2, 2, 4, 3, {0, 0, 1, 1}, {0, 1, 1}},
      {3, 4, 5, 2, {0, 0, 1, 2, 2}, {1, 3}},
      {5, 5, 5, 5, {0, 1, 2, 3, 4}, {0, 1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh);
    std::unique_ptr<CImageBuffer> holder;
    CImageBuffer& source = *MakeScaleSource(holder, c.sw, c.sh);
    CImageBuffer dest(c.dw, c.dh, 24, true);
    ASSERT_TRUE(ScaleImageNearest(dest, source));
    for (int y = 0; y < c.dh; ++y) {
      for (int x = 0; x < c.dw; ++x) {
        EXPECT_EQ(PixelBytes(dest, x, y), PixelBytes(source, c.columns[x], c.rows[y])) << x << "," << y;
      }
    }
  }
  CImageBuffer a(4, 4, 24), b(2, 2, 32), empty(0, 0, 24);
  EXPECT_FALSE(ScaleImageNearest(b, a));      // depths differ
  EXPECT_FALSE(ScaleImageNearest(empty, a));  // nothing to fill
}

struct RowSourceLog {
  int width = 0;
  std::vector<int> calls;
  bool replaceBuffer = false;
  // Row at which the source throws; rows count from 0, so -1 means not at all.
  int throwAt = -1;
};

void TestRowSource(void* userData, BYTE** rowBuffer, int row) {
  auto* log = static_cast<RowSourceLog*>(userData);
  log->calls.push_back(row);
  // Thrown before the buffer is exchanged, so the scaler's pointer still refers to its own block.
  if (row == log->throwAt) throw std::runtime_error("decoder failed");
  if (log->replaceBuffer) {
    // Hands over a block of its own; the scaler frees it.
    AlignedFree(*rowBuffer);
    *rowBuffer = static_cast<BYTE*>(AlignedAlloc(static_cast<std::size_t>(log->width * 3 + 3), true));
  }
  // Writes the same bytes as MakeScaleSource, so scaling by rows and scaling a whole image can be
  // compared pixel by pixel.
  for (int x = 0; x < log->width; ++x) {
    (*rowBuffer)[x * 3 + 0] = static_cast<BYTE>(row * 16 + x);
    (*rowBuffer)[x * 3 + 1] = static_cast<BYTE>(100 + x);
    (*rowBuffer)[x * 3 + 2] = static_cast<BYTE>(200 + row);
  }
}

TEST(ScaleRowsNearest, AsksForRowsInOrderAndOnceMoreAtTheEnd) {
  struct Case {
    int sw, sh, dw, dh;
    bool replace;
    // Source rows in the order of the requests. From 9 to 3 rows (4 + 9y) / 3 gives 1, 4 and 7,
    // and then the last row, 8, is requested. From 3 to 6 rows each row serves two destination
    // rows but is requested once: 0, 1, 2, then 2 again at the end.
    std::vector<int> calls;
  } cases[] = {
      {4, 4, 2, 2, false, {1, 3, 3}},
      {3, 3, 5, 6, true, {0, 1, 2, 2}},
      {5, 9, 5, 3, false, {1, 4, 7, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh);
    std::unique_ptr<CImageBuffer> holder;
    CImageBuffer& whole = *MakeScaleSource(holder, c.sw, c.sh);
    CImageBuffer expected(c.dw, c.dh, 24);
    ASSERT_TRUE(ScaleImageNearest(expected, whole));

    RowSourceLog log;
    log.width = c.sw;
    log.replaceBuffer = c.replace;
    CImageBuffer dest(c.dw, c.dh, 24);
    ASSERT_TRUE(ScaleRowsNearest(c.sw, c.sh, dest, TestRowSource, &log));
    EXPECT_EQ(log.calls, c.calls);
    for (int y = 0; y < c.dh; ++y) {
      for (int x = 0; x < c.dw; ++x) EXPECT_EQ(PixelBytes(dest, x, y), PixelBytes(expected, x, y));
    }
  }
}

TEST(ScaleRowsNearest, FailingRowSourceAndBadSizes) {
  RowSourceLog log;
  log.width = 4;
  // From 4 to 4 rows the requests run 0, 1, 2, so two rows succeed before the third throws. The
  // exception must reach the caller.
  log.throwAt = 2;
  CImageBuffer dest(4, 4, 24);
  EXPECT_THROW(ScaleRowsNearest(4, 4, dest, TestRowSource, &log), std::runtime_error);

  RowSourceLog unused;
  EXPECT_FALSE(ScaleRowsNearest(0, 4, dest, TestRowSource, &unused));
  CImageBuffer empty(0, 0, 24);
  EXPECT_FALSE(ScaleRowsNearest(4, 4, empty, TestRowSource, &unused));
  // Bad sizes are refused before the first row is requested.
  EXPECT_TRUE(unused.calls.empty());
}

}  // namespace
