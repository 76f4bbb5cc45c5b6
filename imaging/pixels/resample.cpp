#include "imaging/pixels/resample.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "imaging/core/memory_blocks.h"
#include "imaging/core/my_error.h"
#include "imaging/core/pixel_kernels.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/image_convert.h"
#include "imaging/pixels/area_picture_reducer.h"
#include "imaging/pixels/lane_area_reducer.h"

namespace {

using I64 = std::int64_t;

// Resizes sw x sh source units into dw x dh destination units.
//   fetch(index) -> the source row `index` (0..sh-1) as 4-byte units;
//   rowOut(r)    -> where destination row r (dw * 4 bytes) is written;
//   rowDone(r)   -> called once destination row r is complete.
// Source rows are fetched in increasing order.
template <class Fetch, class RowOut, class RowDone>
void ResizeUnits(int sw, int sh, int dw, int dh, Fetch&& fetch, RowOut&& rowOut, RowDone&& rowDone) {
  if (sh == dh) {
    for (int r = 0; r < dh; ++r) {
      ResampleRowToBytesMmx(rowOut(r), fetch(r), sw, dw);
      rowDone(r);
    }
    return;
  }
  const std::size_t lanes = static_cast<std::size_t>(dw) * 4;
  std::vector<std::uint16_t> current(lanes), previous(lanes);

  if (sh > dh) {
    CLaneAreaReducer reducer(static_cast<int>(lanes), sh, dh, CLaneAreaReducer::ScaleFor(sh, dh));
    const int last = reducer.LastSourceRowNeeded();
    for (int k = 0; k <= last; ++k) {
      ResampleRowMmx(current.data(), fetch(k), sw, dw);
      const int r = reducer.NextDestinationRow();
      if (r >= dh) break;
      if (reducer.Push(current.data(), rowOut(r))) rowDone(r);
    }
    const int r = reducer.NextDestinationRow();
    if (r < dh && reducer.Finish(rowOut(r))) rowDone(r);
    return;
  }

  // Enlarging: rows are read from index -1 (clamped to 0) upward, so that
  // "current" holds row y >> 16 and "previous" the row before it.
  const I64 step = (static_cast<I64>(sh) << 16) / dh;
  I64 next = -1;
  for (int r = 0; r < dh; ++r) {
    const I64 y = r * step;
    while (next <= (y >> 16)) {
      std::swap(previous, current);
      ResampleRowMmx(current.data(), fetch(static_cast<int>(std::clamp<I64>(next, 0, sh - 1))), sw, dw);
      ++next;
    }
    CrossFadeRowMmx(rowOut(r), current.data(), previous.data(), static_cast<std::uint32_t>(y & 0xFFFF), dw);
    rowDone(r);
  }
}

// 4-byte units of a row: 32-bit pixels, or pixel pairs at 16 bits a pixel.
int UnitsOf(int width, int bitsPerPixel) { return bitsPerPixel == 16 ? width / 2 : width; }

// Both images of 32 (or both of 16) bits a pixel.
bool ResizeLocked(CBaseImage& destination, CBaseImage& source) {
  const int bits = destination.GetBitsPerPixel();
  const int sw = UnitsOf(source.GetWidth(), bits), dw = UnitsOf(destination.GetWidth(), bits);
  const int sh = source.GetHeight(), dh = destination.GetHeight();
  if (sw < 1 || dw < 1 || sh < 1 || dh < 1) return false;
  CImageLock dstLock(destination);
  CImageLock srcLock(source);
  if (!dstLock || !srcLock) return false;
  const BYTE* srcBits = srcLock.Bits();
  BYTE* dstBits = dstLock.Bits();
  const I64 srcPitch = source.GetPitch(), dstPitch = destination.GetPitch();
  // Reductions of a picture in memory in one pass where the level has one.
  if (const ReducePictureAreaRoutine reduce = SelectRoutine(kReducePictureAreaTable);
      reduce != nullptr && reduce(dstBits, dstPitch, srcBits, srcPitch, sw, sh, dw, dh)) {
    return true;
  }
  ResizeUnits(
      sw, sh, dw, dh,
      [&](int index) { return reinterpret_cast<const std::uint32_t*>(srcBits + index * srcPitch); },
      [&](int r) { return dstBits + r * dstPitch; }, [](int) {});
  return true;
}

int ResizeImage32(CBaseImage& destination, CBaseImage& source) {
  const int dbits = destination.GetBitsPerPixel();
  const int sbits = source.GetBitsPerPixel();
  const int dformat = destination.GetFormat();
  if (destination.GetFormat() == kImageFormatYuvMemory || source.GetFormat() == kImageFormatYuvMemory) {
    return 0;  // planar frames have their own reducers
  }
  if ((dformat == kImageFormatMemory || dformat == kImageFormatRgbSurface) && dbits <= 24) {
    // Through 32-bit temporaries. Only a 24-bit result can be converted
    // back; nothing is written unless the whole chain succeeds.
    if (dbits != 24) return 0;
    CImageBuffer target(destination.GetWidth(), destination.GetHeight(), 32);
    std::unique_ptr<CImageBuffer> converted;
    CBaseImage* from = &source;
    if (sbits != 32) {
      converted = CreateImageOfDepth(source, 32);
      if (!converted) return 0;
      from = converted.get();
    }
    if (!ResizeLocked(target, *from)) return 0;
    return ConvertImageDepth(destination, target) ? 1 : 0;
  }
  if (dbits != 32 && dbits != 16) return 0;
  if (sbits == dbits) return ResizeLocked(destination, source) ? 1 : 0;
  if (dbits != 32) return 0;
  std::unique_ptr<CImageBuffer> converted = CreateImageOfDepth(source, 32);
  if (!converted) return 0;
  return ResizeLocked(destination, *converted) ? 1 : 0;
}

int ScaleImageNearestResult(CBaseImage& destination, CBaseImage& source) {
  return ScaleImageNearest(destination, source) ? 1 : 0;
}

}  // namespace

