/*
 * Mixes colours, masks and pictures into 24- and 32-bit RGB images and, for mask drawing and
 * channel copies, planar YUV frames. An RGB operation first rejects pictures it cannot step
 * through, then cuts its range to the overlap of the images, locks them, and walks row by row with
 * byte steps taken from the pixel depth. DrawAlphaMask branches to a YUV path that blends each
 * plane separately through a packed copy of the mask. DrawAlphaMaskImage hands its rows to a
 * kernel picked from a table by CPU level when its pictures all have 4-byte pixels, and otherwise
 * blends byte by byte.
 */
#include "imaging/pixels/image_blend.h"

#include <algorithm>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "imaging/model/image_fill.h"
#include "imaging/model/yuv_image.h"
#include "imaging/pixels/plane_resampler.h"

namespace {

// The gate for code that touches bytes 0 to 2 of a pixel: an 8-bit picture has no such bytes, so
// it is turned away here. Masks are not passed through this test, because only their first byte is
// read.
bool IsRgbImage(const CBaseImage& image) {
  return (image.GetFormat() == kImageFormatMemory || image.GetFormat() == kImageFormatRgbSurface) &&
         (image.GetBitsPerPixel() == 24 || image.GetBitsPerPixel() == 32);
}

// Bytes from one pixel to the next: 4 above 24 bits a pixel, else 3.
int PixelStep(const CBaseImage& image) { return image.GetBitsPerPixel() > 24 ? 4 : 3; }

// Bytes of one mask pixel (its first byte is the value).
int MaskStep(const CBaseImage& mask) { return std::max(1, mask.GetBitsPerPixel() / 8); }

// The colour's bytes in pixel order: 0x00RRGGBB gives blue, green, red.
std::array<int, 3> ColorBytes(DWORD color) {
  return {static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
          static_cast<int>((color >> 16) & 0xFF)};
}

// The colour is held as ints so that c - p can go negative. With p = 100, c = 200, alpha = 128 the
// step is 12800 >> 8 = 50, giving 150. With p = 200, c = 101, alpha = 1 it is -99 >> 8 = -1,
// giving 199, so a downward blend moves by at least one level for any alpha above 0.
void BlendPixel(BYTE* p, const std::array<int, 3>& c, int alpha) {
  for (int i = 0; i < 3; ++i) p[i] = static_cast<BYTE>(p[i] + ((alpha * (c[i] - p[i])) >> 8));
}

// p + (((c - p) m opacity) >> 24) for one byte.
BYTE MaskBlend(BYTE p, int c, int m, int opacity) {
  // Needs 64 bits: 255 x 255 x 0x10000 is about 4.26 thousand million, beyond a 32-bit int. At
  // full opacity the formula reduces to ((c - p) m) >> 8, so with m = 255 a byte going from 0
  // toward 255 ends at 254, while one going from 255 toward 0 reaches 0.
  const std::int64_t delta = static_cast<std::int64_t>(c - p) * m * opacity;
  return static_cast<BYTE>(p + (delta >> 24));
}

// Blends one value into an 8-bit plane through an 8-bit mask plane placed at
// (x, y), both cut to the plane.
void BlendPlane(BYTE* plane, std::int64_t pitch, int width, int height, int x, int y,
                const BYTE* mask, int maskWidth, int maskHeight, int value, int opacity) {
  // Bounds are in mask coordinates. For x = -3 the loop starts at mask column 3, which lands on
  // plane column 0. A mask wholly off the plane gives an end at or before the start, and the loops
  // do not run.
  const int x0 = std::max(0, -x), y0 = std::max(0, -y);
  const int x1 = std::min(maskWidth, width - x), y1 = std::min(maskHeight, height - y);
  for (int my = y0; my < y1; ++my) {
    BYTE* row = plane + pitch * (y + my);
    const BYTE* m = mask + static_cast<std::int64_t>(maskWidth) * my;
    for (int mx = x0; mx < x1; ++mx) row[x + mx] = MaskBlend(row[x + mx], value, m[mx], opacity);
  }
}

// Works in two passes, luminance at full size and then chroma at the planes' own size. Both read
// the packed copy of the mask, so the mask is locked only while that copy is made.
void DrawAlphaMaskYuv(CYuvImage& image, int x, int y, CBaseImage& mask, DWORD color, int opacity) {
  if (!image.GetBlock()) return;
  const int mw = mask.GetWidth();
  const int mh = mask.GetHeight();
  if (mw < 1 || mh < 1) return;
  // The mask values, one byte a pixel, rows packed.
  std::vector<BYTE> values(static_cast<std::size_t>(mw) * mh);
  {
    CImageLock lock(mask);
    if (!lock) return;
    const int step = MaskStep(mask);
    for (int my = 0; my < mh; ++my) {
      const BYTE* row = lock.Bits() + mask.GetPitch() * my;
      for (int mx = 0; mx < mw; ++mx) values[static_cast<std::size_t>(my) * mw + mx] = row[mx * step];
    }
  }
  BYTE yValue = 0, uValue = 0, vValue = 0;
  RgbToYuvColor(static_cast<int>((color >> 16) & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                static_cast<int>(color & 0xFF), &yValue, &uValue, &vValue);
  // The Y plane has one byte for each image pixel, so the mask is used at its own size and
  // position.
  BlendPlane(image.GetYPlane(), image.GetYPitch(), image.GetWidth(), image.GetHeight(), x, y,
             values.data(), mw, mh, yValue, opacity);

  const int subType = image.GetSubType();
  if (subType == kLayoutGrey420) return;  // luminance only: chroma stays neutral
  // Chroma is halved across except in 4:4:4, and halved down only in 4:2:0. A 4:2:2 frame thus has
  // xShift 1 and yShift 0.
  const int xShift = subType == kLayoutYuv444 ? 0 : 1;
  const int yShift = subType == kLayoutYuv420 ? 1 : 0;
  // The chroma planes are cut at their pitch, so the pitch serves as the plane's width here.
  const int chromaWidth = static_cast<int>(image.GetUPitch());
  const int chromaHeight = image.GetChromaRows();
  const BYTE* chromaMask = values.data();
  int cmw = mw, cmh = mh;
  std::vector<BYTE> scaled;
  if (xShift || yShift) {
    // The lower limit of 1 keeps a mask one pixel wide or high from vanishing in the chroma
    // planes: 1 >> 1 would be 0. A 5 x 5 mask becomes 2 x 2 for 4:2:0 and 2 x 5 for 4:2:2.
    cmw = std::max(1, mw >> xShift);
    cmh = std::max(1, mh >> yShift);
    scaled.resize(static_cast<std::size_t>(cmw) * cmh);
    ScalePlane8Bilinear(scaled.data(), cmw, cmh, values.data(), mw, mh, cmw, mw);
    chromaMask = scaled.data();
  }
  // Positions divided by the subsampling, rounding toward minus infinity.
  const int cx = x >> xShift;
  // The shift matters for negative positions: -3 >> 1 is -2, where -3 / 2 would give -1 and move
  // the colour one chroma sample away from its luminance.
  const int cy = y >> yShift;
  BlendPlane(image.GetUPlane(), image.GetUPitch(), chromaWidth, chromaHeight, cx, cy, chromaMask,
             cmw, cmh, uValue, opacity);
  BlendPlane(image.GetVPlane(), image.GetVPitch(), chromaWidth, chromaHeight, cx, cy, chromaMask,
             cmw, cmh, vValue, opacity);
}

// The mask is packed at one byte a pixel and indexed by i, while the other three pointers step by
// 4. Each background byte is read before the destination byte is written, so d and b may be the
// same row.
void MaskBlendRow32Plain(BYTE* d, const BYTE* s, const BYTE* b, const BYTE* m, int count) {
  for (int i = 0; i < count; ++i, d += 4, s += 4, b += 4) {
    const int mv = m[i];
    for (int k = 0; k < 3; ++k) d[k] = static_cast<BYTE>(b[k] + (((s[k] - b[k]) * mv) >> 8));
  }
}

#if defined(__SSE2__)
// b + (((s - b) m) >> 8) = (s m + b (256 - m)) >> 8, and s m + b (256 - m)
// is at most 255 x 256, so 16-bit lanes hold it exactly.
void MaskBlendRow32Sse2(BYTE* d, const BYTE* s, const BYTE* b, const BYTE* m, int count) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i full = _mm_set1_epi16(256);
  const __m128i keepFourth = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  const int groups = count / 4;
  for (int g = 0; g < groups; ++g) {
    const int i = g * 4;
    // Unaligned loads, since a row may start at any clipped column. All inputs of the group are
    // read before the store, which keeps d equal to b valid.
    const __m128i vs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i * 4));
    const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i * 4));
    const __m128i vd = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i * 4));
    // The first mask byte goes into the lowest byte, so it lines up with the first pixel of the
    // group.
    const int packed = m[i] | (m[i + 1] << 8) | (m[i + 2] << 16) | (m[i + 3] << 24);
    __m128i vm = _mm_cvtsi32_si128(packed);
    vm = _mm_unpacklo_epi8(vm, vm);
    vm = _mm_unpacklo_epi16(vm, vm);  // each mask byte four times
    const __m128i mLow = _mm_unpacklo_epi8(vm, zero);
    const __m128i mHigh = _mm_unpackhi_epi8(vm, zero);
    // The shift must be the logical one, because sums can pass 32767. With s = 200, b = 100, m =
    // 128 the sum is 25600 + 12800 = 38400, and >> 8 gives 150; an arithmetic shift would treat
    // that lane as negative.
    const __m128i low = _mm_srli_epi16(
        _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(vs, zero), mLow),
                      _mm_mullo_epi16(_mm_unpacklo_epi8(vb, zero), _mm_sub_epi16(full, mLow))),
        8);
    const __m128i high = _mm_srli_epi16(
        _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(vs, zero), mHigh),
                      _mm_mullo_epi16(_mm_unpackhi_epi8(vb, zero), _mm_sub_epi16(full, mHigh))),
        8);
    // After the shift each lane is at most 255, so the saturating pack changes no value. Low holds
    // pixels 0 and 1, high pixels 2 and 3, and the pack restores their order.
    const __m128i blended = _mm_packus_epi16(low, high);
    // The blend also ran over the fourth byte; that result is masked out and the destination's own
    // byte is put back.
    const __m128i out =
        _mm_or_si128(_mm_andnot_si128(keepFourth, blended), _mm_and_si128(keepFourth, vd));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i * 4), out);
  }
  // The pixels after the last whole group: exactly the mask's width.
  const int done = groups * 4;
  // For count = 7 there is one group, and the last 3 pixels go through the plain routine. A full
  // 16-byte store there would write beyond the range under the mask.
  MaskBlendRow32Plain(d + done * 4, s + done * 4, b + done * 4, m + done, count - done);
}
#endif

}  // namespace

