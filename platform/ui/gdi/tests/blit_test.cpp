// Blits: raster operations, stretching, monochrome colour rules, alpha
// blending, transparent copies and device-independent bitmaps.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "platform/ui/gdi/bitmap.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/pen_brush.h"
#include "testing/ui/canvas.h"

namespace {

// A row of pixels filled one colour each.
void PaintRow(Canvas& canvas, std::initializer_list<COLORREF> colors, int y = 0) {
  int x = 0;
  for (COLORREF c : colors) canvas.dc->SetPixel(x++, y, c);
}

std::vector<COLORREF> ReadRow(const Canvas& canvas, int y = 0) {
  std::vector<COLORREF> row;
  for (int x = 0; x < canvas.bitmap->GetWidth(); ++x) row.push_back(canvas.At(x, y));
  return row;
}

// No two of these colours share a byte in any channel, and red, green and blue differ within each
// of A to D, so a swapped channel or a shifted pixel shows up in a comparison.
constexpr COLORREF A = RGB(10, 20, 30);
constexpr COLORREF B = RGB(40, 50, 60);
constexpr COLORREF C = RGB(70, 80, 90);
constexpr COLORREF D = RGB(100, 110, 120);
// Fills a target before a call, so a pixel that still reads Z was not written. It is not 0, so it
// cannot be mistaken for a black result.
constexpr COLORREF Z = RGB(1, 1, 1);

}  // namespace

TEST(RasterOpTest, EveryCommonOperationAtBothDepths) {
  // The green bytes CC, 55 and 5A hold all eight combinations of source, destination and brush
  // bit, one in each bit position, so two operations with different truth tables cannot give the
  // same result. For SRCAND green is CC & 55 = 44.
  const COLORREF s = RGB(0xF0, 0xCC, 0x33);
  const COLORREF d = RGB(0xAA, 0x55, 0xFF);
  const COLORREF p = RGB(0x0F, 0x5A, 0xC3);
  struct Case {
    DWORD rop;
    const char* name;
    // Kept as computed: ~ also sets the top byte, which no colour uses, so the checks mask with
    // 0xFFFFFF.
    DWORD expected;
    bool readsSource;
  };
  const Case cases[] = {
      {SRCCOPY, "SRCCOPY", s, true},
      {SRCAND, "SRCAND", s & d, true},
      {SRCPAINT, "SRCPAINT", s | d, true},
      {SRCINVERT, "SRCINVERT", s ^ d, true},
      {SRCERASE, "SRCERASE", s & ~d, true},
      {NOTSRCCOPY, "NOTSRCCOPY", ~s, true},
      {NOTSRCERASE, "NOTSRCERASE", ~(s | d), true},
      {MERGECOPY, "MERGECOPY", p & s, true},
      {MERGEPAINT, "MERGEPAINT", ~s | d, true},
      {PATCOPY, "PATCOPY", p, false},
      {PATPAINT, "PATPAINT", p | ~s | d, true},
      {PATINVERT, "PATINVERT", p ^ d, false},
      {DSTINVERT, "DSTINVERT", ~d, false},
      {BLACKNESS, "BLACKNESS", 0, false},
      {WHITENESS, "WHITENESS", 0xFFFFFF, false},
  };
  for (int depth : {24, 32}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(depth));
      Canvas source(2, 2, depth);
      Canvas target(2, 2, depth);
      source.Clear(s);
      target.Clear(d);
      CBrush brush(p);
      target.dc->SelectObject(&brush);
      EXPECT_TRUE(target.dc->BitBlt(0, 0, 2, 2, source.dc.get(), 0, 0, c.rop));
      EXPECT_EQ(target.At(1, 1), c.expected & 0xFFFFFF);
      // The same operation without a source where it reads none.
      target.Clear(d);
      if (c.readsSource) {
        EXPECT_FALSE(target.dc->PatBlt(0, 0, 1, 1, c.rop));
        EXPECT_EQ(target.At(0, 0), d);
      } else {
        EXPECT_TRUE(target.dc->PatBlt(0, 0, 1, 1, c.rop));
        EXPECT_EQ(target.At(0, 0), c.expected & 0xFFFFFF);
      }
    }
  }
}

TEST(RasterOpTest, SourceOperationsNeedASource) {
  Canvas target(2, 2, 32);
  EXPECT_FALSE(target.dc->BitBlt(0, 0, 2, 2, nullptr, 0, 0, SRCCOPY));
  EXPECT_FALSE(target.dc->PatBlt(0, 0, 2, 2, SRCAND));
  auto screen = CDC::CreateScreenDC();
  EXPECT_FALSE(target.dc->BitBlt(0, 0, 2, 2, screen.get(), 0, 0, SRCCOPY));
  EXPECT_FALSE(target.dc->StretchBlt(0, 0, -2, 2, target.dc.get(), 0, 0, 2, 2, SRCCOPY));
}

