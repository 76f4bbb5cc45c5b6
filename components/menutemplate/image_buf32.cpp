/*
 * Provides the menu renderer's pixel buffers and the operations on them. NewBuf32 is the single
 * place where buffers are made; copying, scaling and the soft edge each build a new one and hand
 * it out once complete, so a failure leaves the caller's pointer alone. Rectangles move through
 * buf32MergeBuf, which does the clipping for buf32GetBuf too. Pixels take 4 bytes at either depth,
 * and rows are stored top-down without padding.
 */
#include "components/menutemplate/image_buf32.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "components/menutemplate/pixel_pool.h"
#include "imaging/core/cpu_info.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/nearest_scale.h"
#include "imaging/pixels/resample.h"
#include "platform/ui/gdi/dib_types.h"

K32Buffer::K32Buffer() = default;
K32Buffer::~K32Buffer() {
  // The image is a view over the pooled pixels, so it goes before the memory is returned.
  image.reset();
  PoolFree(pixels, capacity);
}

// The row number is not checked; callers keep it within 0 to height - 1.
std::uint8_t* K32Buffer::Row(int y) { return image->GetBits() + static_cast<std::size_t>(y) * width * 4; }
const std::uint8_t* K32Buffer::Row(int y) const {
  return image->GetBits() + static_cast<std::size_t>(y) * width * 4;
}