#if defined(__SSE2__)
// A namespace-scope const has internal linkage by default; the extern declaration in the header is
// what makes this table visible elsewhere, so that include must stay.
const std::array<MaskBlendRow32Routine, kCpuLevelCount> MaskBlendRow32Table = {
    MaskBlendRow32Plain, MaskBlendRow32Sse2, MaskBlendRow32Sse2};
#else
// Without SSE2 every level still gets a routine, so the lookup by CPU level needs no special case.
const std::array<MaskBlendRow32Routine, kCpuLevelCount> MaskBlendRow32Table = {
    MaskBlendRow32Plain, MaskBlendRow32Plain, MaskBlendRow32Plain};
#endif

void BlendColorRect(CBaseImage& image, int x, int y, int w, int h, DWORD color, int alpha) {
  if (!IsRgbImage(image)) return;
  const int x0 = std::max(0, x), y0 = std::max(0, y);
  // A negative width or height counts as 0 and so draws nothing. The start is clipped separately
  // from the end: x = -5 with w = 20 covers columns 0 to 14, not 0 to 19.
  const int x1 = std::min(image.GetWidth(), x + std::max(0, w));
  const int y1 = std::min(image.GetHeight(), y + std::max(0, h));
  if (x0 >= x1 || y0 >= y1) return;
  CImageLock lock(image);
  if (!lock) return;
  const auto c = ColorBytes(color);
  const int step = PixelStep(image);
  for (int row = y0; row < y1; ++row) {
    BYTE* p = lock.Bits() + image.GetPitch() * row + static_cast<std::int64_t>(x0) * step;
    for (int col = x0; col < x1; ++col, p += step) BlendPixel(p, c, alpha);
  }
}