// CreateOnBits draws straight into the caller's array, which lets the test look at the fourth byte
// that a COLORREF cannot show. A 32-bit to 32-bit copy must carry it: 0x7F arrives unchanged.
TEST(BlitTest, FourthByteMovesBetween32BitSurfaces) {
  std::array<BYTE, 4> from = {1, 2, 3, 0x7F};
  std::array<BYTE, 4> to = {9, 9, 9, 9};
  auto source = CDC::CreateOnBits(from.data(), 1, 1, 4, 32);
  auto target = CDC::CreateOnBits(to.data(), 1, 1, 4, 32);
  ASSERT_TRUE(target->BitBlt(0, 0, 1, 1, source.get(), 0, 0, SRCCOPY));
  EXPECT_EQ(to, from);
  // From 24 bits the fourth byte becomes 0.
  std::array<BYTE, 4> rgb = {4, 5, 6, 0};
  auto source24 = CDC::CreateOnBits(rgb.data(), 1, 1, 4, 24);
  // The target's fourth byte is 0x7F from the first copy, so reading 0 proves that it was written
  // and not skipped. The fourth source byte is row padding here.
  ASSERT_TRUE(target->BitBlt(0, 0, 1, 1, source24.get(), 0, 0, SRCCOPY));
  EXPECT_EQ(to, (std::array<BYTE, 4>{4, 5, 6, 0}));
}

TEST(BlitTest, PixelsWithoutSourceStayAndClippingHolds) {
  Canvas source(2, 1, 32);
  PaintRow(source, {A, B});
  Canvas target(4, 1, 32);
  target.Clear(Z);
  // Source columns 1, 2, 3: only column 1 exists.
  EXPECT_TRUE(target.dc->BitBlt(0, 0, 3, 1, source.dc.get(), 1, 0, SRCCOPY));
  // Target column x reads source column 1 + x: column 0 gets B, columns 1 and 2 ask for source
  // columns 2 and 3, which do not exist, and column 3 lies outside the rectangle. The call still
  // returns true.
  EXPECT_EQ(ReadRow(target), (std::vector<COLORREF>{B, Z, Z, Z}));
  // A destination partly outside the surface.
  target.Clear(Z);
  EXPECT_TRUE(target.dc->BitBlt(-1, 0, 2, 1, source.dc.get(), 0, 0, SRCCOPY));
  // The rectangle starts at -1, so canvas column 0 is its second column and reads source column 1,
  // which is B. Clipping the left edge must move the source start along with it.
  EXPECT_EQ(ReadRow(target), (std::vector<COLORREF>{B, Z, Z, Z}));
}

TEST(BlitTest, OverlappingCopyWithinOneSurfaceReadsTheOldPixels) {
  for (int depth : {24, 32}) {
    Canvas canvas(4, 2, depth);
    PaintRow(canvas, {A, B, C, D}, 0);
    PaintRow(canvas, {D, C, B, A}, 1);
    // Source and target overlap, shifted by one column to the right. A plain left-to-right copy in
    // place would read pixels it had just written and give A A A A instead of A A B C.
    EXPECT_TRUE(canvas.dc->BitBlt(1, 0, 3, 2, canvas.dc.get(), 0, 0, SRCCOPY));
    EXPECT_EQ(ReadRow(canvas, 0), (std::vector<COLORREF>{A, A, B, C}));
    EXPECT_EQ(ReadRow(canvas, 1), (std::vector<COLORREF>{D, D, C, B}));
    // Upwards by one row.
    EXPECT_TRUE(canvas.dc->BitBlt(0, 0, 4, 1, canvas.dc.get(), 0, 1, SRCCOPY));
    EXPECT_EQ(ReadRow(canvas, 0), (std::vector<COLORREF>{D, D, C, B}));
  }
}

// The source position is the target position times source size over target size, rounded down.
// Four from two gives 0, 0, 1, 1.
TEST(BlitTest, StretchSamplesTheNearestPixel) {
  Canvas two(2, 1, 24);
  PaintRow(two, {A, B});
  Canvas four(4, 2, 24);
  EXPECT_TRUE(four.dc->StretchBlt(0, 0, 4, 2, two.dc.get(), 0, 0, 2, 1, SRCCOPY));
  EXPECT_EQ(ReadRow(four, 0), (std::vector<COLORREF>{A, A, B, B}));
  EXPECT_EQ(ReadRow(four, 1), (std::vector<COLORREF>{A, A, B, B}));
  PaintRow(four, {A, B, C, D});
  Canvas half(2, 1, 32);
  EXPECT_TRUE(half.dc->StretchBlt(0, 0, 2, 1, four.dc.get(), 0, 0, 4, 1, SRCCOPY));
  EXPECT_EQ(ReadRow(half), (std::vector<COLORREF>{A, C}));
  // Three from two: 0, 0, 1.
  Canvas three(3, 1, 32);
  three.dc->StretchBlt(0, 0, 3, 1, two.dc.get(), 0, 0, 2, 1, SRCCOPY);
  EXPECT_EQ(ReadRow(three), (std::vector<COLORREF>{A, A, B}));
}

