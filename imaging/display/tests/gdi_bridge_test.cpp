// Images to and from device contexts, bitmaps, icons and regions.

#include "imaging/display/gdi_bridge.h"

#include <gtest/gtest.h>

#include <cstring>

#include "imaging/model/image_buffer.h"
#include "imaging/model/image_fill.h"
#include "imaging/model/image_view.h"
#include "imaging/model/yuv_image.h"
#include "imaging/pixels/yuv_convert.h"
#include "platform/ui/gdi/bitmap.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/icon.h"
#include "platform/ui/gdi/region.h"
#include "testing/ui/canvas.h"

namespace {

// Pixel-order colours (blue in byte 0) and the COLORREF a context reports
// for them.
constexpr DWORD kRed = 0xFF0000;
constexpr DWORD kGreen = 0x00FF00;
constexpr DWORD kBlue = 0x0000FF;
constexpr DWORD kGrey = 0x808080;
constexpr COLORREF Ref(DWORD pixelOrder) {
  return RGB((pixelOrder >> 16) & 0xFF, (pixelOrder >> 8) & 0xFF, pixelOrder & 0xFF);
}

void SetPixel(CBaseImage& image, int x, int y, DWORD color) { FillImageRect(image, x, y, 1, 1, color); }

// A 3 x 2 image: row 0 red green blue, row 1 grey red green.
std::unique_ptr<CImageBuffer> Pattern(int bitsPerPixel, bool pitch16 = false) {
  auto image = std::make_unique<CImageBuffer>(3, 2, bitsPerPixel, pitch16);
  image->Clear();
  const DWORD colors[2][3] = {{kRed, kGreen, kBlue}, {kGrey, kRed, kGreen}};
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) SetPixel(*image, x, y, colors[y][x]);
  }
  return image;
}

}  // namespace

TEST(GdiBridgeTest, BitmapInfoHeaderFields) {
  CImageBuffer image(5, 3, 24);
  BITMAPINFOHEADER h;
  FillBitmapInfoHeader(image, &h);
  EXPECT_EQ(h.biSize, 40u);
  EXPECT_EQ(h.biWidth, 5);
  EXPECT_EQ(h.biHeight, -3);
  EXPECT_EQ(h.biPlanes, 1);
  EXPECT_EQ(h.biBitCount, 24);
  EXPECT_EQ(h.biCompression, BI_RGB);
  EXPECT_EQ(h.biSizeImage, 48u);  // rows of 16 bytes
  EXPECT_EQ(h.biXPelsPerMeter, 7874);
  EXPECT_EQ(h.biYPelsPerMeter, 7874);
  EXPECT_EQ(h.biClrUsed, 0u);
  EXPECT_EQ(h.biClrImportant, 0u);
  CImageBuffer grey(4, 4, 8);
  FillBitmapInfoHeader(grey, &h);
  EXPECT_EQ(h.biClrUsed, 256u);
}

TEST(GdiBridgeTest, DrawImageToDCWholeAndRectangle) {
  for (int depth : {24, 32}) {
    SCOPED_TRACE(depth);
    auto image = Pattern(depth);
    Canvas canvas(5, 4, 32);
    canvas.Clear(0);
    DrawImageToDC(image.get(), *canvas.dc, 1, 1, nullptr);
    EXPECT_EQ(canvas.At(1, 1), Ref(kRed));
    EXPECT_EQ(canvas.At(3, 1), Ref(kBlue));
    EXPECT_EQ(canvas.At(1, 2), Ref(kGrey));
    EXPECT_EQ(canvas.At(0, 0), 0u);
    EXPECT_EQ(canvas.At(4, 1), 0u);
    // The rectangle (1, 0, 3, 1): green and blue of row 0.
    canvas.Clear(0);
    const RECT r{1, 0, 3, 1};
    DrawImageToDC(image.get(), *canvas.dc, 0, 0, &r);
    EXPECT_EQ(canvas.At(0, 0), Ref(kGreen));
    EXPECT_EQ(canvas.At(1, 0), Ref(kBlue));
    EXPECT_EQ(canvas.At(2, 0), 0u);
    EXPECT_EQ(canvas.At(0, 1), 0u);
  }
  // Null draws nothing.
  Canvas canvas(2, 2, 32);
  canvas.Clear(RGB(1, 1, 1));
  DrawImageToDC(nullptr, *canvas.dc, 0, 0, nullptr);
  EXPECT_EQ(canvas.At(0, 0), RGB(1, 1, 1));
}