// The rectangle is only compared against, never used for addressing, so it needs no clipping. If
// it is empty or lies wholly off the image, no pixel counts as inside and the whole image is
// blended.
void BlendColorOutsideRect(CBaseImage& image, int x, int y, int w, int h, DWORD color, int alpha) {
  if (!IsRgbImage(image)) return;
  CImageLock lock(image);
  if (!lock) return;
  const auto c = ColorBytes(color);
  const int step = PixelStep(image);
  for (int row = 0; row < image.GetHeight(); ++row) {
    BYTE* p = lock.Bits() + image.GetPitch() * row;
    const bool rowInside = row >= y && row < y + h;
    for (int col = 0; col < image.GetWidth(); ++col, p += step) {
      // Skipping is done with continue so that the loop header still advances p; the pointer must
      // stay in step with col.
      if (rowInside && col >= x && col < x + w) continue;
      BlendPixel(p, c, alpha);
    }
  }
}

void DrawAlphaMask(CBaseImage& image, int x, int y, CBaseImage& mask, DWORD color, int opacity) {
  if (image.GetFormat() == kImageFormatYuvMemory) {
    // A picture that reports the planar format without being a CYuvImage is left unchanged.
    if (auto* yuv = dynamic_cast<CYuvImage*>(&image)) DrawAlphaMaskYuv(*yuv, x, y, mask, color, opacity);
    return;
  }
  if (!IsRgbImage(image)) return;
  const int x0 = std::max(0, -x), y0 = std::max(0, -y);
  const int x1 = std::min(mask.GetWidth(), image.GetWidth() - x);
  const int y1 = std::min(mask.GetHeight(), image.GetHeight() - y);
  if (x0 >= x1 || y0 >= y1) return;
  CImageLock target(image);
  CImageLock source(mask);
  if (!target || !source) return;
  const auto c = ColorBytes(color);
  const int step = PixelStep(image);
  const int maskStep = MaskStep(mask);
  for (int my = y0; my < y1; ++my) {
    // x + x0 is never negative: for x = -3, x0 is 3 and the row starts at image column 0, while
    // the mask pointer starts at its column 3.
    BYTE* p = target.Bits() + image.GetPitch() * (y + my) + static_cast<std::int64_t>(x + x0) * step;
    const BYTE* m = source.Bits() + mask.GetPitch() * my + static_cast<std::int64_t>(x0) * maskStep;
    for (int mx = x0; mx < x1; ++mx, p += step, m += maskStep) {
      for (int i = 0; i < 3; ++i) p[i] = MaskBlend(p[i], c[i], *m, opacity);
    }
  }
}