TEST(BlitTest, MonochromeColourRules) {
  const COLORREF red = RGB(255, 0, 0);
  const COLORREF blue = RGB(0, 0, 255);
  // Monochrome into colour: bit 0 text colour, bit 1 background colour.
  auto mono = CBitmap::CreateBitmap(8, 1, 1, 1, "\xF0\x00");
  // The highest bit is the leftmost pixel, so 0xF0 is four ones and then four zeros. The row of 8
  // pixels needs one byte, and the second pads it to an even count.
  ASSERT_TRUE(mono);
  auto monoDc = CDC::CreateCompatibleDC(nullptr);
  monoDc->SelectObject(mono.get());
  Canvas colour(8, 1, 24);
  colour.dc->SetTextColor(red);
  colour.dc->SetBkColor(blue);
  colour.dc->BitBlt(0, 0, 8, 1, monoDc.get(), 0, 0, SRCCOPY);
  EXPECT_EQ(ReadRow(colour), (std::vector<COLORREF>{blue, blue, blue, blue, red, red, red, red}));

  // Colour into monochrome: the source's background colour becomes 1.
  PaintRow(colour, {A, B, A, A, B, B, B, A});
  // Pixels equal to A become 1 and the others 0. The background colour is taken from the colour
  // context, the source, not from the monochrome target.
  colour.dc->SetBkColor(A);
  monoDc->BitBlt(0, 0, 8, 1, colour.dc.get(), 0, 0, SRCCOPY);
  BYTE bits[2] = {};
  mono->GetBitmapBits(2, bits);
  EXPECT_EQ(bits[0], 0xB1);  // 1011 0001

  // The sprite pattern: AND with the mask, then OR the sprite (black where
  // the mask is 1).
  Canvas scene(8, 1, 32);
  scene.Clear(C);
  // With black text and white background the mask expands to 0 for bit 0 and all ones for bit 1,
  // so SRCAND clears the scene where the sprite goes and keeps it elsewhere.
  scene.dc->SetTextColor(RGB(0, 0, 0));
  scene.dc->SetBkColor(RGB(255, 255, 255));
  Canvas sprite(8, 1, 32);
  sprite.Clear(red);
  // The three fills blacken columns 0, 2, 3 and 7, the ones of the mask 0xB1. OR with black keeps
  // the scene there, and OR onto the cleared pixels puts in red.
  sprite.dc->FillSolidRect(0, 0, 1, 1, 0);  // transparent where the mask is 1
  sprite.dc->FillSolidRect(2, 0, 2, 1, 0);
  sprite.dc->FillSolidRect(7, 0, 1, 1, 0);
  scene.dc->BitBlt(0, 0, 8, 1, monoDc.get(), 0, 0, SRCAND);
  scene.dc->BitBlt(0, 0, 8, 1, sprite.dc.get(), 0, 0, SRCPAINT);
  EXPECT_EQ(ReadRow(scene), (std::vector<COLORREF>{C, red, C, C, red, red, red, C}));
}

TEST(AlphaBlendTest, ConstantAlpha) {
  Canvas source(1, 1, 24);
  source.Clear(RGB(200, 0, 255));
  Canvas target(3, 3, 32);
  target.Clear(RGB(100, 255, 0));
  // The format field is 0, so one alpha of 128 applies to the whole source. Red is (200 * 128 +
  // 100 * 127 + 127) / 255 = 38427 / 255, rounded down to 150.
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 128, 0};
  // One source pixel stretched over the whole target.
  EXPECT_TRUE(target.dc->AlphaBlend(0, 0, 3, 3, *source.dc, 0, 0, 1, 1, blend));
  // (s 128 + d 127 + 127) / 255 per byte.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(target.At(i % 3, i / 3), RGB(150, 127, 128)) << i;
  // 255 copies, 0 leaves alone.
  blend.SourceConstantAlpha = 0;
  target.dc->AlphaBlend(0, 0, 1, 1, *source.dc, 0, 0, 1, 1, blend);
  EXPECT_EQ(target.At(0, 0), RGB(150, 127, 128));
  blend.SourceConstantAlpha = 255;
  target.dc->AlphaBlend(0, 0, 1, 1, *source.dc, 0, 0, 1, 1, blend);
  EXPECT_EQ(target.At(0, 0), RGB(200, 0, 255));
}

