#pragma once
// The image buffers of the menu renderer and their operations: allocation,
// copies of a rectangle, merging, resampling, the soft-edge transform and
// the conversion to a packed DIB in movable global memory.
//
// Every buffer holds 32-bit pixels (blue, green, red, alpha at bytes 0-3);
// a buffer allocated at 24 bits keeps its pixels opaque and reports 24. All
// functions return non-zero on success and 0 on failure, leaving their out
// values untouched then. Buffers handed out are the caller's, released with
// buf32Free.

#include <cstdint>
#include <memory>

#include "components/menutemplate/global_memory.h"

class CImageBuffer;

// The largest width and height a buffer may have.
inline constexpr int kBuf32MaxSide = 16384;

struct K32Buffer {
  K32Buffer();
  ~K32Buffer();
  K32Buffer(const K32Buffer&) = delete;
  K32Buffer& operator=(const K32Buffer&) = delete;

  int width = 0;
  int height = 0;
  int bits = 32;  // 24 or 32
  std::uint8_t* pixels = nullptr;  // a pooled block (pixel_pool.h)
  std::size_t capacity = 0;
  std::unique_ptr<CImageBuffer> image;  // 32 bits a pixel over `pixels`, pitch = width * 4

  std::uint8_t* Row(int y);
  const std::uint8_t* Row(int y) const;
};

// A new buffer of `width` x `height` pixels, opaque black (or, without
// `clear`, of undefined contents for a caller that writes every pixel); null
// on failure (a side outside 1..kBuf32MaxSide, a depth other than 24 or 32,
// no memory).
K32Buffer* NewBuf32(int bits, int width, int height, bool clear = true);

void buf32Free(K32Buffer* buffer);
int buf32GetWHU(const K32Buffer* buffer, int* width, int* height, int unused);
// A copy of the rectangle (x, y, width, height); the parts outside the
// buffer read as opaque black.
int buf32GetBuf(const K32Buffer* buffer, int x, int y, int width, int height, K32Buffer** copy);
// A new opaque black buffer; `planes` must be 1 and `info` (when given)
// receives the row bytes.
int buf32Alloc(K32Buffer** out, int bits, int width, int height, int planes, int* info);
// Copies the source rectangle into the target at (x, y), clipped to both.
void buf32MergeBuf(const K32Buffer* source, int sourceX, int sourceY, int width, int height, K32Buffer* target,
                   int x, int y);
// The source resampled to width x height: mode 2 with the imaging core's
// area-averaging scaler, any other mode with nearest neighbour.
int k32BufferResampleEx(int width, int height, const K32Buffer* source, K32Buffer** out, int unused1, int unused2,
                        int mode);
// Action 1: a soft edge of `parameter` pixels (the picture fades to black
// over that many pixels at each border). `result` receives a new buffer;
// other actions fail.
int k32TxAction(int action, int unused1, double parameter, int unused2, const K32Buffer* source, int unused3,
                K32Buffer** result, int unused4, int unused5, int* info, int unused6, int unused7);
// A packed DIB of the buffer in a new movable global memory block: a
// 40-byte BITMAPINFOHEADER (32 bits, BI_RGB, the image size) followed by
// the rows, bottom row first.
int cvt32BufToDIB(const K32Buffer* buffer, HGLOBAL* out, int unused1, int unused2);
