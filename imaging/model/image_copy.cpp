/*
 * Moves pixels between images without scaling: pasting at a position, cutting out a window, whole
 * copies and clones. Packed rows and YUV planes of equal depth go through CopyPlaneRows, which
 * steps two buffers by their own pitches and spreads large copies over threads; BlitConvertAt
 * loops over pixels instead, because the depths differ. The image-level copies check the geometry
 * before any byte is written, and packed images are locked for as long as their pointers are used.
 * CropImage and CloneImage build a new image, fill it through these copies and drop it if the copy
 * fails.
 */
#include "imaging/model/image_copy.h"

#include <algorithm>
#include <cstdint>

#include "imaging/core/memory_blocks.h"
#include "imaging/core/parallel_rows.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/image_convert.h"
#include "imaging/model/image_view.h"
#include "imaging/model/yuv_image.h"

namespace {

using I64 = std::int64_t;

// Whether (x, y, w, h) lies inside (0, 0, width, height).
bool Inside(I64 x, I64 y, I64 w, I64 h, I64 width, I64 height) {
  // The 64-bit parameters keep x + w from wrapping for int inputs near their limit. Touching the
  // far edge counts as inside: x = 90 with w = 10 fits a width of 100. An empty window passes too,
  // so callers that need pixels must test w and h themselves.
  return x >= 0 && y >= 0 && w >= 0 && h >= 0 && x + w <= width && y + h <= height;
}

// The two buffers must not overlap: large copies run in bands on several threads, so no row order
// can be relied on.
void CopyPlaneRows(BYTE* dst, I64 dstPitch, const BYTE* src, I64 srcPitch, I64 bytes, I64 rows) {
  if (bytes <= 0 || rows <= 0) return;
  const auto copyRows = [&](I64 first, I64 end) {
    for (I64 r = first; r < end; ++r) {
      FastMemCopy(dst + r * dstPitch, src + r * srcPitch, static_cast<std::size_t>(bytes));
    }
  };
  // One thread does not fill the memory's bandwidth: copies of whole photos
  // and their crops take their rows on several, bands of about 1 MB each.
  constexpr I64 kParallelCopyBytes = I64{4} << 20;
  // The limit is 4,194,304 bytes: 1,000 rows of 3,000 bytes stay on the calling thread. So does a
  // row count too large for the int that ParallelRows takes.
  if (bytes * rows < kParallelCopyBytes || rows > INT32_MAX) {
    copyRows(0, rows);
    return;
  }
  // Rows of 12,000 bytes give 1,048,576 / 12,000 = 87 rows as the smallest band. A row longer than
  // 1 MB would give 0, hence the floor of 1.
  const int minRows = static_cast<int>(std::max<I64>(1, (I64{1} << 20) / bytes));
  ParallelRows(static_cast<int>(rows), minRows, [&](int first, int end) { copyRows(first, end); });
}

// The chroma window of a luma position and size for a depth: x and w halved
// below 24 bits per pixel, y and h halved below 16.
struct ChromaWindow {
  I64 x, y, rows;
};
// At 12 bits per pixel (10, 6) with 20 rows becomes (5, 3) with 10; at 16 bits only x is halved,
// giving (5, 6) with 20. Odd positions round down, so x = 11 also gives 5. No width is returned,
// because the callers take it from a chroma pitch.
ChromaWindow ChromaFor(int bitsPerPixel, I64 x, I64 y, I64 rows) {
  if (bitsPerPixel < 24) x /= 2;
  if (bitsPerPixel < 16) {
    y /= 2;
    rows /= 2;
  }
  return {x, y, rows};
}

}  // namespace

// Nothing here knows the destination's size, so the caller must already have checked that (x, y,
// w, h) fits.
void CopyRowsIn(BYTE* dstBits, I64 dstPitch, int bytesPerPixel, int x, int y, int w, int h,
                const BYTE* srcBits, I64 srcPitch) {
  if (!dstBits || !srcBits || w < 1 || h < 1) return;
  const I64 rowBytes = static_cast<I64>(w) * bytesPerPixel;
  // Five 3-byte pixels are 15 bytes, so an unstated pitch is taken as 16; five 1-byte pixels stay
  // at 5.
  if (srcPitch == 0) srcPitch = bytesPerPixel == 1 ? rowBytes : RoundUp4(rowBytes);
  BYTE* dst = dstBits + static_cast<I64>(y) * dstPitch + static_cast<I64>(x) * bytesPerPixel;
  CopyPlaneRows(dst, dstPitch, srcBits, srcPitch, rowBytes, h);
}