void DrawAlphaMaskImage(CBaseImage& destination, int x, int y, CBaseImage& source, CBaseImage& mask,
                        CBaseImage* background, const POINT* backgroundPoint) {
  CBaseImage& back = background ? *background : destination;
  // Compares addresses, so a caller that passes the destination itself as background is treated
  // like one that passes null, and the image is locked once rather than twice.
  const bool backIsDestination = &back == &destination;
  if (!IsRgbImage(destination) || !IsRgbImage(source) || !IsRgbImage(back)) return;
  const int bx = backgroundPoint ? backgroundPoint->x : x;
  const int by = backgroundPoint ? backgroundPoint->y : y;
  // The mask pixels whose destination, source and background all exist.
  const int x0 = std::max({0, -x, -bx});
  const int y0 = std::max({0, -y, -by});
  // The range is in mask coordinates and must fit four images at once. With x = 10 and bx = -4,
  // the first usable column is 4: destination column 14, background column 0, source column 4.
  const int x1 = std::min({mask.GetWidth(), source.GetWidth(), destination.GetWidth() - x,
                           back.GetWidth() - bx});
  const int y1 = std::min({mask.GetHeight(), source.GetHeight(), destination.GetHeight() - y,
                           back.GetHeight() - by});
  if (x0 >= x1 || y0 >= y1) return;

  CImageLock target(destination);
  CImageLock from(source);
  CImageLock values(mask);
  std::unique_ptr<CImageLock> backLock;
  if (!backIsDestination) backLock = std::make_unique<CImageLock>(back);
  BYTE* backBits = backIsDestination ? target.Bits() : backLock->Bits();
  if (!target || !from || !values || !backBits) return;

  const int dStep = PixelStep(destination), sStep = PixelStep(source), bStep = PixelStep(back);
  const int maskStep = MaskStep(mask);
  const int count = x1 - x0;
  // The row kernel steps all three pictures by 4 bytes, so a single 24-bit one among them sends
  // the whole call to the byte loop below.
  const bool wide = dStep == 4 && sStep == 4 && bStep == 4;
  const MaskBlendRow32Routine row32 = SelectRoutine(MaskBlendRow32Table);
  std::vector<BYTE> maskRow(static_cast<std::size_t>(count));
  for (int my = y0; my < y1; ++my) {
    BYTE* d = target.Bits() + destination.GetPitch() * (y + my) + static_cast<std::int64_t>(x + x0) * dStep;
    const BYTE* s = from.Bits() + source.GetPitch() * my + static_cast<std::int64_t>(x0) * sStep;
    const BYTE* b = backBits + back.GetPitch() * (by + my) + static_cast<std::int64_t>(bx + x0) * bStep;
    const BYTE* m = values.Bits() + mask.GetPitch() * my + static_cast<std::int64_t>(x0) * maskStep;
    if (wide) {
      // The kernel expects mask bytes side by side. A mask with wider pixels has its first bytes
      // gathered into maskRow, which is reused for each row; an 8-bit mask is read in place.
      if (maskStep != 1) {
        for (int i = 0; i < count; ++i) maskRow[static_cast<std::size_t>(i)] = m[i * maskStep];
        m = maskRow.data();
      }
      row32(d, s, b, m, count);
      continue;
    }
    for (int i = 0; i < count; ++i, d += dStep, s += sStep, b += bStep, m += maskStep) {
      for (int k = 0; k < 3; ++k) d[k] = static_cast<BYTE>(b[k] + (((s[k] - b[k]) * *m) >> 8));
    }
  }
}