int ResizeImageMmx(CBaseImage& destination, CBaseImage& source) {
  if (destination.GetWidth() < 1 || destination.GetHeight() < 1 || source.GetWidth() < 1 ||
      source.GetHeight() < 1) {
    return 0;
  }
  try {
    return ResizeImage32(destination, source);
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

bool ResizeFromRowsMmx(int sourceWidth, int sourceHeight, CBaseImage& destination,
                       ImageRowSource rowSource, void* userData) {
  const int bits = destination.GetBitsPerPixel();
  if (bits != 32 && bits != 24 && bits != 16) return false;
  const int sw = UnitsOf(sourceWidth, bits), dw = UnitsOf(destination.GetWidth(), bits);
  const int sh = sourceHeight, dh = destination.GetHeight();
  if (!rowSource || sw < 1 || dw < 1 || sh < 1 || dh < 1) return false;
  try {
    CImageLock lock(destination);
    if (!lock) return false;
    BYTE* dstBits = lock.Bits();
    const I64 dstPitch = destination.GetPitch();
    const int bytesPerPixel = bits / 8;

    AlignedRowBuffer row;
    row.bits = static_cast<BYTE*>(
        AlignedAlloc(static_cast<std::size_t>(RoundUp4(static_cast<I64>(bytesPerPixel) * sourceWidth)), true));
    if (!row.bits) throw std::bad_alloc();
    // 24-bit rows are widened to 32-bit units on the way in and narrowed on
    // the way out.
    std::vector<std::uint32_t> wideRow(bits == 24 ? static_cast<std::size_t>(sw) : 0);
    std::vector<BYTE> wideOut(bits == 24 ? static_cast<std::size_t>(dw) * 4 : 0);

    auto fetch = [&](int index) -> const std::uint32_t* {
      rowSource(userData, &row.bits, index);
      if (!row.bits) throw EMyInternalError();
      if (bits != 24) return reinterpret_cast<const std::uint32_t*>(row.bits);
      for (int x = 0; x < sw; ++x) {
        const BYTE* p = row.bits + x * 3;
        wideRow[static_cast<std::size_t>(x)] = static_cast<std::uint32_t>(p[0]) |
                                               (static_cast<std::uint32_t>(p[1]) << 8) |
                                               (static_cast<std::uint32_t>(p[2]) << 16);
      }
      return wideRow.data();
    };
    auto rowOut = [&](int r) { return bits == 24 ? wideOut.data() : dstBits + r * dstPitch; };
    auto rowDone = [&](int r) {
      if (bits != 24) return;
      BYTE* out = dstBits + r * dstPitch;
      for (int x = 0; x < dw; ++x) std::memcpy(out + x * 3, wideOut.data() + x * 4, 3);
    };
    ResizeUnits(sw, sh, dw, dh, fetch, rowOut, rowDone);
    // Drive the source to its end.
    rowSource(userData, &row.bits, sh - 1);
    return true;
  } catch (...) {
    throw EMyInternalError();
  }
}

const std::array<ResizeImageRoutine, kCpuLevelCount> ResizeImageTable = {
    ScaleImageNearestResult, ResizeImageMmx, ResizeImageMmx};
const std::array<ResizeFromRowsRoutine, kCpuLevelCount> ResizeFromRowsTable = {
    ScaleRowsNearest, ResizeFromRowsMmx, ResizeFromRowsMmx};