TEST(GdiBridgeTest, RowsOfAnyPitchDrawStraight) {
  // Pitch 16 for 9 bytes of pixels, and a view into a wider parent: both
  // have rows that are not DIB rows.
  auto padded = Pattern(24, true);
  ASSERT_EQ(padded->GetPitch(), 16);
  CImageBuffer parent(7, 4, 24);
  parent.Clear();
  const RECT inner{2, 1, 5, 3};
  CImageView view(parent, &inner);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) SetPixel(view, x, y, GetPixelColor(*padded, x, y));
  }
  for (CBaseImage* image : {static_cast<CBaseImage*>(padded.get()), static_cast<CBaseImage*>(&view)}) {
    Canvas canvas(3, 2, 24);
    canvas.Clear(0);
    DrawImageToDC(image, *canvas.dc, 0, 0, nullptr);
    EXPECT_EQ(canvas.At(0, 1), Ref(kGrey));
    EXPECT_EQ(canvas.At(2, 1), Ref(kGreen));
    EXPECT_EQ(canvas.At(2, 0), Ref(kBlue));
  }
}

TEST(GdiBridgeTest, EightBitImagesGoThroughTheirPalette) {
  CImageBuffer image(2, 1, 8);
  BYTE* palette = image.GetPalette();
  ASSERT_NE(palette, nullptr);
  std::memset(palette, 0, kPaletteBytes);
  palette[4 * 7 + 2] = 200;  // entry 7: red 200
  palette[4 * 9 + 0] = 100;  // entry 9: blue 100
  image.GetBits()[0] = 7;
  image.GetBits()[1] = 9;
  // Converted to the context's depth (32), and drawn with the palette on a
  // 16-bit context that the depth conversion does not make.
  for (int depth : {32, 16}) {
    SCOPED_TRACE(depth);
    std::vector<BYTE> memory(16, 0);
    auto dc = CDC::CreateOnBits(memory.data(), 2, 1, 8, depth);
    DrawImageToDC(&image, *dc, 0, 0, nullptr);
    const COLORREF red = dc->GetPixel(0, 0);
    const COLORREF blue = dc->GetPixel(1, 0);
    EXPECT_NEAR(GetRValue(red), 200, 8);  // 5 bits of red at 16 bits
    EXPECT_EQ(GetBValue(red), 0);
    EXPECT_NEAR(GetBValue(blue), 100, 8);
    EXPECT_EQ(GetRValue(blue), 0);
  }
}

TEST(GdiBridgeTest, StretchAndFills) {
  auto image = Pattern(24);
  Canvas canvas(6, 4, 32);
  StretchImageToDC(*image, *canvas.dc, RECT{0, 0, 6, 4});
  EXPECT_EQ(canvas.dc->GetStretchBltMode(), COLORONCOLOR);
  EXPECT_EQ(canvas.At(1, 1), Ref(kRed));
  EXPECT_EQ(canvas.At(5, 0), Ref(kBlue));
  EXPECT_EQ(canvas.At(0, 3), Ref(kGrey));
  EXPECT_EQ(canvas.At(3, 2), Ref(kRed));

  canvas.Clear(0);
  FillDCRect(*canvas.dc, 1, 1, 2, 2, 0x123456);  // 0x00RRGGBB
  EXPECT_EQ(canvas.At(1, 1), RGB(0x12, 0x34, 0x56));
  EXPECT_EQ(canvas.At(2, 2), RGB(0x12, 0x34, 0x56));
  EXPECT_EQ(canvas.At(3, 1), 0u);
  FillDCRect(*canvas.dc, 0, 0, 0, 4, 0xFFFFFF);
  FillDCRect(*canvas.dc, 0, 0, 4, -1, 0xFFFFFF);
  EXPECT_EQ(canvas.At(0, 0), 0u);

  // A frame around (2, 1, 4, 3) in 6 x 4: everything but the inside.
  canvas.Clear(0);
  FillDCFrame(*canvas.dc, 6, 4, RECT{2, 1, 4, 3}, 0xFFFFFF);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 6; ++x) {
      const bool inside = x >= 2 && x < 4 && y >= 1 && y < 3;
      EXPECT_EQ(canvas.At(x, y), inside ? 0u : RGB(255, 255, 255)) << x << "," << y;
    }
  }
}