void CopyRowsOut(const BYTE* srcBits, I64 srcPitch, int bytesPerPixel, int x, int y, int w, int h,
                 BYTE* dstBits, I64 dstPitch) {
  if (!dstBits || !srcBits || w < 1 || h < 1) return;
  const I64 rowBytes = static_cast<I64>(w) * bytesPerPixel;
  const BYTE* src = srcBits + static_cast<I64>(y) * srcPitch + static_cast<I64>(x) * bytesPerPixel;
  CopyPlaneRows(dstBits, dstPitch, src, srcPitch, rowBytes, h);
}

// The destination's depth decides whether chroma is copied and how it is halved, so the source's
// planes have to suit that layout. The checks all come before the first plane copy, so a refusal
// never leaves new luma beside old chroma.
bool CopyYuvPlanesAt(CYuvImage& destination, int x, int y, CYuvImage& source) {
  if (!destination.GetBlock() || !source.GetBlock()) return false;
  const I64 sw = source.GetWidth(), sh = source.GetHeight();
  if (!Inside(x, y, sw, sh, destination.GetWidth(), destination.GetHeight())) return false;
  const bool chroma = destination.GetBitsPerPixel() != 8;
  const ChromaWindow c = ChromaFor(destination.GetBitsPerPixel(), x, y, sh);
  // The source's full U pitch is the width to be copied, so c.x plus that pitch has to fit in the
  // destination's U row.
  if (chroma && !Inside(c.x, c.y, source.GetUPitch(), c.rows, destination.GetUPitch(),
                        destination.GetChromaRows())) {
    return false;
  }
  // The row count comes from the source's luma height and the destination's depth. At 16 bits, 480
  // luma rows ask for 480 chroma rows; a source holding just 240 would be read past its end.
  if (chroma && c.rows > source.GetChromaRows()) return false;

  CopyPlaneRows(destination.GetYPlane() + y * destination.GetRowBytes() + x,
                destination.GetRowBytes(), source.GetYPlane(), source.GetYPitch(), sw, sh);
  if (chroma) {
    // Each plane gets its own offset because the V pitch is asked for separately and need not
    // equal the U pitch.
    const I64 dstOffsetU = c.y * destination.GetUPitch() + c.x;
    const I64 dstOffsetV = c.y * destination.GetVPitch() + c.x;
    CopyPlaneRows(destination.GetUPlane() + dstOffsetU, destination.GetUPitch(),
                  source.GetUPlane(), source.GetUPitch(), source.GetUPitch(), c.rows);
    CopyPlaneRows(destination.GetVPlane() + dstOffsetV, destination.GetVPitch(),
                  source.GetVPlane(), source.GetVPitch(), source.GetVPitch(), c.rows);
  }
  return true;
}

bool CopyYuvPlanesOut(CYuvImage& source, int x, int y, CYuvImage& destination) {
  if (!destination.GetBlock() || !source.GetBlock()) return false;
  const I64 dw = destination.GetWidth(), dh = destination.GetHeight();
  if (!Inside(x, y, dw, dh, source.GetWidth(), source.GetHeight())) return false;
  // When only the source is 8-bit, the luma is still copied and the call succeeds; the
  // destination's U and V planes keep what they held.
  const bool chroma = destination.GetBitsPerPixel() != 8 && source.GetBitsPerPixel() != 8;
  const ChromaWindow c = ChromaFor(destination.GetBitsPerPixel(), x, y, dh);
  // The roles are reversed from CopyYuvPlanesAt: the destination's U pitch is the width, and the
  // window has to fit in the source's chroma plane. The last test keeps the rows within the
  // destination's planes.
  if (chroma && (!Inside(c.x, c.y, destination.GetUPitch(), c.rows, source.GetUPitch(),
                         source.GetChromaRows()) ||
                 c.rows > destination.GetChromaRows())) {
    return false;
  }

  CopyPlaneRows(destination.GetYPlane(), destination.GetYPitch(),
                source.GetYPlane() + y * source.GetYPitch() + x, source.GetYPitch(), dw, dh);
  if (chroma) {
    CopyPlaneRows(destination.GetUPlane(), destination.GetUPitch(),
                  source.GetUPlane() + c.y * source.GetUPitch() + c.x, source.GetUPitch(),
                  destination.GetUPitch(), c.rows);
    CopyPlaneRows(destination.GetVPlane(), destination.GetVPitch(),
                  source.GetVPlane() + c.y * source.GetVPitch() + c.x, source.GetVPitch(),
                  destination.GetVPitch(), c.rows);
  }
  return true;
}

