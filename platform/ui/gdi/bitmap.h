#pragma once
// CBitmap: a device-dependent bitmap that a memory device context draws into.
//
// Depths 1 (monochrome: bit 0 black, bit 1 white, most significant bit
// first), 8 (palette indices; the palette is a grey ramp), 16 (5-6-5), 24
// (blue, green, red) and 32 (blue, green, red and a fourth byte). The bits
// that SetBitmapBits and GetBitmapBits exchange are rows of the width bytes
// given at creation (at least the row's bytes rounded up to 2), top row
// first.
//
// The pixels are shared with every device context that has the bitmap
// selected, so deleting a selected bitmap never leaves a context drawing into
// freed memory (the context keeps drawing into the pixels until another
// bitmap is selected).

#include <cstdint>
#include <memory>

#include "platform/ui/gdi/gdi_types.h"

class CBitmap {
 public:
  struct Data;

  ~CBitmap();
  CBitmap(const CBitmap&) = delete;
  CBitmap& operator=(const CBitmap&) = delete;

  // A bitmap of bm's width, height, depth and width bytes (0: the row's
  // bytes rounded up to 2), its pixels copied from bm.bmBits when given,
  // else zero. Null when the size is below 1, the depth is not one of 1, 8,
  // 16, 24, 32, the planes are not 1, the width bytes are odd or too small,
  // or the pixels cannot be allocated.
  static std::unique_ptr<CBitmap> CreateBitmapIndirect(const BITMAP& bm);
  static std::unique_ptr<CBitmap> CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel,
                                               const void* bits);
  // A zeroed bitmap of the depth of the context's surface (a memory
  // context: its selected bitmap, which is the 1 x 1 monochrome one until
  // another is selected).
  static std::unique_ptr<CBitmap> CreateCompatibleBitmap(CDC& dc, int width, int height);

  // The description (bmType 0, planes 1, bmBits null).
  BITMAP GetBitmap() const;
  int GetWidth() const;
  int GetHeight() const;
  int GetBitsPerPixel() const;
  std::int64_t GetWidthBytes() const;

  // Copies up to count bytes of rows into / out of the bitmap; returns the
  // bytes copied (0 for null bits).
  LONG SetBitmapBits(DWORD count, const void* bits);
  LONG GetBitmapBits(DWORD count, void* bits) const;

  // A bitmap of the same size, depth and pixels.
  std::unique_ptr<CBitmap> Clone() const;

  // The shared pixel store (window layer internals).
  const std::shared_ptr<Data>& GetData() const { return m_data; }

 private:
  explicit CBitmap(std::shared_ptr<Data> data);

  std::shared_ptr<Data> m_data;
};