TEST(AlphaBlendTest, PerPixelPremultipliedAlpha) {
  // Blue 0, green 50, red 100, alpha 128 (premultiplied).
  std::array<BYTE, 4> pixel = {0, 50, 100, 128};
  auto source = CDC::CreateOnBits(pixel.data(), 1, 1, 4, 32);
  struct Case {
    BYTE constant;
    std::array<BYTE, 4> expected;  // blue, green, red, fourth byte
  };
  // With constant 128 green becomes (50 * 128 + 127) / 255 = 25, red 50 and alpha 64. The target
  // then adds 150 to each colour, which gives 150, 175, 200.
  const Case cases[] = {
      // a' = 128: d' = s + (200 * 127 + 127) / 255 = s + 100; alpha 128 + 0.
      {255, {100, 150, 200, 128}},
      // s' = (s * 128 + 127) / 255, a' = 64: d' = s' + (200 * 191 + 127) / 255 = s' + 150.
      {128, {150, 175, 200, 64}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.constant});
    std::array<BYTE, 4> out = {200, 200, 200, 0};
    auto target = CDC::CreateOnBits(out.data(), 1, 1, 4, 32);
    EXPECT_TRUE(target->AlphaBlend(0, 0, 1, 1, *source, 0, 0, 1, 1,
                                   BLENDFUNCTION{AC_SRC_OVER, 0, c.constant, AC_SRC_ALPHA}));
    EXPECT_EQ(out, c.expected);
  }
  // Per-pixel alpha needs a 32-bit source; monochrome sources are refused.
  Canvas rgb(1, 1, 24);
  Canvas target(1, 1, 32);
  EXPECT_FALSE(target.dc->AlphaBlend(0, 0, 1, 1, *rgb.dc, 0, 0, 1, 1,
                                     BLENDFUNCTION{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA}));
  Canvas mono(8, 1, 1);
  EXPECT_FALSE(target.dc->AlphaBlend(0, 0, 1, 1, *mono.dc, 0, 0, 1, 1, BLENDFUNCTION{}));
}

TEST(TransparentBltTest, KeyColourIsLeftOut) {
  const COLORREF key = RGB(255, 0, 255);
  Canvas source(3, 1, 24);
  PaintRow(source, {key, A, key});
  Canvas target(6, 1, 32);
  target.Clear(Z);
  EXPECT_TRUE(target.dc->TransparentBlt(0, 0, 3, 1, *source.dc, 0, 0, 3, 1, key));
  EXPECT_EQ(ReadRow(target), (std::vector<COLORREF>{Z, A, Z, Z, Z, Z}));
  target.Clear(Z);
  EXPECT_TRUE(target.dc->TransparentBlt(0, 0, 6, 1, *source.dc, 0, 0, 3, 1, key));
  EXPECT_EQ(ReadRow(target), (std::vector<COLORREF>{Z, Z, A, A, Z, Z}));
}

// ---- device-independent bitmaps -----------------------------------------------------

namespace {

// A negative height says that the rows are stored top first; a positive one puts the bottom row
// first in memory. Both describe the same picture size.
BITMAPINFOHEADER DibHeader(LONG width, LONG height, WORD bitCount) {
  BITMAPINFOHEADER h;
  h.biSize = sizeof(BITMAPINFOHEADER);
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = bitCount;
  h.biCompression = BI_RGB;
  return h;
}

// A 3 x 2 24-bit DIB, rows padded to 12 bytes. Top row A B C, bottom row
// D A B. `topDown` chooses the order of the rows in memory.
std::vector<BYTE> Dib24(bool topDown) {
  // Bytes go in as blue, green, red, the order of a 24-bit DIB. Three pixels take 9 bytes, and 3
  // more fill the row to 12. The padding is 0xEE and not 0, so code that takes it for pixel data
  // gives a colour no test expects.
  auto put = [](std::vector<BYTE>& v, std::initializer_list<COLORREF> colors) {
    for (COLORREF c : colors) {
      v.push_back(GetBValue(c));
      v.push_back(GetGValue(c));
      v.push_back(GetRValue(c));
    }
    v.insert(v.end(), 3, 0xEE);
  };
  std::vector<BYTE> v;
  if (topDown) {
    put(v, {A, B, C});
    put(v, {D, A, B});
  } else {
    put(v, {D, A, B});
    put(v, {A, B, C});
  }
  return v;
}

}  // namespace

