/*
 * Carries pictures between CBaseImage and GDI: it paints and stretches images onto DCs and
 * converts them to and from bitmaps, icons and regions. The painting functions lock the image,
 * describe its pixels as a Dib and hand that to GDI while the lock is held. YUV images are painted
 * only through DrawImageCentered, which makes an RGB copy first. The icon conversions are built on
 * the bitmap ones, and a failed step gives null or paints nothing.
 */
#include "imaging/display/gdi_bridge.h"

#include <algorithm>

#include <array>
#include <cstring>
#include <vector>

#include "imaging/core/cpu_info.h"
#include "imaging/display/color_key.h"
#include "imaging/pixels/image_blend.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/image_convert.h"
#include "imaging/model/image_copy.h"
#include "imaging/model/yuv_image.h"
#include "imaging/pixels/blit.h"
#include "imaging/pixels/yuv_convert.h"
#include "platform/ui/gdi/bitmap.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/icon.h"
#include "platform/ui/gdi/region.h"

namespace {

// 200 dots per inch / 0.0254 metres per inch = 7874.02, rounded. It is only recorded in the
// header; the drawing calls take their sizes in pixels.
constexpr LONG kPixelsPerMetre200Dpi = 7874;

// The formats whose pixels a BI_RGB header can describe. Callers check this before they build a
// Dib.
bool IsRgbFormat(const CBaseImage& image) {
  return image.GetFormat() == kImageFormatMemory || image.GetFormat() == kImageFormatRgbSurface;
}

// A locked RGB image as a DIB: its header, colour table and rows (packed
// into a copy when the image's pitch is not the DIB row size).
struct Dib {
  BITMAPINFOHEADER header;
  std::vector<RGBQUAD> colors;
  std::vector<BYTE> packed;
  // Points into the locked image or into packed, so a Dib must not outlive the image's lock.
  // Moving a Dib keeps this valid because a moved vector keeps its buffer; a copy would still
  // point at the first one's data.
  const BYTE* bits = nullptr;
};

Dib MakeDib(CBaseImage& image, const BYTE* locked) {
  Dib dib;
  FillBitmapInfoHeader(image, &dib.header);
  const int bitCount = image.GetBitsPerPixel();
  if (bitCount <= 8) {
    // The image's palette (blue, green, red, fourth byte per entry), else a
    // grey ramp.
    const BYTE* palette = GetImagePalette(image);
    dib.colors.resize(kPaletteEntries);
    for (int i = 0; i < kPaletteEntries; ++i) {
      const BYTE* e = palette ? palette + i * 4 : nullptr;
      const BYTE grey = static_cast<BYTE>(i);
      dib.colors[static_cast<std::size_t>(i)] =
          e ? RGBQUAD{e[0], e[1], e[2], 0} : RGBQUAD{grey, grey, grey, 0};
    }
  }
  // DIB rows are padded to a multiple of 4 bytes: 5 pixels at 24 bits take 15 bytes but are stored
  // in 16. GDI derives this spacing from the header and cannot be told another pitch, so rows
  // spaced differently have to be repacked below.
  const std::int64_t rowBytes = DibRowBytes(image.GetWidth(), bitCount);
  if (image.GetPitch() == rowBytes) {
    dib.bits = locked;
    return dib;
  }
  // Only the bytes that hold pixels are copied, rounded up for depths below 8: 10 pixels at 1 bit
  // need 2 bytes. The padding stays zero, and nothing is read past the end of a row.
  const std::int64_t pixelBytes = (static_cast<std::int64_t>(image.GetWidth()) * bitCount + 7) / 8;
  dib.packed.assign(static_cast<std::size_t>(rowBytes * image.GetHeight()), 0);
  for (int y = 0; y < image.GetHeight(); ++y) {
    std::memcpy(dib.packed.data() + rowBytes * y, locked + image.GetPitch() * y,
                static_cast<std::size_t>(pixelBytes));
  }
  dib.bits = dib.packed.data();
  return dib;
}

// A 32-bit copy of a YUV image, or null when its format is not converted.
std::unique_ptr<CImageBuffer> YuvToRgbCopy(CBaseImage& image) {
  auto rgb = std::make_unique<CImageBuffer>(image.GetWidth(), image.GetHeight(), 32);
  rgb->Clear();
  if (image.GetFormat() == kImageFormatYuvMemory) {
    auto* yuv = dynamic_cast<CYuvImage*>(&image);
    if (!yuv) return nullptr;
    ConvertYuvToRgb(CCpuInfo().m_level, *rgb, *yuv);
    return rgb;
  }
  if (image.GetFormat() == kImageFormatYuvPlainSurface || image.GetFormat() == kImageFormatYuy2Overlay) {
    // A failed conversion drops the cleared copy, so the caller gets null and not a blank picture.
    return ConvertYuy2ToRgb(image, *rgb) ? std::move(rgb) : nullptr;
  }
  return nullptr;
}

}  // namespace

