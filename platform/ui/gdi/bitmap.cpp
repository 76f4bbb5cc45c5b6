/*
 * Keeps a bitmap's pixels in a QImage and copies rows of bytes into and out of it.
 * CreateCompatibleBitmap and CreateBitmap both lead to CreateBitmapIndirect, where size, depth and
 * row length are checked. Two row lengths are in play: the caller's width bytes, kept beside the
 * image, and the QImage's own scan line length. SetBitmapBits and GetBitmapBits step through the
 * caller's buffer by the first and find the image's rows with scanLine, so the two need not agree.
 */
#include "platform/ui/gdi/bitmap.h"

#include <algorithm>
#include <cstring>

#include "platform/ui/gdi/gdi_private.h"

namespace {

// Bytes of a row's pixels, without padding.
std::int64_t PixelBytes(int width, int bitsPerPixel) {
  // Rounds up to whole bytes: 10 pixels of 1 bit take (10 + 7) / 8 = 2 bytes. The product is made
  // in 64 bits so that a large width cannot overflow it.
  return (static_cast<std::int64_t>(width) * bitsPerPixel + 7) / 8;
}

QImage NewImage(int width, int height, int bitsPerPixel) {
  const QImage::Format format = gdi::FormatForDepth(bitsPerPixel);
  if (format == QImage::Format_Invalid || width < 1 || height < 1) return {};
  QImage image(width, height, format);
  if (image.isNull()) return {};
  if (bitsPerPixel == 1) {
    image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
  } else if (bitsPerPixel == 8) {
    QList<QRgb> ramp;
    ramp.reserve(256);
    for (int i = 0; i < 256; ++i) ramp.push_back(qRgb(i, i, i));
    image.setColorTable(ramp);
  }
  // A new QImage has uninitialised pixels. Zero is black in both colour tables above.
  std::memset(image.bits(), 0, static_cast<std::size_t>(image.sizeInBytes()));
  return image;
}

}  // namespace

CBitmap::CBitmap(std::shared_ptr<Data> data) : m_data(std::move(data)) {}
CBitmap::~CBitmap() = default;

std::unique_ptr<CBitmap> CBitmap::CreateBitmapIndirect(const BITMAP& bm) {
  if (bm.bmPlanes != 1) return nullptr;
  QImage image = NewImage(bm.bmWidth, bm.bmHeight, bm.bmBitsPixel);
  if (image.isNull()) return nullptr;
  std::int64_t widthBytes = bm.bmWidthBytes;
  if (widthBytes == 0) widthBytes = BitmapRowBytes(bm.bmWidth, bm.bmBitsPixel);
  // For 3 pixels of 24 bits the pixels take 9 bytes: 10 is accepted, 9 is odd and 8 is too small.
  if (widthBytes < PixelBytes(bm.bmWidth, bm.bmBitsPixel) || (widthBytes & 1) != 0) return nullptr;
  auto data = std::make_shared<Data>();
  data->image = std::move(image);
  data->widthBytes = widthBytes;
  std::unique_ptr<CBitmap> bitmap(new CBitmap(std::move(data)));
  if (bm.bmBits) {
    // bmBits comes without a length, so it has to cover bmHeight rows that start widthBytes apart.
    bitmap->SetBitmapBits(static_cast<DWORD>(widthBytes * bm.bmHeight), bm.bmBits);
  }
  return bitmap;
}

std::unique_ptr<CBitmap> CBitmap::CreateBitmap(int width, int height, UINT planes,
                                               UINT bitsPerPixel, const void* bits) {
  BITMAP bm;
  bm.bmWidth = width;
  bm.bmHeight = height;
  bm.bmPlanes = static_cast<WORD>(planes);
  bm.bmBitsPixel = static_cast<WORD>(bitsPerPixel);
  bm.bmWidthBytes = 0;
  // BITMAP has no const pointer. The cast only fits the field's type, as the pixels are passed on
  // to SetBitmapBits, which reads them.
  bm.bmBits = const_cast<void*>(bits);
  return CreateBitmapIndirect(bm);
}