TEST(DibTest, RowOrdersAndSourceRectangle) {
  for (bool topDown : {false, true}) {
    SCOPED_TRACE(topDown);
    const std::vector<BYTE> bits = Dib24(topDown);
    const BITMAPINFOHEADER header = DibHeader(3, topDown ? -2 : 2, 24);
    Canvas target(4, 3, 32);
    target.Clear(Z);
    EXPECT_EQ(target.dc->SetDIBitsToDevice(1, 1, 3, 2, 0, 0, 0, 2, bits.data(), header, {},
                                           DIB_RGB_COLORS),
              2);
    EXPECT_EQ(ReadRow(target, 1), (std::vector<COLORREF>{Z, A, B, C}));
    EXPECT_EQ(ReadRow(target, 2), (std::vector<COLORREF>{Z, D, A, B}));
    // One pixel whose lower-left corner is (2, 0) counted from the bottom:
    // the bottom row's last pixel.
    target.Clear(Z);
    target.dc->SetDIBitsToDevice(0, 0, 1, 1, 2, 0, 0, 2, bits.data(), header, {}, DIB_RGB_COLORS);
    EXPECT_EQ(target.At(0, 0), B);
    // (1, 1) from the bottom, 2 x 1: the top row's last two pixels.
    target.dc->SetDIBitsToDevice(0, 0, 2, 1, 1, 1, 0, 2, bits.data(), header, {}, DIB_RGB_COLORS);
    EXPECT_EQ(ReadRow(target, 0), (std::vector<COLORREF>{B, C, Z, Z}));
  }
}

TEST(DibTest, BandOfScanLines) {
  // Scan line 1 (counted from the bottom) alone: the top row.
  const std::vector<BYTE> all = Dib24(false);
  // In a bottom-up DIB the first 12 bytes are the bottom row D A B, so dropping them leaves A B C.
  // The header passed below still gives the full height of 2, since it describes the picture and
  // not the band.
  const std::vector<BYTE> band(all.begin() + 12, all.end());
  Canvas target(3, 2, 24);
  target.Clear(Z);
  EXPECT_EQ(target.dc->SetDIBitsToDevice(0, 0, 3, 2, 0, 0, 1, 1, band.data(), DibHeader(3, 2, 24), {},
                                         DIB_RGB_COLORS),
            1);
  EXPECT_EQ(ReadRow(target, 0), (std::vector<COLORREF>{A, B, C}));
  EXPECT_EQ(ReadRow(target, 1), (std::vector<COLORREF>{Z, Z, Z}));
}

TEST(DibTest, PaletteAndSixteenBitLayouts) {
  Canvas target(4, 1, 32);
  // 8-bit: indices 0, 1, 5 with two colours: past the table is black.
  const std::array<RGBQUAD, 2> colors = {RGBQUAD{30, 20, 10, 0}, RGBQUAD{60, 50, 40, 0}};
  // An RGBQUAD lists blue first, so the entry {30, 20, 10, 0} is RGB(10, 20, 30). The fourth byte
  // pads the row to a multiple of 4.
  const BYTE eight[4] = {0, 1, 5, 0};
  target.Clear(Z);
  EXPECT_EQ(target.dc->SetDIBitsToDevice(0, 0, 3, 1, 0, 0, 0, 1, eight, DibHeader(3, 1, 8), colors,
                                         DIB_RGB_COLORS),
            1);
  EXPECT_EQ(ReadRow(target), (std::vector<COLORREF>{RGB(10, 20, 30), RGB(40, 50, 60), 0, Z}));
  // 4-bit: high nibble first.
  const BYTE four[4] = {0x10, 0, 0, 0};
  target.dc->SetDIBitsToDevice(0, 0, 2, 1, 0, 0, 0, 1, four, DibHeader(2, 1, 4), colors, DIB_RGB_COLORS);
  EXPECT_EQ(target.At(0, 0), RGB(40, 50, 60));
  EXPECT_EQ(target.At(1, 0), RGB(10, 20, 30));
  // 1-bit through its colour table.
  const BYTE one[4] = {0x40, 0, 0, 0};
  // 0x40 is 0100 0000: the highest bit is the leftmost pixel, so the indexes are 0 and then 1.
  target.dc->SetDIBitsToDevice(0, 0, 2, 1, 0, 0, 0, 1, one, DibHeader(2, 1, 1), colors, DIB_RGB_COLORS);
  EXPECT_EQ(target.At(0, 0), RGB(10, 20, 30));
  EXPECT_EQ(target.At(1, 0), RGB(40, 50, 60));
  // 16-bit is 5-5-5: red, green, blue, white.
  const WORD sixteen[4] = {0x7C00, 0x03E0, 0x001F, 0x7FFF};
  // Red is bits 10 to 14, green 5 to 9, blue 0 to 4, and a full 31 must widen to 255 and not to
  // 248. Four pixels take 8 bytes, so the row needs no padding.
  target.dc->SetDIBitsToDevice(0, 0, 4, 1, 0, 0, 0, 1, sixteen, DibHeader(4, 1, 16), {}, DIB_RGB_COLORS);
  EXPECT_EQ(ReadRow(target), (std::vector<COLORREF>{RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255),
                                                    RGB(255, 255, 255)}));
}