void FillBitmapInfoHeader(CBaseImage& image, BITMAPINFOHEADER* header) {
  if (!header) return;
  *header = BITMAPINFOHEADER{};
  header->biSize = sizeof(BITMAPINFOHEADER);
  header->biWidth = image.GetWidth();
  // A negative height marks a top-down DIB: the first row in memory is the top one, as in the
  // images. CreateImageFromBitmap uses the same header to have GDI deliver rows in that order.
  header->biHeight = -image.GetHeight();
  header->biPlanes = 1;
  header->biBitCount = static_cast<WORD>(image.GetBitsPerPixel());
  header->biCompression = BI_RGB;
  header->biSizeImage = static_cast<DWORD>(image.GetImageSize());
  header->biXPelsPerMeter = kPixelsPerMetre200Dpi;
  header->biYPelsPerMeter = kPixelsPerMetre200Dpi;
  header->biClrUsed = image.GetBitsPerPixel() <= 8 ? 256 : 0;
  header->biClrImportant = 0;
}

void DrawImageToDC(CBaseImage* image, CDC& dc, int x, int y, const RECT* sourceRect) {
  if (!image || !IsRgbFormat(*image)) return;
  // Declared before the lock so that it is destroyed after it; the lock may refer to this copy.
  std::unique_ptr<CImageBuffer> converted;
  CBaseImage* drawn = image;
  if (image->GetBitsPerPixel() == 8) {
    // Palette images are converted to the depth of the DC first. If that gives nothing, the 8-bit
    // image itself is drawn with its colour table.
    converted = CreateImageOfDepth(*image, dc.GetDeviceCaps(BITSPIXEL));
    if (converted) drawn = converted.get();
  }
  CImageLock lock(*drawn);
  if (!lock) return;
  const Dib dib = MakeDib(*drawn, lock.Bits());
  const int height = drawn->GetHeight();
  if (!sourceRect) {
    dc.SetDIBitsToDevice(x, y, static_cast<DWORD>(drawn->GetWidth()), static_cast<DWORD>(height), 0, 0,
                         0, static_cast<UINT>(height), dib.bits, dib.header, dib.colors, DIB_RGB_COLORS);
    return;
  }
  // The source y is passed as a distance from the bottom edge: in a picture 100 rows high, rows 10
  // to 30 start at 100 - 30 = 70.
  dc.SetDIBitsToDevice(x, y, static_cast<DWORD>(sourceRect->Width()),
                       static_cast<DWORD>(sourceRect->Height()), sourceRect->left,
                       height - sourceRect->bottom, 0, static_cast<UINT>(height), dib.bits, dib.header,
                       dib.colors, DIB_RGB_COLORS);
}