K32Buffer* NewBuf32(int bits, int width, int height, bool clear) {
  if (bits != 24 && bits != 32) return nullptr;
  if (width < 1 || height < 1 || width > kBuf32MaxSide || height > kBuf32MaxSide) return nullptr;
  auto buffer = std::unique_ptr<K32Buffer>(new (std::nothrow) K32Buffer);
  if (!buffer) return nullptr;
  const std::size_t count = static_cast<std::size_t>(width) * height;
  buffer->pixels = PoolAlloc(count * 4, &buffer->capacity);
  if (!buffer->pixels) return nullptr;
  // Creating the image may throw, while callers expect null when memory runs out. The owning
  // pointer returns the pixels on that path.
  try {
    buffer->image = CImageBufferOnBits(width, height, 32, buffer->pixels);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  buffer->width = width;
  buffer->height = height;
  buffer->bits = bits;
  if (clear) {
    auto* pixels = reinterpret_cast<std::uint32_t*>(buffer->pixels);
    std::fill(pixels, pixels + count, 0xFF000000u);
  }
  return buffer.release();
}

void buf32Free(K32Buffer* buffer) { delete buffer; }

int buf32GetWHU(const K32Buffer* buffer, int* width, int* height, int) {
  if (!buffer || !width || !height) return 0;
  *width = buffer->width;
  *height = buffer->height;
  return 1;
}

int buf32GetBuf(const K32Buffer* buffer, int x, int y, int width, int height, K32Buffer** copy) {
  if (!buffer || !copy) return 0;
  // The new buffer starts opaque black, which is what remains wherever the rectangle lies outside
  // the source.
  K32Buffer* out = NewBuf32(buffer->bits, width, height);
  if (!out) return 0;
  buf32MergeBuf(buffer, x, y, width, height, out, 0, 0);
  *copy = out;
  return 1;
}

int buf32Alloc(K32Buffer** out, int bits, int width, int height, int planes, int* info) {
  if (!out || planes != 1) return 0;
  K32Buffer* buffer = NewBuf32(bits, width, height);
  if (!buffer) return 0;
  if (info) *info = width * 4;
  *out = buffer;
  return 1;
}

void buf32MergeBuf(const K32Buffer* source, int sourceX, int sourceY, int width, int height, K32Buffer* target,
                   int x, int y) {
  if (!source || !target || width <= 0 || height <= 0) return;
  // Clip in 64 bits: callers may pass any int.
  std::int64_t sx = sourceX, sy = sourceY, tx = x, ty = y, w = width, h = height;
  // A negative start on one side moves the other side along and shrinks the size. With sourceX =
  // -5 and width 20, the target start moves right by 5 and 15 columns remain.
  if (sx < 0) { tx -= sx; w += sx; sx = 0; }
  if (sy < 0) { ty -= sy; h += sy; sy = 0; }
  if (tx < 0) { sx -= tx; w += tx; tx = 0; }
  if (ty < 0) { sy -= ty; h += ty; ty = 0; }
  w = std::min({w, static_cast<std::int64_t>(source->width) - sx, static_cast<std::int64_t>(target->width) - tx});
  h = std::min({h, static_cast<std::int64_t>(source->height) - sy, static_cast<std::int64_t>(target->height) - ty});
  if (w <= 0 || h <= 0) return;
  for (std::int64_t row = 0; row < h; ++row) {
    const std::uint8_t* from = source->Row(static_cast<int>(sy + row)) + sx * 4;
    std::uint8_t* to = target->Row(static_cast<int>(ty + row)) + tx * 4;
    std::memcpy(to, from, static_cast<std::size_t>(w) * 4);
    // Pixels from a 32-bit source may carry other alpha values, so a 24-bit target is made opaque
    // again after the copy.
    if (target->bits == 24) {
      for (std::int64_t i = 0; i < w; ++i) to[i * 4 + 3] = 0xFF;
    }
  }
}

int k32BufferResampleEx(int width, int height, const K32Buffer* source, K32Buffer** out, int, int, int mode) {
  if (!source || !out) return 0;
  // Clearing is skipped because the scaler fills the whole result, and a result whose scaling
  // failed is freed below.
  K32Buffer* result = NewBuf32(source->bits, width, height, false);
  if (!result) return 0;
  // The scaler reads through a lock; the source is not changed.
  CImageBuffer& from = *source->image;
  const int done = mode == 2 ? SelectRoutine(ResizeImageTable)(*result->image, from)
                             : (ScaleImageNearest(*result->image, from) ? 1 : 0);
  if (!done) {
    buf32Free(result);
    return 0;
  }
  *out = result;
  return 1;
}

int k32TxAction(int action, int, double parameter, int, const K32Buffer* source, int, K32Buffer** result, int, int,
                int* info, int, int) {
  if (action != 1 || !source || !result) return 0;
  // Written as a negation so that NaN is refused along with zero and negative values.
  if (!(parameter > 0)) return 0;
  K32Buffer* out = NewBuf32(source->bits, source->width, source->height, false);
  if (!out) return 0;
  const double edge = parameter;
  for (int y = 0; y < source->height; ++y) {
    const std::uint8_t* from = source->Row(y);
    std::uint8_t* to = out->Row(y);
    const int dy = std::min(y, source->height - 1 - y);
    for (int x = 0; x < source->width; ++x) {
      // The distance to the nearest border, 0 on the outermost pixels.
      const int d = std::min(dy, std::min(x, source->width - 1 - x));
      // With an edge of 4, the factors from the border inwards are 0.25, 0.5, 0.75 and then 1. A
      // value of 200 on the border becomes 50.
      const double factor = d + 1 >= edge ? 1.0 : (d + 1) / edge;
      for (int c = 0; c < 3; ++c) to[x * 4 + c] = static_cast<std::uint8_t>(from[x * 4 + c] * factor + 0.5);
      to[x * 4 + 3] = from[x * 4 + 3];
    }
  }
  if (info) *info = 0;
  *result = out;
  return 1;
}

int cvt32BufToDIB(const K32Buffer* buffer, HGLOBAL* out, int, int) {
  if (!buffer || !out) return 0;
  const std::size_t rowBytes = static_cast<std::size_t>(buffer->width) * 4;
  const std::size_t imageBytes = rowBytes * buffer->height;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, sizeof(BITMAPINFOHEADER) + imageBytes);
  if (!block) return 0;
  auto* bytes = static_cast<std::uint8_t*>(GlobalLock(block));
  BITMAPINFOHEADER header;
  header.biSize = sizeof(BITMAPINFOHEADER);
  header.biWidth = buffer->width;
  header.biHeight = buffer->height;
  header.biPlanes = 1;
  header.biBitCount = 32;
  header.biCompression = BI_RGB;
  header.biSizeImage = static_cast<DWORD>(imageBytes);
  std::memcpy(bytes, &header, sizeof(header));
  std::uint8_t* rows = bytes + sizeof(header);
  for (int y = 0; y < buffer->height; ++y) {
    // The positive biHeight declares a bottom-up bitmap, so row 0 goes last. Rows of 4-byte pixels
    // need no padding.
    std::memcpy(rows + static_cast<std::size_t>(buffer->height - 1 - y) * rowBytes, buffer->Row(y), rowBytes);
  }
  // The block is handed over unlocked, and the caller releases it with GlobalFree.
  GlobalUnlock(block);
  *out = block;
  return 1;
}