TEST(DibTest, RefusedHeaders) {
  const BYTE bits[64] = {};
  Canvas target(2, 2, 32);
  struct Case {
    const char* name;
    BITMAPINFOHEADER header;
    UINT usage;
  };
  BITMAPINFOHEADER rle = DibHeader(2, 2, 8);
  rle.biCompression = 1;
  const Case cases[] = {
      {"compressed", rle, DIB_RGB_COLORS},
      {"palette indexes", DibHeader(2, 2, 8), 1},
      {"2 bits", DibHeader(2, 2, 2), DIB_RGB_COLORS},
      {"no width", DibHeader(0, 2, 24), DIB_RGB_COLORS},
      {"no height", DibHeader(2, 0, 24), DIB_RGB_COLORS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(target.dc->SetDIBitsToDevice(0, 0, 2, 2, 0, 0, 0, 2, bits, c.header, {}, c.usage), 0);
    EXPECT_EQ(target.dc->StretchDIBits(0, 0, 2, 2, 0, 0, 2, 2, bits, c.header, {}, c.usage, SRCCOPY), 0);
  }
  EXPECT_EQ(target.dc->SetDIBitsToDevice(0, 0, 2, 2, 0, 0, 0, 2, nullptr, DibHeader(2, 2, 24), {},
                                         DIB_RGB_COLORS),
            0);
  // A start past the picture.
  EXPECT_EQ(target.dc->SetDIBitsToDevice(0, 0, 2, 2, 0, 0, 2, 1, bits, DibHeader(2, 2, 24), {},
                                         DIB_RGB_COLORS),
            0);
}

TEST(DibTest, StretchDIBitsScalesTheWholePicture) {
  const std::vector<BYTE> bits = Dib24(true);
  Canvas target(6, 4, 24);
  // The result counts source scan lines, so it is 2 although four target rows are written. Target
  // row 3 reads source row 3 * 2 / 4 = 1, which is D A B.
  EXPECT_EQ(target.dc->StretchDIBits(0, 0, 6, 4, 0, 0, 3, 2, bits.data(), DibHeader(3, -2, 24), {},
                                     DIB_RGB_COLORS, SRCCOPY),
            2);
  EXPECT_EQ(ReadRow(target, 0), (std::vector<COLORREF>{A, A, B, B, C, C}));
  EXPECT_EQ(ReadRow(target, 1), (std::vector<COLORREF>{A, A, B, B, C, C}));
  EXPECT_EQ(ReadRow(target, 3), (std::vector<COLORREF>{D, D, A, A, B, B}));
}

TEST(DibTest, StretchDIBitsCopiesTheNearestSourcePixelAtEveryScaleAndClip) {
  // A 5 x 3 top-down 32-bit picture with a colour of its own at each pixel.
  constexpr int kSourceWidth = 5, kSourceHeight = 3;
  std::vector<BYTE> bits;
  for (int y = 0; y < kSourceHeight; ++y) {
    for (int x = 0; x < kSourceWidth; ++x) {
      // Green encodes the row and red the column, so a wrong pixel tells which source position was
      // read: red 50 is column 2, green 70 is row 1.
      const BYTE pixel[4] = {7, static_cast<BYTE>(30 + 40 * y), static_cast<BYTE>(10 + 20 * x), 0};
      bits.insert(bits.end(), pixel, pixel + 4);
    }
  }
  const auto sourceColour = [](int x, int y) { return RGB(10 + 20 * x, 30 + 40 * y, 7); };
  struct Case {
    const char* name;
    // Target x, y, width and height, then the source's first column and width. The source always
    // covers the full height, so only columns can fall outside the picture.
    int x, y, w, h, xs, ws;
  };
  const Case cases[] = {
      {"enlarged", 0, 0, 8, 5, 0, 5},       {"shrunk", 1, 1, 3, 2, 0, 5},
      {"source partly left of the picture", 0, 0, 8, 5, -2, 5},
      {"source partly right of it", 0, 0, 7, 4, 3, 4},
      {"target partly off the canvas", -3, 2, 9, 4, 0, 5}, {"same width, taller", 1, 0, 5, 5, 0, 5},
      {"same width, shorter, from column 1", 0, 1, 4, 2, 1, 4},
  };
  for (const int depth : {32, 24}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(depth) + " bits");
      Canvas target(8, 5, depth);
      for (int y = 0; y < 5; ++y) PaintRow(target, {Z, Z, Z, Z, Z, Z, Z, Z}, y);
      EXPECT_EQ(target.dc->StretchDIBits(c.x, c.y, c.w, c.h, c.xs, 0, c.ws, kSourceHeight, bits.data(),
                                         DibHeader(kSourceWidth, -kSourceHeight, 32), {}, DIB_RGB_COLORS, SRCCOPY),
                kSourceHeight);
      for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 8; ++x) {
          COLORREF expected = Z;
          if (x >= c.x && x < c.x + c.w && y >= c.y && y < c.y + c.h) {
            // x is at least c.x here, so the product is not negative and the division rounds down.
            // For the source starting at -2, x = 3 gives -2 + 15 / 8 = -1, which stays Z, and x =
            // 4 gives -2 + 20 / 8 = 0, the first column.
            const int sx = c.xs + (x - c.x) * c.ws / c.w;
            const int sy = (y - c.y) * kSourceHeight / c.h;
            if (sx >= 0 && sx < kSourceWidth) expected = sourceColour(sx, sy);
          }
          EXPECT_EQ(target.At(x, y), expected) << x << "," << y;
        }
      }
    }
  }
  // A destination far wider than the canvas: only its visible part is
  // worked on (the first source column spreads over all of it).
  Canvas wide(8, 5, 32);
  // Canvas column 7 maps to 7 * 5 / 2^30 = 0, so the whole row shows source column 0. Near the far
  // end of the rectangle the product approaches 5 * 2^30, which no longer fits 32 bits.
  EXPECT_EQ(wide.dc->StretchDIBits(0, 0, 1 << 30, 3, 0, 0, kSourceWidth, kSourceHeight, bits.data(),
                                   DibHeader(kSourceWidth, -kSourceHeight, 32), {}, DIB_RGB_COLORS, SRCCOPY),
            kSourceHeight);
  EXPECT_EQ(ReadRow(wide, 2), std::vector<COLORREF>(8, sourceColour(0, 2)));
}