void DrawImageCenteredInRect(CBaseImage* image, CDC& dc, const RECT& box) {
  if (!image) return;
  // An image larger than the box gets a negative offset and overhangs on both sides. The shift
  // rounds down, not toward zero: box 10 and image 13 give -3 >> 1 = -2.
  const int x = box.left + ((box.Width() - image->GetWidth()) >> 1);
  const int y = box.top + ((box.Height() - image->GetHeight()) >> 1);
  DrawImageToDC(image, dc, x, y, nullptr);
}

void StretchImageToDC(CBaseImage& image, CDC& dc, const RECT& destRect) {
  if (!IsRgbFormat(image)) return;
  CImageLock lock(image);
  if (!lock) return;
  const Dib dib = MakeDib(image, lock.Bits());
  // COLORONCOLOR drops surplus rows and columns when shrinking instead of combining their bits,
  // which would distort colours. The mode stays set on the DC afterwards.
  dc.SetStretchBltMode(COLORONCOLOR);
  dc.StretchDIBits(destRect.left, destRect.top, destRect.Width(), destRect.Height(), 0, 0,
                   image.GetWidth(), image.GetHeight(), dib.bits, dib.header, dib.colors,
                   DIB_RGB_COLORS, SRCCOPY);
}

// Stretches only the source pixels that reach the visible part, placed where the full stretch
// would put them. Source starts round down and ends round up, so the visible part is covered. For
// an image 100 wide stretched to 250 from 0, with 33 to 101 visible, columns 13 to 41 are drawn at
// 32 to 102. The output can therefore overhang clip by part of a stretched pixel.
void StretchImageToDCClipped(CBaseImage& image, CDC& dc, const RECT& destRect, const RECT& clip) {
  const LONG left = std::max(destRect.left, clip.left);
  const LONG top = std::max(destRect.top, clip.top);
  const LONG right = std::min(destRect.right, clip.right);
  const LONG bottom = std::min(destRect.bottom, clip.bottom);
  if (left >= right || top >= bottom) return;
  if (left == destRect.left && top == destRect.top && right == destRect.right && bottom == destRect.bottom) {
    StretchImageToDC(image, dc, destRect);
    return;
  }
  if (!IsRgbFormat(image)) return;
  // The 64-bit types keep the products below from overflowing: an offset of 50000 times a width of
  // 50000 is 2.5 billion, more than a 32-bit LONG holds.
  const std::int64_t iw = image.GetWidth();
  const std::int64_t ih = image.GetHeight();
  const std::int64_t dw = destRect.Width();
  const std::int64_t dh = destRect.Height();
  if (iw < 1 || ih < 1 || dw < 1 || dh < 1) return;
  // The source columns and rows that reach the visible part, whole pixels.
  const std::int64_t sx0 = (left - destRect.left) * iw / dw;
  const std::int64_t sx1 = std::min(iw, ((right - destRect.left) * iw + dw - 1) / dw);
  const std::int64_t sy0 = (top - destRect.top) * ih / dh;
  const std::int64_t sy1 = std::min(ih, ((bottom - destRect.top) * ih + dh - 1) / dh);
  // Where those land when the whole picture is stretched into destRect.
  const std::int64_t x0 = destRect.left + sx0 * dw / iw;
  const std::int64_t x1 = destRect.left + sx1 * dw / iw;
  const std::int64_t y0 = destRect.top + sy0 * dh / ih;
  const std::int64_t y1 = destRect.top + sy1 * dh / ih;
  CImageLock lock(image);
  if (!lock) return;
  const Dib dib = MakeDib(image, lock.Bits());
  dc.SetStretchBltMode(COLORONCOLOR);
  // sy1 is turned into a distance from the bottom edge, as in DrawImageToDC: with ih = 100, rows
  // 20 to 60 are passed as 40 with a height of 40.
  dc.StretchDIBits(static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0), static_cast<int>(y1 - y0),
                   static_cast<int>(sx0), static_cast<int>(ih - sy1), static_cast<int>(sx1 - sx0),
                   static_cast<int>(sy1 - sy0), dib.bits, dib.header, dib.colors, DIB_RGB_COLORS, SRCCOPY);
}

