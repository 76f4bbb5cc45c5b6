/*
 * Turns pixels of one depth into another by walking two images row by row, and finds or builds the
 * 256-entry palettes that 8-bit pixels need. ConvertImageDepth picks a routine from the two
 * depths: 24 to 32 bits and back share one byte copier that differs only in its steps, while 8-bit
 * values are looked up in a palette. CreateImageOfDepth allocates the result first and then runs
 * the same choice on it. Sizes and depths are checked before the pixel loops lock anything, so a
 * refused pair leaves the destination untouched.
 */
#include "imaging/model/image_convert.h"

#include <cstring>

#include "imaging/model/image_buffer.h"
#include "imaging/model/image_copy.h"
#include "imaging/model/image_view.h"

namespace {

using I64 = std::int64_t;

bool SameSize(CBaseImage& a, CBaseImage& b) {
  return a.GetWidth() == b.GetWidth() && a.GetHeight() == b.GetHeight();
}

// Copies bytes 0, 1, 2 of every pixel from a source of `sb` bytes a pixel
// into a destination of `db` bytes a pixel.
bool CopyFirstThreeBytes(CBaseImage& destination, CBaseImage& source, int db, int sb) {
  // The depths must match db and sb exactly; otherwise the fixed steps below would drift off the
  // pixels and could run past a row.
  if (!SameSize(destination, source) || destination.GetBitsPerPixel() != db * 8 ||
      source.GetBitsPerPixel() != sb * 8) {
    return false;
  }
  CImageLock dstLock(destination);
  CImageLock srcLock(source);
  if (!dstLock || !srcLock) return false;
  const I64 w = source.GetWidth();
  for (I64 y = 0; y < source.GetHeight(); ++y) {
    BYTE* d = dstLock.Bits() + y * destination.GetPitch();
    const BYTE* s = srcLock.Bits() + y * source.GetPitch();
    for (I64 x = 0; x < w; ++x, d += db, s += sb) {
      d[0] = s[0];
      d[1] = s[1];
      d[2] = s[2];
    }
  }
  return true;
}

}  // namespace

const BYTE* GetImagePalette(CBaseImage& image) {
  CBaseImage* target = &image;
  // The palette is read from a CImageBuffer, so a view is replaced by its parent first. One step
  // is taken; the parent is not unwrapped again.
  if (auto* view = dynamic_cast<CImageView*>(target)) target = view->GetParent();
  if (!target) return nullptr;
  const int format = target->GetFormat();
  if (format != kImageFormatMemory && format != kImageFormatRgbSurface) return nullptr;
  if (auto* buffer = dynamic_cast<CImageBuffer*>(target)) return buffer->GetPalette();
  return nullptr;
}

void FillGreyPalette(BYTE* palette) {
  for (int i = 0; i < kPaletteEntries; ++i) {
    palette[i * 4 + 0] = palette[i * 4 + 1] = palette[i * 4 + 2] = static_cast<BYTE>(i);
    palette[i * 4 + 3] = 0;
  }
}

void CopyImagePaletteOrGrey(CBaseImage& image, BYTE* palette) {
  if (!palette) return;
  if (const BYTE* from = GetImagePalette(image)) {
    std::memcpy(palette, from, kPaletteBytes);
    return;
  }
  FillGreyPalette(palette);
}

bool Convert24To32(CBaseImage& destination, CBaseImage& source) {
  return CopyFirstThreeBytes(destination, source, 4, 3);
}

bool Convert32To24(CBaseImage& destination, CBaseImage& source) {
  return CopyFirstThreeBytes(destination, source, 3, 4);
}

bool ExpandEightBit(CBaseImage& destination, CBaseImage& source) {
  const int db = destination.GetBytesPerPixel();
  if (!SameSize(destination, source) || source.GetBitsPerPixel() != 8 ||
      (destination.GetBitsPerPixel() != 24 && destination.GetBitsPerPixel() != 32)) {
    return false;
  }
  // Fetched once, before the loop: null here selects grey for the entire image.
  const BYTE* palette = GetImagePalette(source);
  CImageLock dstLock(destination);
  CImageLock srcLock(source);
  if (!dstLock || !srcLock) return false;
  const I64 w = source.GetWidth();
  for (I64 y = 0; y < source.GetHeight(); ++y) {
    BYTE* d = dstLock.Bits() + y * destination.GetPitch();
    const BYTE* s = srcLock.Bits() + y * source.GetPitch();
    for (I64 x = 0; x < w; ++x, d += db) {
      const BYTE v = s[x];
      if (palette) {
        // Entries are four bytes apart, so v = 10 reads bytes 40, 41 and 42.
        const BYTE* entry = palette + v * 4;  // blue, green, red, fourth byte
        d[0] = entry[0];
        d[1] = entry[1];
        d[2] = entry[2];
      } else {
        d[0] = d[1] = d[2] = v;
      }
    }
  }
  return true;
}

bool ConvertImageDepth(CBaseImage& destination, CBaseImage& source) {
  const int dst = destination.GetBitsPerPixel();
  const int src = source.GetBitsPerPixel();
  if (dst == src) return CopyImagePixels(destination, source);
  if (dst == 32 && src == 24) return Convert24To32(destination, source);
  if (dst == 24 && src == 32) return Convert32To24(destination, source);
  // Equal depths were handled above, and ExpandEightBit itself refuses a destination other than 24
  // or 32 bits, so 8 to 16 still gives false.
  if (src == 8) return ExpandEightBit(destination, source);
  return false;
}

std::unique_ptr<CImageBuffer> CreateImageOfDepth(CBaseImage& source, int depth) {
  const int src = source.GetBitsPerPixel();
  // Equal depths are refused although ConvertImageDepth would copy them, so a non-null result has
  // a different depth from the source.
  const bool supported = (depth == 32 && src == 24) || (depth == 24 && src == 32) ||
                         (src == 8 && (depth == 24 || depth == 32));
  if (!supported) return nullptr;
  // Zero-filled: the conversions write blue, green and red only, and a
  // 32-bit result's fourth byte must not be whatever the heap held.
  auto image = CImageBufferFilled(source.GetWidth(), source.GetHeight(), depth, nullptr);
  if (!image->GetBits() || !ConvertImageDepth(*image, source)) return nullptr;
  return image;
}

// 0x00112233 becomes 0x00332211. Applying it twice restores the low 24 bits.
DWORD SwapRedBlue(DWORD color) {
  return ((color & 0xFF) << 16) | (color & 0xFF00) | ((color >> 16) & 0xFF);
}