TEST(GdiBridgeTest, DrawImageCenteredFramesTheImage) {
  auto image = Pattern(24);  // 3 x 2 in 7 x 6: at (2, 2)
  Canvas canvas(7, 6, 32);
  canvas.Clear(RGB(9, 9, 9));
  DrawImageCentered(image.get(), *canvas.dc, 7, 6, 0x0000FF);
  EXPECT_EQ(canvas.At(2, 2), Ref(kRed));
  EXPECT_EQ(canvas.At(4, 3), Ref(kGreen));
  EXPECT_EQ(canvas.At(1, 2), Ref(kBlue));  // the frame, blue
  EXPECT_EQ(canvas.At(6, 5), Ref(kBlue));
  EXPECT_EQ(canvas.At(5, 3), Ref(kBlue));
  // No frame: the rest stays.
  canvas.Clear(RGB(9, 9, 9));
  DrawImageCentered(image.get(), *canvas.dc, 7, 6, kNoFrameColor);
  EXPECT_EQ(canvas.At(0, 0), RGB(9, 9, 9));
  EXPECT_EQ(canvas.At(2, 2), Ref(kRed));
  // No image: everything in the colour.
  DrawImageCentered(nullptr, *canvas.dc, 7, 6, 0x00FF00);
  EXPECT_EQ(canvas.At(3, 3), Ref(kGreen));
  EXPECT_EQ(canvas.At(6, 5), Ref(kGreen));
}

TEST(GdiBridgeTest, DrawImageCenteredConvertsYuvImages) {
  CYuvImage yuv(4, 2, kLayoutYuv444);
  std::memset(yuv.GetYPlane(), 120, static_cast<std::size_t>(yuv.GetYSize()));
  std::memset(yuv.GetUPlane(), 90, static_cast<std::size_t>(yuv.GetUSize()));
  std::memset(yuv.GetVPlane(), 170, static_cast<std::size_t>(yuv.GetVSize()));
  CImageBuffer expected(4, 2, 32);
  expected.Clear();
  ConvertYuvToRgb(CCpuInfo().m_level, expected, yuv);
  Canvas canvas(4, 2, 32);
  canvas.Clear(0);
  DrawImageCentered(&yuv, *canvas.dc, 4, 2, kNoFrameColor);
  EXPECT_EQ(canvas.At(1, 1), Ref(GetPixelColor(expected, 1, 1)));
  EXPECT_NE(canvas.At(1, 1), 0u);
}

TEST(GdiBridgeTest, BitmapRoundTrips) {
  for (int depth : {24, 32}) {
    SCOPED_TRACE(depth);
    auto image = Pattern(depth);
    auto bitmap = CreateBitmapFromImage(*image);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->GetBitsPerPixel(), depth);
    EXPECT_EQ(bitmap->GetWidthBytes(), image->GetPitch());
    auto back = CreateImageFromBitmap(bitmap.get());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetWidth(), 3);
    EXPECT_EQ(back->GetBitsPerPixel(), depth);
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 3; ++x) EXPECT_EQ(GetPixelColor(*back, x, y), GetPixelColor(*image, x, y));
    }
  }
  // A view's rows come from inside its parent.
  CImageBuffer parent(6, 4, 32);
  parent.Clear();
  FillImageRect(parent, 2, 1, 1, 1, kRed);
  FillImageRect(parent, 3, 2, 1, 1, kBlue);
  const RECT r{2, 1, 4, 3};
  CImageView view(parent, &r);
  auto viewBitmap = CreateBitmapFromImage(view);
  ASSERT_TRUE(viewBitmap);
  auto fromView = CreateImageFromBitmap(viewBitmap.get());
  EXPECT_EQ(GetPixelColor(*fromView, 0, 0), kRed);
  EXPECT_EQ(GetPixelColor(*fromView, 1, 1), kBlue);
  EXPECT_EQ(GetPixelColor(*fromView, 1, 0), 0u);

  EXPECT_FALSE(CreateImageFromBitmap(nullptr));
  auto mono = CBitmap::CreateBitmap(8, 8, 1, 1, nullptr);
  EXPECT_FALSE(CreateImageFromBitmap(mono.get()));
}

TEST(GdiBridgeTest, EightBitBitmapKeepsItsColourTable) {
  const BYTE indexes[2] = {3, 250};
  auto bitmap = CBitmap::CreateBitmap(2, 1, 1, 8, indexes);
  auto image = CreateImageFromBitmap(bitmap.get());
  ASSERT_TRUE(image);
  EXPECT_EQ(image->GetBits()[1], 250);
  // The bitmap's colour table (a grey ramp) is the image's palette.
  EXPECT_EQ(image->GetPalette()[250 * 4], 250);
  EXPECT_EQ(image->GetPalette()[250 * 4 + 2], 250);
}