void FillDCRect(CDC& dc, int x, int y, int w, int h, DWORD color) {
  // FillDCFrame relies on this check: a picture that reaches or overhangs an edge gives a strip of
  // zero or negative size, which is skipped here.
  if (w < 1 || h < 1) return;
  // Red is in bits 16 to 23 here, the reverse of a GDI COLORREF, so the two kinds of colour value
  // cannot be interchanged.
  const RgbChannels channels{static_cast<std::int32_t>((color >> 16) & 0xFF),
                             static_cast<std::int32_t>((color >> 8) & 0xFF),
                             static_cast<std::int32_t>(color & 0xFF)};
  // The colour is painted as a 24-bit image of the full size, so memory and time grow with the
  // area filled.
  auto filled = CImageBufferFilled(w, h, 24, &channels);
  DrawImageToDC(filled.get(), dc, x, y, nullptr);
}

// Paints the area around inner as four strips that neither overlap nor touch it. The top and
// bottom strips take the full width, the side strips only inner's height: outer 100 x 80 with
// inner (10, 20, 90, 60) gives 100 x 20, 10 x 40, 10 x 40 and 100 x 20.
void FillDCFrame(CDC& dc, int outerW, int outerH, const RECT& inner, DWORD color) {
  FillDCRect(dc, 0, 0, outerW, inner.top, color);
  FillDCRect(dc, 0, inner.top, inner.left, inner.Height(), color);
  FillDCRect(dc, inner.right, inner.top, outerW - inner.right, inner.Height(), color);
  FillDCRect(dc, 0, inner.bottom, outerW, outerH - inner.bottom, color);
}

void DrawImageCentered(CBaseImage* image, CDC& dc, int w, int h, DWORD color) {
  if (!image) {
    FillDCRect(dc, 0, 0, w, h, color);
    return;
  }
  const int x = (w - image->GetWidth()) >> 1;
  const int y = (h - image->GetHeight()) >> 1;
  if (image->IsYuvFormat()) {
    // When the YUV format has no conversion the picture's place is left unpainted, but the frame
    // around it is still drawn below.
    auto rgb = YuvToRgbCopy(*image);
    if (rgb) DrawImageToDC(rgb.get(), dc, x, y, nullptr);
  } else {
    DrawImageToDC(image, dc, x, y, nullptr);
  }
  // kNoFrameColor leaves whatever the DC already shows around the picture.
  if (color != kNoFrameColor) {
    FillDCFrame(dc, w, h, RECT{x, y, x + image->GetWidth(), y + image->GetHeight()}, color);
  }
}

std::unique_ptr<CBitmap> CreateBitmapFromImage(CBaseImage& image) {
  const int bitCount = image.GetBitsPerPixel();
  if (!IsRgbFormat(image) || (bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)) {
    return nullptr;
  }
  // bmWidthBytes is a 32-bit LONG, so a larger pitch would be truncated by the cast below.
  if (image.GetPitch() > 0x7FFFFFFF) return nullptr;
  BITMAP bm;
  bm.bmWidth = image.GetWidth();
  bm.bmHeight = image.GetHeight();
  bm.bmWidthBytes = static_cast<LONG>(image.GetPitch());
  bm.bmPlanes = 1;
  bm.bmBitsPixel = static_cast<WORD>(bitCount);
  auto bitmap = CBitmap::CreateBitmapIndirect(bm);
  if (!bitmap) return nullptr;
  CImageLock lock(image);
  if (!lock) return nullptr;
  // The last row's pixels end before the pitch would (a view's rows lie in
  // a larger parent).
  const std::int64_t count = image.GetPitch() * (image.GetHeight() - 1) + image.GetRowBytes();
  if (bitmap->SetBitmapBits(static_cast<DWORD>(count), lock.Bits()) == 0) return nullptr;
  return bitmap;
}