std::unique_ptr<CBitmap> CBitmap::CreateCompatibleBitmap(CDC& dc, int width, int height) {
  const QImage* target = dc.GetImpl().Target();
  int depth = target ? gdi::DepthOfFormat(target->format()) : dc.GetDeviceCaps(BITSPIXEL);
  // A depth of 0, from the image's format or from the device, falls back to 32 bits.
  if (depth == 0) depth = 32;
  return CreateBitmap(width, height, 1, static_cast<UINT>(depth), nullptr);
}

BITMAP CBitmap::GetBitmap() const {
  BITMAP bm;
  bm.bmType = 0;
  bm.bmWidth = GetWidth();
  bm.bmHeight = GetHeight();
  bm.bmWidthBytes = static_cast<LONG>(m_data->widthBytes);
  bm.bmPlanes = 1;
  bm.bmBitsPixel = static_cast<WORD>(GetBitsPerPixel());
  bm.bmBits = nullptr;
  return bm;
}

int CBitmap::GetWidth() const { return m_data->image.width(); }
int CBitmap::GetHeight() const { return m_data->image.height(); }
int CBitmap::GetBitsPerPixel() const { return gdi::DepthOfFormat(m_data->image.format()); }
std::int64_t CBitmap::GetWidthBytes() const { return m_data->widthBytes; }

// The count may end inside a row, and the result includes padding. With 4 width bytes, 3 pixel
// bytes and a count of 6, the first row takes 4 bytes and stores 3, the second takes and stores 2,
// and 6 is returned. Bytes beyond the last row are ignored.
LONG CBitmap::SetBitmapBits(DWORD count, const void* bits) {
  if (!bits) return 0;
  QImage& image = m_data->image;
  const std::int64_t rowBytes = m_data->widthBytes;
  const std::int64_t pixelBytes = PixelBytes(image.width(), GetBitsPerPixel());
  const auto* source = static_cast<const BYTE*>(bits);
  std::int64_t remaining = count;
  std::int64_t copied = 0;
  for (int y = 0; y < image.height() && remaining > 0; ++y) {
    const std::int64_t take = std::min(remaining, rowBytes);
    std::memcpy(image.scanLine(y), source + copied, static_cast<std::size_t>(std::min(take, pixelBytes)));
    // Advances by the row's share with its padding, not by the bytes stored, so that the next row
    // starts at the right place.
    copied += take;
    remaining -= take;
  }
  return static_cast<LONG>(copied);
}

LONG CBitmap::GetBitmapBits(DWORD count, void* bits) const {
  if (!bits) return 0;
  const QImage& image = m_data->image;
  const std::int64_t rowBytes = m_data->widthBytes;
  const std::int64_t pixelBytes = PixelBytes(image.width(), GetBitsPerPixel());
  auto* out = static_cast<BYTE*>(bits);
  std::int64_t remaining = count;
  std::int64_t copied = 0;
  for (int y = 0; y < image.height() && remaining > 0; ++y) {
    const std::int64_t take = std::min(remaining, rowBytes);
    // When the count ends within the pixels, this equals `take` and the padding below has length
    // 0; it cannot become negative.
    const std::int64_t fromPixels = std::min(take, pixelBytes);
    std::memcpy(out + copied, image.constScanLine(y), static_cast<std::size_t>(fromPixels));
    // The padding of a row reads as zero.
    std::memset(out + copied + fromPixels, 0, static_cast<std::size_t>(take - fromPixels));
    copied += take;
    remaining -= take;
  }
  return static_cast<LONG>(copied);
}

std::unique_ptr<CBitmap> CBitmap::Clone() const {
  auto data = std::make_shared<Data>();
  // copy() duplicates the pixels, so drawing into one bitmap does not show in the other.
  data->image = m_data->image.copy();
  data->widthBytes = m_data->widthBytes;
  if (data->image.isNull()) return nullptr;
  return std::unique_ptr<CBitmap>(new CBitmap(std::move(data)));
}