TEST(DibTest, SetDIBitsToDeviceBetween24And32BitsKeepsEveryColourAndClip) {
  // A 5 x 3 top-down picture at 24 and 32 bits with a colour per pixel.
  constexpr int kSourceWidth = 5, kSourceHeight = 3;
  const auto sourceColour = [](int x, int y) { return RGB(10 + 20 * x, 30 + 40 * y, 7 + x * y); };
  struct Case {
    const char* name;
    int x, y, xs;
  };
  const Case cases[] = {{"inside", 1, 1, 0}, {"partly off the canvas", -2, 3, 0}, {"source from column 2", 4, 0, 2}};
  for (const int dibDepth : {24, 32}) {
    // Rounds the row up to a multiple of 4: at 24 bits 15 bytes become 16, at 32 bits 20 stay 20.
    const int rowBytes = (kSourceWidth * dibDepth / 8 + 3) / 4 * 4;
    std::vector<BYTE> bits(static_cast<std::size_t>(rowBytes * kSourceHeight), 0);
    for (int y = 0; y < kSourceHeight; ++y) {
      for (int x = 0; x < kSourceWidth; ++x) {
        BYTE* p = bits.data() + y * rowBytes + x * dibDepth / 8;
        const COLORREF c = sourceColour(x, y);
        p[0] = GetBValue(c);
        p[1] = GetGValue(c);
        p[2] = GetRValue(c);
      }
    }
    const int canvasDepth = dibDepth == 24 ? 32 : 24;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " from " + std::to_string(dibDepth) + " bits");
      Canvas target(8, 5, canvasDepth);
      for (int y = 0; y < 5; ++y) PaintRow(target, {Z, Z, Z, Z, Z, Z, Z, Z}, y);
      // Takes the columns from xs to the right edge: from column 2 that is 3, placed at canvas
      // columns 4 to 6.
      const int w = kSourceWidth - c.xs;
      EXPECT_EQ(target.dc->SetDIBitsToDevice(c.x, c.y, static_cast<DWORD>(w), kSourceHeight, c.xs, 0, 0,
                                             kSourceHeight, bits.data(), DibHeader(kSourceWidth, -kSourceHeight,
                                                                                   static_cast<WORD>(dibDepth)),
                                             {}, DIB_RGB_COLORS),
                kSourceHeight);
      for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 8; ++x) {
          const bool inside = x >= c.x && x < c.x + w && y >= c.y && y < c.y + kSourceHeight;
          const COLORREF expected = inside ? sourceColour(c.xs + x - c.x, y - c.y) : Z;
          EXPECT_EQ(target.At(x, y), expected) << x << "," << y;
        }
      }
    }
  }
}