std::unique_ptr<CImageBuffer> CreateImageFromBitmap(const CBitmap* bitmap) {
  // One-bit masks are refused here and go through CreateMaskImageFromBitmap.
  if (!bitmap || bitmap->GetBitsPerPixel() < 8) return nullptr;
  auto image = std::make_unique<CImageBuffer>(bitmap->GetWidth(), bitmap->GetHeight(),
                                              bitmap->GetBitsPerPixel());
  {
    CImageLock lock(*image);
    if (!lock) return nullptr;
    BITMAPINFOHEADER header;
    FillBitmapInfoHeader(*image, &header);
    // The whole colour table has room (the header alone would not).
    std::array<RGBQUAD, kPaletteEntries> colors{};
    auto screen = CDC::CreateScreenDC();
    // GDI writes straight into the image at DIB row spacing, so this relies on CImageBuffer's
    // pitch being the DIB row size. A return of 0 means that no rows were copied.
    if (GetDIBits(*screen, *bitmap, 0, static_cast<UINT>(image->GetHeight()), lock.Bits(), header, colors,
                  DIB_RGB_COLORS) == 0) {
      return nullptr;
    }
    if (BYTE* palette = image->GetPalette()) {
      for (int i = 0; i < kPaletteEntries; ++i) {
        const RGBQUAD& c = colors[static_cast<std::size_t>(i)];
        palette[i * 4 + 0] = c.rgbBlue;
        palette[i * 4 + 1] = c.rgbGreen;
        palette[i * 4 + 2] = c.rgbRed;
        palette[i * 4 + 3] = 0;
      }
    }
  }
  return image;
}

// Turns the 1-bit mask of an icon into 8-bit coverage. A set bit in such a mask means that the
// screen shows through, so it becomes 0, and a clear bit becomes 255; CreateImageFromIcon uses the
// result as alpha.
std::unique_ptr<CImageBuffer> CreateMaskImageFromBitmap(const CBitmap* bitmap) {
  if (!bitmap || bitmap->GetBitsPerPixel() != 1) return nullptr;
  const int width = bitmap->GetWidth();
  const int height = bitmap->GetHeight();
  // Rows as the bitmap keeps them: its width bytes apart.
  const std::int64_t rowBytes = bitmap->GetWidthBytes();
  std::vector<BYTE> bits(static_cast<std::size_t>(rowBytes * height));
  if (bitmap->GetBitmapBits(static_cast<DWORD>(bits.size()), bits.data()) !=
      static_cast<LONG>(bits.size())) {
    return nullptr;
  }
  auto mask = std::make_unique<CImageBuffer>(width, height, 8);
  // A grey ramp, so that each mask value also shows as its own shade when the image is drawn.
  if (BYTE* palette = mask->GetPalette()) {
    for (int i = 0; i < kPaletteEntries; ++i) {
      std::memset(palette + i * 4, i, 3);
      palette[i * 4 + 3] = 0;
    }
  }
  {
    CImageLock lock(*mask);
    if (!lock) return nullptr;
    for (int y = 0; y < height; ++y) {
      const BYTE* row = bits.data() + rowBytes * y;
      BYTE* out = lock.Bits() + mask->GetPitch() * y;
      for (int x = 0; x < width; ++x) {
        // The highest bit of each byte is the leftmost pixel: x = 10 is in byte 1, shifted right
        // by 7 - 2 = 5.
        const bool set = (row[x >> 3] >> (7 - (x & 7))) & 1;
        out[x] = set ? 0 : 255;
      }
    }
  }
  return mask;
}

