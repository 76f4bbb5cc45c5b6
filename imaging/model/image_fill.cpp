/*
 * Reads single pixels and paints solid colours into images. FillImageRect branches on the format:
 * packed images are locked and filled row by row, planar YUV images get one fill per plane with
 * the converted colour, and YUV surfaces are asked to fill themselves. Rectangles are clipped in
 * 64-bit arithmetic before an address is formed, because the raw fills do not check bounds.
 * FillImageBorders turns an inner rectangle into four bands and paints them by the same routes.
 */
#include "imaging/model/image_fill.h"

#include <algorithm>

#include "imaging/core/memory_blocks.h"
#include "imaging/model/surface_image.h"
#include "imaging/model/yuv_image.h"

namespace {

// Coordinates are 64-bit so that sums of int values cannot wrap. Clipping can leave w or h at zero
// or below, so Empty has to be tested before the area is used.
struct Area {
  std::int64_t x, y, w, h;
  bool Empty() const { return w < 1 || h < 1; }
};

// The part of (x, y, w, h) inside (0, 0, width, height).
Area Clip(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h, std::int64_t width,
          std::int64_t height) {
  // With width 100, x = -5 and w = 20 give left 0, right 15 and so w = 15. At x = 120 the right
  // edge stays at 100, and the width of -20 marks the area as empty.
  const std::int64_t left = std::max<std::int64_t>(x, 0);
  const std::int64_t top = std::max<std::int64_t>(y, 0);
  const std::int64_t right = std::min(x + w, width);
  const std::int64_t bottom = std::min(y + h, height);
  return {left, top, right - left, bottom - top};
}

void FillArea(BYTE* bits, std::int64_t pitch, int bytesPerPixel, const Area& a, DWORD value) {
  if (a.Empty()) return;
  // The casts to int lose nothing because the callers clip the area to the image first.
  FillPixelRect(bits, pitch, bytesPerPixel, static_cast<int>(a.x), static_cast<int>(a.y),
                static_cast<int>(a.w), static_cast<int>(a.h), value);
}

void FillPlane(BYTE* plane, std::int64_t pitch, const Area& a, BYTE value) {
  // A null plane is skipped, which lets FillYuvRect pass U and V without testing them.
  if (!plane || a.Empty()) return;
  for (std::int64_t row = 0; row < a.h; ++row) {
    FillBytes(plane + (a.y + row) * pitch + a.x, value, static_cast<std::size_t>(a.w));
  }
}

void FillYuvRect(CYuvImage& image, int x, int y, int w, int h, DWORD color) {
  if (!image.GetBlock()) return;
  BYTE yv = 0, uv = 0, vv = 0;
  RgbToYuvColor((color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF, &yv, &uv, &vv);
  FillPlane(image.GetYPlane(), image.GetYPitch(),
            Clip(x, y, w, h, image.GetWidth(), image.GetHeight()), yv);

  const int bits = image.GetBitsPerPixel();
  // Position and size are halved before clipping, so the limits below are in chroma units: at 12
  // bits (10, 6, 20, 8) becomes (5, 3, 10, 4).
  std::int64_t cx = x, cy = y, cw = w, ch = h;
  if (bits < 24) {
    cx /= 2;
    cw /= 2;
  }
  if (bits < 16) {
    cy /= 2;
    ch /= 2;
  }
  const Area chroma = Clip(cx, cy, cw, ch, image.GetUPitch(), image.GetChromaRows());
  FillPlane(image.GetUPlane(), image.GetUPitch(), chroma, uv);
  FillPlane(image.GetVPlane(), image.GetVPitch(), chroma, vv);
}

}  // namespace

DWORD GetPixelColor(CBaseImage& image, int x, int y) {
  if (x < 0 || y < 0 || x >= image.GetWidth() || y >= image.GetHeight()) return 0;
  const int bpp = image.GetBytesPerPixel();
  if (bpp < 1) return 0;
  CImageLock lock(image);
  if (!lock) return 0;
  const BYTE* p = lock.Bits() + y * image.GetPitch() + static_cast<std::int64_t>(x) * bpp;
  // The palette is not consulted: a stored value of 0x40 gives 0x404040 even where the palette
  // maps it to another colour.
  if (bpp == 1) return p[0] * 0x010101u;
  DWORD color = p[0] | (static_cast<DWORD>(p[1]) << 8);
  if (bpp >= 3) color |= static_cast<DWORD>(p[2]) << 16;
  return color;
}

void FillPixelRect(BYTE* bits, std::int64_t pitch, int bytesPerPixel, int x, int y, int w, int h,
                   DWORD value) {
  if (!bits || w < 1 || h < 1) return;
  for (int row = 0; row < h; ++row) {
    BYTE* p = bits + (static_cast<std::int64_t>(y) + row) * pitch +
              static_cast<std::int64_t>(x) * bytesPerPixel;
    switch (bytesPerPixel) {
      case 1:
        FillBytes(p, static_cast<int>(value & 0xFF), static_cast<std::size_t>(w));
        break;
      case 3:
        for (int i = 0; i < w; ++i, p += 3) {
          p[0] = static_cast<BYTE>(value);
          p[1] = static_cast<BYTE>(value >> 8);
          p[2] = static_cast<BYTE>(value >> 16);
        }
        break;
      case 4:
        // Unlike the 3-byte case, the value's top byte is stored as well; a 0x00RRGGBB colour
        // therefore sets the fourth byte to 0.
        FillDwords(p, value, static_cast<std::size_t>(w));
        break;
      default:
        return;
    }
  }
}

// Pure red (255, 0, 0) gives Y = 66 + 16 = 82, U = -38 + 128 = 90 and V = 112 + 128 = 240. The
// division truncates toward zero, so -38.25 becomes -38. A null output pointer skips that
// component.
void RgbToYuvColor(int red, int green, int blue, BYTE* y, BYTE* u, BYTE* v) {
  if (y) *y = static_cast<BYTE>((26 * red + 50 * green + 10 * blue) / 100 + 16);
  if (u) *u = static_cast<BYTE>((44 * blue - 15 * red - 29 * green) / 100 + 128);
  if (v) *v = static_cast<BYTE>((44 * red - 37 * green - 7 * blue) / 100 + 128);
}

void FillImageRect(CBaseImage& image, int x, int y, int w, int h, DWORD color) {
  if (w <= 0 || h <= 0) return;
  switch (image.GetFormat()) {
    case kImageFormatMemory:
    case kImageFormatRgbSurface: {
      CImageLock lock(image);
      if (!lock) return;
      FillArea(lock.Bits(), image.GetPitch(), image.GetBytesPerPixel(),
               Clip(x, y, w, h, image.GetWidth(), image.GetHeight()), color);
      return;
    }
    case kImageFormatYuvMemory:
      if (auto* yuv = dynamic_cast<CYuvImage*>(&image)) FillYuvRect(*yuv, x, y, w, h, color);
      return;
    default:
      // YUV surfaces (the YV12 overlay included): the surface fills the
      // rectangle with the raw value in its own format.
      if (auto* surface = dynamic_cast<CYuvSurfaceImage*>(&image)) {
        const Area a = Clip(x, y, w, h, image.GetWidth(), image.GetHeight());
        if (a.Empty()) return;
        // RECT holds edges, not sizes: x = 10 with w = 20 becomes left 10 and right 30.
        const RECT rect{static_cast<LONG>(a.x), static_cast<LONG>(a.y),
                        static_cast<LONG>(a.x + a.w), static_cast<LONG>(a.y + a.h)};
        surface->ColorFill(&rect, color);
      }
      return;
  }
}

void FillImageBorders(CBaseImage& image, int x, int y, int w, int h, DWORD color) {
  const std::int64_t width = image.GetWidth();
  const std::int64_t height = image.GetHeight();
  const std::int64_t ix = x, iy = y, iw = w, ih = h;
  // Top and bottom span the full width and so own the corners; for an inner rectangle within the
  // image no pixel is painted twice. A 100 x 80 image with inner (10, 20, 60, 40) gets bands of
  // 100 x 20, 10 x 40, 30 x 40 and 100 x 20.
  const Area bands[4] = {
      {0, 0, width, iy},                                 // top
      {0, iy, ix, ih},                                   // left
      {ix + iw, iy, width - ix - iw, ih},                // right
      {0, iy + ih, width, height - iy - ih},             // bottom
  };
  const int format = image.GetFormat();
  if (format == kImageFormatMemory || format == kImageFormatRgbSurface) {
    // One lock serves all four bands, where going through FillImageRect would lock again for each.
    CImageLock lock(image);
    if (!lock) return;
    for (const Area& band : bands) {
      FillArea(lock.Bits(), image.GetPitch(), image.GetBytesPerPixel(),
               Clip(band.x, band.y, band.w, band.h, width, height), color);
    }
    return;
  }
  for (const Area& band : bands) {
    const Area a = Clip(band.x, band.y, band.w, band.h, width, height);
    if (a.Empty()) continue;
    FillImageRect(image, static_cast<int>(a.x), static_cast<int>(a.y), static_cast<int>(a.w),
                  static_cast<int>(a.h), color);
  }
}