bool BlitConvertAt(CBaseImage& destination, int x, int y, CBaseImage& source) {
  const int db = destination.GetBytesPerPixel();
  const int sb = source.GetBytesPerPixel();
  // Pixels of one or two bytes have no third byte to read or write. Expanding 8-bit pixels is the
  // work of ExpandEightBit, not of this blit.
  if (db < 3 || sb < 3) return false;
  const I64 w = source.GetWidth(), h = source.GetHeight();
  if (!Inside(x, y, w, h, destination.GetWidth(), destination.GetHeight())) return false;
  CImageLock dstLock(destination);
  CImageLock srcLock(source);
  if (!dstLock || !srcLock) return false;
  for (I64 r = 0; r < h; ++r) {
    BYTE* d = dstLock.Bits() + (y + r) * destination.GetPitch() + static_cast<I64>(x) * db;
    const BYTE* s = srcLock.Bits() + r * source.GetPitch();
    for (I64 i = 0; i < w; ++i, d += db, s += sb) {
      d[0] = s[0];
      d[1] = s[1];
      d[2] = s[2];
    }
  }
  return true;
}

bool BlitImageAt(CBaseImage& destination, int x, int y, CBaseImage& source,
                 const RECT* sourceRect) {
  if (sourceRect) {
    if (!Inside(sourceRect->left, sourceRect->top, sourceRect->right - sourceRect->left,
                sourceRect->bottom - sourceRect->top, source.GetWidth(), source.GetHeight())) {
      return false;
    }
    // The view makes the rectangle look like a whole image, so the recursive call takes width and
    // height from it and needs no source offset. It must outlive that call, which reads through
    // it.
    CImageView view(source, sourceRect);
    return BlitImageAt(destination, x, y, view, nullptr);
  }
  if (destination.GetBitsPerPixel() != source.GetBitsPerPixel()) {
    return BlitConvertAt(destination, x, y, source);
  }
  auto* yuvDst = dynamic_cast<CYuvImage*>(&destination);
  auto* yuvSrc = dynamic_cast<CYuvImage*>(&source);
  if (yuvDst && yuvSrc) return CopyYuvPlanesAt(*yuvDst, x, y, *yuvSrc);
  if (yuvDst || yuvSrc) return false;  // planar and packed pixels do not mix

  if (!Inside(x, y, source.GetWidth(), source.GetHeight(), destination.GetWidth(),
              destination.GetHeight())) {
    return false;
  }
  CImageLock dstLock(destination);
  CImageLock srcLock(source);
  if (!dstLock || !srcLock) return false;
  CopyRowsIn(dstLock.Bits(), destination.GetPitch(), destination.GetBytesPerPixel(), x, y,
             source.GetWidth(), source.GetHeight(), srcLock.Bits(), source.GetPitch());
  return true;
}

bool CopyRectOut(CBaseImage& source, int x, int y, CBaseImage& destination) {
  auto* yuvSrc = dynamic_cast<CYuvImage*>(&source);
  // A YUV source that is not a CYuvImage has no planes to reach here, so it is refused instead of
  // being copied as packed rows.
  if (yuvSrc || source.IsYuvFormat()) {
    auto* yuvDst = dynamic_cast<CYuvImage*>(&destination);
    if (!yuvSrc || !yuvDst) return false;
    return CopyYuvPlanesOut(*yuvSrc, x, y, *yuvDst);
  }
  if (source.GetBitsPerPixel() != destination.GetBitsPerPixel()) return false;
  if (!Inside(x, y, destination.GetWidth(), destination.GetHeight(), source.GetWidth(),
              source.GetHeight())) {
    return false;
  }
  CImageLock srcLock(source);
  CImageLock dstLock(destination);
  if (!dstLock || !srcLock) return false;
  CopyRowsOut(srcLock.Bits(), source.GetPitch(), source.GetBytesPerPixel(), x, y,
              destination.GetWidth(), destination.GetHeight(), dstLock.Bits(),
              destination.GetPitch());
  return true;
}