std::unique_ptr<CIcon> CreateIconFromImage(CBaseImage& image, bool cursor, int hotX, int hotY) {
  const DWORD background = GuessBackgroundColor(image);
  auto clone = CloneImage(&image);
  if (!clone) return nullptr;
  // Windows draws such an icon by masking the screen and then combining the colour bitmap by XOR.
  // Background pixels must be 0 to leave the screen unchanged.
  ReplaceColor(*clone, background, 0);
  // Made from the untouched image: in the clone, pixels that were black from the start can no
  // longer be told from the background.
  auto mask = CreateColorMaskImage(image, static_cast<int>(background), image.GetBitsPerPixel());
  if (!mask) return nullptr;
  auto colorBitmap = CreateBitmapFromImage(*clone);
  auto maskBitmap = CreateBitmapFromImage(*mask);
  if (!colorBitmap || !maskBitmap) return nullptr;
  ICONINFO info;
  info.fIcon = cursor ? FALSE : TRUE;
  info.xHotspot = static_cast<DWORD>(hotX);
  info.yHotspot = static_cast<DWORD>(hotY);
  info.hbmMask = maskBitmap.get();
  info.hbmColor = colorBitmap.get();
  return CIcon::CreateIconIndirect(info);
}

// Paints the icon over the given background, using its mask as alpha. A monochrome icon has no
// colour bitmap, so it gives null.
std::unique_ptr<CImageBuffer> CreateImageFromIcon(const CIcon* icon, DWORD background, int w, int h) {
  if (!icon) return nullptr;
  std::unique_ptr<CImageBuffer> color;
  std::unique_ptr<CImageBuffer> mask;
  {
    CIcon::Bitmaps bitmaps = icon->GetIconInfo();
    color = CreateImageFromBitmap(bitmaps.color.get());
    mask = CreateMaskImageFromBitmap(bitmaps.mask.get());
  }
  if (!color || !mask) return nullptr;
  const RgbChannels channels{static_cast<std::int32_t>((background >> 16) & 0xFF),
                             static_cast<std::int32_t>((background >> 8) & 0xFF),
                             static_cast<std::int32_t>(background & 0xFF)};
  auto result = CImageBufferFilled(color->GetWidth(), color->GetHeight(), color->GetBitsPerPixel(),
                                   &channels);
  DrawAlphaMaskImage(*result, 0, 0, *color, *mask, nullptr, nullptr);
  // A w or h below 1 keeps the icon's own size; otherwise the finished picture is scaled, with the
  // background already blended in.
  if (w > 0 && h >= 1 && (w != result->GetWidth() || h != result->GetHeight())) {
    auto scaled = std::make_unique<CImageBuffer>(w, h, result->GetBitsPerPixel());
    StretchImageInto(*scaled, *result, true, 0);
    return scaled;
  }
  return result;
}

// Collects the pixels whose alpha is at least 255 - threshold: 0 takes only fully opaque ones, 55
// takes 200 and up. Null means an unsuitable format or a failed lock; an image in which no pixel
// qualifies still returns a region object.
std::unique_ptr<CRgn> CreateRegionFromAlpha(CBaseImage& image, int threshold) {
  if (!IsRgbFormat(image) || image.GetBitsPerPixel() != 32) return nullptr;
  CImageLock lock(image);
  if (!lock) return nullptr;
  auto region = std::make_unique<CRgn>();
  const int limit = 255 - threshold;
  CRgn run;
  // Runs of opaque pixels along each row: the same region as one 1 x 1
  // rectangle per pixel, made with far fewer combinations.
  for (int y = 0; y < image.GetHeight(); ++y) {
    const BYTE* row = lock.Bits() + image.GetPitch() * y;
    int x = 0;
    while (x < image.GetWidth()) {
      if (row[x * 4 + 3] < limit) {
        ++x;
        continue;
      }
      const int start = x;
      while (x < image.GetWidth() && row[x * 4 + 3] >= limit) ++x;
      // The right and bottom edges of a region rectangle are exclusive: pixels 3 to 6 give start =
      // 3 and x = 7, one row high.
      run.SetRectRgn(start, y, x, y + 1);
      region->CombineRgn(*region, &run, RGN_OR);
    }
  }
  return region;
}