// Expects colours not already multiplied by alpha, as the formula weighs s itself by a. Alpha 0
// leaves the pixel as it was. The destination may be 24- or 32-bit, and its fourth byte is not
// changed.
void BlendAlphaImageAt(CBaseImage& destination, int x, int y, CBaseImage& source) {
  if (!IsRgbImage(destination) || !IsRgbImage(source) || source.GetBitsPerPixel() != 32) return;
  const int x0 = std::max(0, -x), y0 = std::max(0, -y);
  const int x1 = std::min(source.GetWidth(), destination.GetWidth() - x);
  const int y1 = std::min(source.GetHeight(), destination.GetHeight() - y);
  if (x0 >= x1 || y0 >= y1) return;
  CImageLock target(destination);
  CImageLock from(source);
  if (!target || !from) return;
  const int dStep = PixelStep(destination);
  for (int sy = y0; sy < y1; ++sy) {
    BYTE* d = target.Bits() + destination.GetPitch() * (y + sy) + static_cast<std::int64_t>(x + x0) * dStep;
    const BYTE* s = from.Bits() + source.GetPitch() * sy + static_cast<std::int64_t>(x0) * 4;
    for (int sx = x0; sx < x1; ++sx, d += dStep, s += 4) {
      const int a = s[3];
      for (int k = 0; k < 3; ++k) d[k] = static_cast<BYTE>(d[k] + ((a * (s[k] - d[k])) >> 8));
    }
  }
}

