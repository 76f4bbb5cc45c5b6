/*
 * Resizes images by picking one source pixel for each destination pixel, without blending. The
 * column mapping is worked out once as a table of byte offsets, which Gather then applies to a
 * source row. ScaleImageNearest finds its rows in a locked source image, while ScaleRowsNearest
 * has a callback deliver them one at a time into a row buffer.
 */
#include "imaging/model/nearest_scale.h"

#include <cstdint>
#include <vector>

#include "imaging/core/memory_blocks.h"

namespace {

using I64 = std::int64_t;

// For every destination byte x * b + c, the source byte offset
// c + b * ((sw / 2 + x * sw) / dw).
std::vector<I64> ColumnTable(I64 sourceWidth, I64 destWidth, int b) {
  // Scaling 4 columns to 2 gives source columns (2 + 0) / 2 = 1 and (2 + 4) / 2 = 3, so with b = 3
  // the table is 3, 4, 5, 9, 10, 11. The quotient stays below sourceWidth, so Gather needs no
  // bounds check.
  std::vector<I64> table(static_cast<std::size_t>(destWidth * b));
  for (I64 x = 0; x < destWidth; ++x) {
    const I64 sx = (sourceWidth / 2 + x * sourceWidth) / destWidth;
    for (int c = 0; c < b; ++c) table[static_cast<std::size_t>(x * b + c)] = c + b * sx;
  }
  return table;
}

I64 SourceRow(I64 y, I64 sourceHeight, I64 destHeight) {
  return (sourceHeight / 2 + y * sourceHeight) / destHeight;
}

void Gather(BYTE* dst, const BYTE* srcRow, const std::vector<I64>& columns) {
  const std::size_t n = columns.size();
  for (std::size_t i = 0; i < n; ++i) dst[i] = srcRow[columns[i]];
}

// Frees the row buffer (whatever the pointer designates) on every way out.
struct RowBufferGuard {
  BYTE* buffer = nullptr;
  ~RowBufferGuard() { AlignedFree(buffer); }
};

}  // namespace

bool ScaleImageNearest(CBaseImage& destination, CBaseImage& source) {
  const int bits = destination.GetBitsPerPixel();
  if (bits < 8 || bits != source.GetBitsPerPixel()) return false;
  const I64 dw = destination.GetWidth(), dh = destination.GetHeight();
  const I64 sw = source.GetWidth(), sh = source.GetHeight();
  if (dw < 1 || dh < 1 || sw < 1 || sh < 1) return false;
  const int b = bits / 8;

  const std::vector<I64> columns = ColumnTable(sw, dw, b);
  std::vector<I64> rows(static_cast<std::size_t>(dh));
  for (I64 y = 0; y < dh; ++y) rows[static_cast<std::size_t>(y)] = SourceRow(y, sh, dh);

  CImageLock dstLock(destination);
  CImageLock srcLock(source);
  if (!dstLock || !srcLock) return false;
  const I64 dstPitch = destination.GetPitch();
  const I64 srcPitch = source.GetPitch();
  const std::size_t rowBytes = static_cast<std::size_t>(dw * b);
  for (I64 y = 0; y < dh; ++y) {
    BYTE* dst = dstLock.Bits() + y * dstPitch;
    // Source rows never decrease with y, so equal ones are neighbours and comparing with the row
    // before finds every repeat.
    if (y > 0 && rows[static_cast<std::size_t>(y)] == rows[static_cast<std::size_t>(y - 1)]) {
      FastMemCopy(dst, dst - dstPitch, rowBytes);
    } else {
      Gather(dst, srcLock.Bits() + rows[static_cast<std::size_t>(y)] * srcPitch, columns);
    }
  }
  return true;
}

bool ScaleRowsNearest(int sourceWidth, int sourceHeight, CBaseImage& destination,
                      ImageRowSource rowSource, void* userData) {
  const I64 dw = destination.GetWidth(), dh = destination.GetHeight();
  const I64 sw = sourceWidth, sh = sourceHeight;
  const int b = destination.GetBytesPerPixel();
  if (!rowSource || b < 1 || dw < 1 || dh < 1 || sw < 1 || sh < 1) return false;

  CImageLock dstLock(destination);
  if (!dstLock) return false;

  RowBufferGuard row;
  row.buffer = static_cast<BYTE*>(AlignedAlloc(static_cast<std::size_t>(RoundUp4(b * sw)), true));
  if (!row.buffer) return false;

  const std::vector<I64> columns = ColumnTable(sw, dw, b);
  const I64 dstPitch = destination.GetPitch();
  const std::size_t rowBytes = static_cast<std::size_t>(dw * b);
  // No source row is -1, so the first pass always fetches and never copies from above the first
  // destination row.
  I64 previous = -1;
  for (I64 y = 0; y < dh; ++y) {
    BYTE* dst = dstLock.Bits() + y * dstPitch;
    const I64 sy = SourceRow(y, sh, dh);
    if (sy == previous) {
      FastMemCopy(dst, dst - dstPitch, rowBytes);
      continue;
    }
    // The callback may replace the buffer, so the pointer is read again after each call and not
    // kept in a local.
    rowSource(userData, &row.buffer, static_cast<int>(sy));
    if (!row.buffer) return false;
    Gather(dst, row.buffer, columns);
    previous = sy;
  }
  // This can repeat a row: with 4 source and 2 destination rows the calls are for 1, 3 and 3
  // again.
  rowSource(userData, &row.buffer, static_cast<int>(sh - 1));
  return true;
}