std::unique_ptr<CBaseImage> CropImage(CBaseImage& source, int x, int y, int w, int h) {
  // Inside accepts empty windows, so sizes below 1 are turned away separately before anything is
  // allocated.
  if (w < 1 || h < 1 || !Inside(x, y, w, h, source.GetWidth(), source.GetHeight())) return nullptr;
  std::unique_ptr<CBaseImage> result;
  if (auto* yuv = dynamic_cast<CYuvImage*>(&source)) {
    auto part = std::make_unique<CYuvImage>(w, h, yuv->GetSubType());
    // CopyRectOut moves only plane bytes, so the range setting has to be carried over by hand for
    // the samples to keep their meaning.
    part->SetStudioRange(yuv->IsStudioRange());
    result = std::move(part);
  } else if (source.IsYuvFormat()) {
    return nullptr;
  } else {
    auto buffer = std::make_unique<CImageBuffer>(w, h, source.GetBitsPerPixel());
    // The copied rows of an 8-bit image are palette indices, and they keep their colours only if
    // the palette comes along. No depth test is needed, as a null destination palette is ignored.
    CopyImagePaletteOrGrey(source, buffer->GetPalette());
    result = std::move(buffer);
  }
  if (!CopyRectOut(source, x, y, *result)) return nullptr;
  return result;
}

bool CopyImagePixels(CBaseImage& destination, CBaseImage& source) {
  if (destination.GetWidth() != source.GetWidth() ||
      destination.GetHeight() != source.GetHeight() ||
      destination.GetBitsPerPixel() != source.GetBitsPerPixel()) {
    return false;
  }
  CImageLock dstLock(destination);
  CImageLock srcLock(source);
  if (!dstLock || !srcLock) return false;
  // The pixels' own bytes: a view's row bytes are rounded up to 4 and would
  // reach into the parent's next pixel.
  const I64 pixelBytes = (static_cast<I64>(source.GetWidth()) * source.GetBitsPerPixel() + 7) / 8;
  CopyPlaneRows(dstLock.Bits(), destination.GetPitch(), srcLock.Bits(), source.GetPitch(), pixelBytes,
                source.GetHeight());
  return true;
}

// The destination's format alone picks the path; whether the source suits it is left to the copy
// that is called.
bool CopyImageData(CBaseImage& destination, CBaseImage& source) {
  const int format = destination.GetFormat();
  if (format == kImageFormatMemory || format == kImageFormatRgbSurface) {
    return CopyImagePixels(destination, source);
  }
  if (auto* yuv = dynamic_cast<CYuvImage*>(&destination)) return yuv->CopyFrom(source);
  return false;
}

std::unique_ptr<CBaseImage> CloneImage(CBaseImage* source) {
  if (!source) return nullptr;
  // YUV images are recognised by class first, since the format test further down lets only the two
  // packed formats through.
  if (auto* yuv = dynamic_cast<CYuvImage*>(source)) {
    auto clone = std::make_unique<CYuvImage>(yuv->GetWidth(), yuv->GetHeight(), yuv->GetSubType());
    if (!clone->CopyFrom(*yuv)) return nullptr;
    return clone;
  }
  const int format = source->GetFormat();
  if (format != kImageFormatMemory && format != kImageFormatRgbSurface) return nullptr;
  auto clone = std::make_unique<CImageBuffer>(source->GetWidth(), source->GetHeight(),
                                              source->GetBitsPerPixel());
  CopyImagePaletteOrGrey(*source, clone->GetPalette());
  // On failure the half-built clone is freed by its unique_ptr, so the caller gets a complete
  // image or null.
  if (!CopyImagePixels(*clone, *source)) return nullptr;
  return clone;
}