TEST(DibTest, GetDIBitsInBothRowOrders) {
  Canvas source(3, 2, 32);
  PaintRow(source, {A, B, C}, 0);
  PaintRow(source, {D, A, B}, 1);
  for (bool topDown : {false, true}) {
    SCOPED_TRACE(topDown);
    BITMAPINFOHEADER header = DibHeader(3, topDown ? -2 : 2, 24);
    std::vector<BYTE> bits(24, 0x55);
    EXPECT_EQ(GetDIBits(*source.dc, *source.bitmap, 0, 2, bits.data(), header, {}, DIB_RGB_COLORS), 2);
    EXPECT_EQ(header.biSizeImage, 24u);
    // The same rows with zero padding, not the bytes that were there.
    std::vector<BYTE> expected = Dib24(topDown);
    // Dib24 pads with 0xEE, which is replaced by the 0 that GetDIBits must write at the end of
    // each 12-byte row.
    for (int i : {9, 10, 11, 21, 22, 23}) expected[static_cast<std::size_t>(i)] = 0;
    EXPECT_EQ(bits, expected);
  }
  // Null bits: the header only.
  BITMAPINFOHEADER header{};
  // With null bits the header is an output: it receives the bitmap's own size and depth, with a
  // positive height for bottom-up order. The size is 3 * 4 * 2 = 24 bytes.
  EXPECT_EQ(GetDIBits(*source.dc, *source.bitmap, 0, 2, nullptr, header, {}, DIB_RGB_COLORS), 2);
  EXPECT_EQ(header.biWidth, 3);
  EXPECT_EQ(header.biHeight, 2);
  EXPECT_EQ(header.biBitCount, 32);
  EXPECT_EQ(header.biSizeImage, 24u);
  // 8 bits from a 32-bit bitmap is refused.
  header = DibHeader(3, 2, 8);
  std::vector<BYTE> bits(8);
  // Two rows of 3 bytes padded to 4 would fit in these 8 bytes, so it is the depth that is
  // refused.
  EXPECT_EQ(GetDIBits(*source.dc, *source.bitmap, 0, 2, bits.data(), header, {}, DIB_RGB_COLORS), 0);
}

TEST(DibTest, GetDIBitsOfPaletteBitmapCopiesIndexesAndColours) {
  const BYTE indexes[4] = {5, 200, 7, 0};  // width bytes 2, two rows
  auto bitmap = CBitmap::CreateBitmap(2, 2, 1, 8, indexes);
  ASSERT_TRUE(bitmap);
  auto dc = CDC::CreateCompatibleDC(nullptr);
  BITMAPINFOHEADER header = DibHeader(2, -2, 8);
  std::array<RGBQUAD, 256> colors{};
  std::vector<BYTE> bits(8, 0x55);
  EXPECT_EQ(GetDIBits(*dc, *bitmap, 0, 2, bits.data(), header, colors, DIB_RGB_COLORS), 2);
  // The bitmap's rows of 2 bytes become DIB rows of 4, with zeros in place of the 0x55 filling.
  // The last index, 0, looks the same as the padding after it.
  EXPECT_EQ(bits, (std::vector<BYTE>{5, 200, 0, 0, 7, 0, 0, 0}));
  EXPECT_EQ(colors[200].rgbRed, 200);
  EXPECT_EQ(colors[200].rgbBlue, 200);
}

TEST(DibTest, SixteenBitBitmapReadsAsFiveFiveFive) {
  // 5-6-5 red, green, blue in the bitmap; 5-5-5 in the DIB.
  const WORD pixels[3] = {0xF800, 0x07E0, 0x001F};
  auto bitmap = CBitmap::CreateBitmap(3, 1, 1, 16, pixels);
  ASSERT_TRUE(bitmap);
  auto dc = CDC::CreateCompatibleDC(nullptr);
  BITMAPINFOHEADER header = DibHeader(3, 1, 16);
  // Three pixels take 6 bytes and the row needs 8, so a fourth WORD must be there for the padding.
  // It starts at 1 to show that 0 is written.
  WORD out[4] = {1, 1, 1, 1};
  EXPECT_EQ(GetDIBits(*dc, *bitmap, 0, 1, out, header, {}, DIB_RGB_COLORS), 1);
  // Red 31 moves down by one bit, from 0xF800 to 0x7C00. Green loses the lowest of its 6 bits, so
  // 63 becomes 31 and 0x07E0 becomes 0x03E0. Blue keeps its place.
  EXPECT_EQ(out[0], 0x7C00);
  EXPECT_EQ(out[1], 0x03E0);
  EXPECT_EQ(out[2], 0x001F);
  EXPECT_EQ(out[3], 0);  // padding
}
