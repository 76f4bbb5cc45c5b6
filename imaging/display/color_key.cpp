/*
 * Finds pixels of one colour in 24- and 32-bit RGB images and recolours them, turns them into a
 * mask or skips them while copying. A key of -1 makes the mask and the blit take the colour from
 * the image's corners through GuessBackgroundColor. Pixels are then read and written directly
 * through image locks, row by row by pitch, and a failed lock ends the operation without changing
 * the image.
 */
#include "imaging/display/color_key.h"

#include <algorithm>
#include <array>

#include "imaging/model/image_buffer.h"
#include "imaging/model/image_fill.h"

namespace {

bool IsRgbImage(const CBaseImage& image) {
  return (image.GetFormat() == kImageFormatMemory || image.GetFormat() == kImageFormatRgbSurface) &&
         (image.GetBitsPerPixel() == 24 || image.GetBitsPerPixel() == 32);
}

// The fourth byte of a 32-bit pixel is left out, so pixels of both depths compare by the same
// three bytes and the top byte of the result is 0.
DWORD PixelOrder(const BYTE* p) {
  return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) | (static_cast<DWORD>(p[2]) << 16);
}

}  // namespace

DWORD GuessBackgroundColor(CBaseImage& image) {
  const int w = image.GetWidth();
  const int h = image.GetHeight();
  if (w < 1 || h < 1) return 0;
  const std::array<DWORD, 4> corners = {GetPixelColor(image, 0, 0), GetPixelColor(image, w - 1, 0),
                                        GetPixelColor(image, 0, h - 1),
                                        GetPixelColor(image, w - 1, h - 1)};
  DWORD best = corners[0];
  long bestCount = 0;
  for (DWORD c : corners) {
    const long count = std::count(corners.begin(), corners.end(), c);
    // The strict comparison keeps the earlier corner on a tie: for corners A, B, B, A both colours
    // count 2, and A, met first, stays.
    if (count > bestCount) {
      best = c;
      bestCount = count;
    }
  }
  return best;
}

void ReplaceColor(CBaseImage& image, DWORD from, DWORD to) {
  if (!IsRgbImage(image)) return;
  CImageLock lock(image);
  if (!lock) return;
  const int step = image.GetBytesPerPixel();
  // PixelOrder never sets the top byte, so a `from` with anything there would match no pixel.
  from &= 0x00FFFFFF;
  for (int y = 0; y < image.GetHeight(); ++y) {
    BYTE* p = lock.Bits() + image.GetPitch() * y;
    for (int x = 0; x < image.GetWidth(); ++x, p += step) {
      if (PixelOrder(p) == from) {
        p[0] = static_cast<BYTE>(to);
        p[1] = static_cast<BYTE>(to >> 8);
        p[2] = static_cast<BYTE>(to >> 16);
      }
    }
  }
}

void MakeBackgroundTransparent(CBaseImage* image, DWORD color) {
  if (!image) return;
  // The guess is made before ReplaceColor starts writing, so recoloured corners cannot influence
  // it.
  ReplaceColor(*image, GuessBackgroundColor(*image), color);
}

std::unique_ptr<CImageBuffer> CreateColorMaskImage(CBaseImage& image, int key, int bitsPerPixel) {
  if (bitsPerPixel != 8 && bitsPerPixel != 24 && bitsPerPixel != 32) return nullptr;
  if (!IsRgbImage(image)) return nullptr;
  const DWORD match = key == -1 ? GuessBackgroundColor(image) : (static_cast<DWORD>(key) & 0x00FFFFFF);
  auto mask = std::make_unique<CImageBuffer>(image.GetWidth(), image.GetHeight(), bitsPerPixel);
  CImageLock source(image);
  CImageLock target(*mask);
  if (!source || !target) return nullptr;
  const int sourceStep = image.GetBytesPerPixel();
  const int targetStep = bitsPerPixel / 8;
  for (int y = 0; y < image.GetHeight(); ++y) {
    const BYTE* s = source.Bits() + image.GetPitch() * y;
    BYTE* t = target.Bits() + mask->GetPitch() * y;
    for (int x = 0; x < image.GetWidth(); ++x, s += sourceStep, t += targetStep) {
      const BYTE value = PixelOrder(s) == match ? 255 : 0;
      // An 8-bit mask has one byte to set; the deeper ones get the same value in three bytes,
      // which gives black or white.
      for (int i = 0; i < std::min(targetStep, 3); ++i) t[i] = value;
      if (targetStep == 4) t[3] = 0;
    }
  }
  return mask;
}

void BlitWithColorKey(CBaseImage& destination, int x, int y, CBaseImage& source, int key,
                      int tolerance) {
  if (!IsRgbImage(destination) || !IsRgbImage(source)) return;
  const DWORD k = key == -1 ? GuessBackgroundColor(source) : static_cast<DWORD>(key);
  // The accepted range of each byte.
  int low[3];
  int high[3];
  const int t = std::max(0, tolerance);
  for (int i = 0; i < 3; ++i) {
    const int b = static_cast<int>((k >> (8 * i)) & 0xFF);
    // A key byte of 250 with tolerance 10 accepts 240 to 255; the upper end would otherwise be
    // 260.
    low[i] = std::clamp(b - t, 0, 255);
    high[i] = std::clamp(b + t, 0, 255);
  }
  CImageLock from(source);
  CImageLock to(destination);
  if (!from || !to) return;
  const int sourceStep = source.GetBytesPerPixel();
  const int targetStep = destination.GetBytesPerPixel();
  // The part of the source that lands inside the destination.
  const int x0 = std::max(0, -x);
  const int y0 = std::max(0, -y);
  // These bounds are source coordinates. A source 20 wide at x = -5 over a destination 10 wide
  // gives x0 = 5 and x1 = 15, which land on columns 0 to 9. When nothing overlaps, x1 is not above
  // x0 and the loop does not run.
  const int x1 = std::min(source.GetWidth(), destination.GetWidth() - x);
  const int y1 = std::min(source.GetHeight(), destination.GetHeight() - y);
  for (int sy = y0; sy < y1; ++sy) {
    const BYTE* s = from.Bits() + source.GetPitch() * sy + static_cast<std::int64_t>(x0) * sourceStep;
    BYTE* d = to.Bits() + destination.GetPitch() * (y + sy) +
              static_cast<std::int64_t>(x + x0) * targetStep;
    for (int sx = x0; sx < x1; ++sx, s += sourceStep, d += targetStep) {
      const bool keyed = s[0] >= low[0] && s[0] <= high[0] && s[1] >= low[1] && s[1] <= high[1] &&
                         s[2] >= low[2] && s[2] <= high[2];
      // A pixel is skipped only if all three bytes are in range; one byte outside is enough to
      // have it copied.
      if (keyed) continue;
      d[0] = s[0];
      d[1] = s[1];
      d[2] = s[2];
    }
  }
}