void CopyImageChannel(CBaseImage& destination, CBaseImage& source, int destinationOffset,
                      int sourceChannel) {
  if (destination.GetFormat() != kImageFormatMemory && destination.GetFormat() != kImageFormatRgbSurface) {
    return;
  }
  const int dStep = destination.GetBytesPerPixel();
  // The offset must lie inside a destination pixel, so offset 3 has an effect only with 4-byte
  // pixels. Both pictures are read and written from their top left corners.
  if (destinationOffset < 0 || destinationOffset >= dStep || sourceChannel < 0) return;
  const int width = std::min(destination.GetWidth(), source.GetWidth());
  const int height = std::min(destination.GetHeight(), source.GetHeight());
  if (width < 1 || height < 1) return;
  CImageLock target(destination);
  if (!target) return;

  if (source.GetFormat() == kImageFormatYuvMemory) {
    auto* yuv = dynamic_cast<CYuvImage*>(&source);
    if (!yuv || !yuv->GetBlock() || sourceChannel > 2) return;
    const int subType = yuv->GetSubType();
    // Shifts turn a pixel position into a sample position in the chosen plane. Y and 4:4:4 chroma
    // are at full size; other chroma repeats each sample over two columns, and over two rows as
    // well in the 4:2:0 layouts.
    const int xShift = sourceChannel == 0 || subType == kLayoutYuv444 ? 0 : 1;
    const int yShift = sourceChannel != 0 && (subType == kLayoutYuv420 || subType == kLayoutGrey420) ? 1 : 0;
    const BYTE* plane = sourceChannel == 0 ? yuv->GetYPlane()
                        : sourceChannel == 1 ? yuv->GetUPlane()
                                             : yuv->GetVPlane();
    const std::int64_t pitch = sourceChannel == 0 ? yuv->GetYPitch()
                               : sourceChannel == 1 ? yuv->GetUPitch()
                                                    : yuv->GetVPitch();
    const int planeRows = sourceChannel == 0 ? yuv->GetHeight() : yuv->GetChromaRows();
    for (int row = 0; row < height; ++row) {
      // Holds the last chroma row when the shift runs past it: with 5 picture rows and 2 chroma
      // rows, row 4 gives 2 and is cut to 1. A plane without rows gives -1 and ends the copy.
      const int sy = std::min(row >> yShift, planeRows - 1);
      if (sy < 0) break;
      const BYTE* s = plane + pitch * sy;
      BYTE* d = target.Bits() + destination.GetPitch() * row + destinationOffset;
      // Columns are held the same way at the last byte of the plane's row, pitch - 1.
      for (int col = 0; col < width; ++col, d += dStep) {
        *d = s[std::min<std::int64_t>(col >> xShift, pitch - 1)];
      }
    }
    return;
  }

  if (source.GetFormat() != kImageFormatMemory && source.GetFormat() != kImageFormatRgbSurface) return;
  const int sStep = source.GetBytesPerPixel();
  // Keeps the read inside the source pixel; negative channels were already refused above.
  if (sourceChannel >= sStep) return;
  CImageLock from(source);
  if (!from) return;
  for (int row = 0; row < height; ++row) {
    const BYTE* s = from.Bits() + source.GetPitch() * row + sourceChannel;
    BYTE* d = target.Bits() + destination.GetPitch() * row + destinationOffset;
    for (int col = 0; col < width; ++col, s += sStep, d += dStep) *d = *s;
  }
}