TEST(GdiBridgeTest, MaskImageFromMonochromeBitmap) {
  // A 16 x 16 AND mask whose first byte is 0x0F: row 0 starts with four
  // 255s and four 0s.
  std::vector<BYTE> bits(32, 0xFF);
  bits[0] = 0x0F;
  bits[1] = 0x00;
  auto bitmap = CBitmap::CreateBitmap(16, 16, 1, 1, bits.data());
  auto mask = CreateMaskImageFromBitmap(bitmap.get());
  ASSERT_TRUE(mask);
  EXPECT_EQ(mask->GetBitsPerPixel(), 8);
  const BYTE* row = mask->GetBits();
  for (int x = 0; x < 4; ++x) EXPECT_EQ(row[x], 255) << x;
  for (int x = 4; x < 8; ++x) EXPECT_EQ(row[x], 0) << x;
  EXPECT_EQ(row[8], 255);
  EXPECT_EQ(mask->GetBits()[mask->GetPitch() * 1], 0);  // row 1 all ones

  // 20 pixels wide: 3 bytes of data in rows of 4. Row 1 is read from its
  // own row, not from 3 bytes after row 0.
  std::vector<BYTE> wide(4 * 2, 0xFF);
  wide[4] = 0x7F;  // row 1: pixel 0 opaque
  auto wideBitmap = CBitmap::CreateBitmap(20, 2, 1, 1, wide.data());
  ASSERT_EQ(wideBitmap->GetWidthBytes(), 4);
  auto wideMask = CreateMaskImageFromBitmap(wideBitmap.get());
  ASSERT_TRUE(wideMask);
  const BYTE* row1 = wideMask->GetBits() + wideMask->GetPitch();
  EXPECT_EQ(row1[0], 255);
  EXPECT_EQ(row1[1], 0);
  EXPECT_EQ(row1[19], 0);

  EXPECT_FALSE(CreateMaskImageFromBitmap(nullptr));
  auto colour = CBitmap::CreateBitmap(4, 4, 1, 24, nullptr);
  EXPECT_FALSE(CreateMaskImageFromBitmap(colour.get()));
}

TEST(GdiBridgeTest, IconRoundTripReplacesTheBackground) {
  // 4 x 4 in the background colour with a red 2 x 2 centre.
  CImageBuffer image(4, 4, 24);
  FillImageRect(image, 0, 0, 4, 4, kGrey);
  FillImageRect(image, 1, 1, 2, 2, kRed);
  auto icon = CreateIconFromImage(image, false, 1, 2);
  ASSERT_TRUE(icon);
  EXPECT_TRUE(icon->IsIcon());
  CIcon::Bitmaps parts = icon->GetIconInfo();
  EXPECT_EQ(parts.xHotspot, 1u);
  EXPECT_EQ(parts.yHotspot, 2u);

  auto back = CreateImageFromIcon(icon.get(), kGreen, 0, 0);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->GetWidth(), 4);
  EXPECT_EQ(GetPixelColor(*back, 0, 0), kGreen);
  EXPECT_EQ(GetPixelColor(*back, 3, 3), kGreen);
  // Opaque pixels: source + ((0 - source) x 255 >> 8)... the blend with
  // mask 255 keeps all but the last step: 255 -> 254.
  const DWORD centre = GetPixelColor(*back, 1, 1);
  EXPECT_GE((centre >> 16) & 0xFF, 254u);
  EXPECT_EQ(centre & 0xFFFF, 0u);
  // Another size: fitted without enlarging, black around.
  auto large = CreateImageFromIcon(icon.get(), kGreen, 8, 8);
  ASSERT_TRUE(large);
  EXPECT_EQ(large->GetWidth(), 8);
  EXPECT_EQ(large->GetHeight(), 8);
  EXPECT_EQ(GetPixelColor(*large, 0, 0), 0u);
  EXPECT_EQ(GetPixelColor(*large, 2, 2), kGreen);

  auto cursor = CreateIconFromImage(image, true, 0, 0);
  ASSERT_TRUE(cursor);
  EXPECT_FALSE(cursor->IsIcon());
  EXPECT_FALSE(CreateImageFromIcon(nullptr, 0, 0, 0));
}

TEST(GdiBridgeTest, RegionFromAlpha) {
  // Alpha of a 4 x 2 image: row 0: 255 0 200 255; row 1: 254 255 255 10.
  CImageBuffer image(4, 2, 32);
  const BYTE alpha[2][4] = {{255, 0, 200, 255}, {254, 255, 255, 10}};
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 4; ++x) image.GetBits()[image.GetPitch() * y + x * 4 + 3] = alpha[y][x];
  }
  struct Case {
    int threshold;
    int minimum;
  };
  for (const Case c : {Case{0, 255}, Case{1, 254}, Case{55, 200}, Case{255, 0}}) {
    SCOPED_TRACE(c.threshold);
    auto region = CreateRegionFromAlpha(image, c.threshold);
    ASSERT_TRUE(region);
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 4; ++x) EXPECT_EQ(region->PtInRegion(x, y), alpha[y][x] >= c.minimum) << x << "," << y;
    }
    EXPECT_FALSE(region->PtInRegion(4, 0));
  }
  CImageBuffer rgb(2, 2, 24);
  EXPECT_FALSE(CreateRegionFromAlpha(rgb, 0));
}
