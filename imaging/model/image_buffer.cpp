/*
 * Builds pixel blocks in memory and hands out their address, with the interface's reference count
 * kept beside ordinary ownership. The public constructor allocates at once, while the three
 * factory functions start from an empty image, set its geometry and then attach or allocate a
 * block. Geometry has to come first, because the image size decides how much is allocated, cleared
 * and copied. The ownership flag decides whether the destructor frees the block; the palette is
 * freed regardless of it.
 */
#include "imaging/model/image_buffer.h"

#include <algorithm>
#include <cstring>

#include "imaging/core/memory_blocks.h"

namespace {

BYTE* AllocBlock(std::int64_t bytes) {
  if (bytes <= 0) return nullptr;
  return static_cast<BYTE*>(AlignedAlloc(static_cast<std::size_t>(bytes), true));
}

}  // namespace

std::int64_t CImageBuffer::RowBytesFor(int width, int bitsPerPixel) {
  if (width <= 0 || bitsPerPixel <= 0) return 0;
  // Widened before the multiply so that wide rows cannot overflow an int. A width of 5 at 24 bits
  // gives 15 bytes, rounded up to 16.
  return RoundUp4(static_cast<std::int64_t>(width) * (bitsPerPixel / 8));
}

CImageBuffer::CImageBuffer(int width, int height, int bitsPerPixel, bool pitch16) {
  m_format = kImageFormatMemory;
  m_width = std::max(width, 0);
  m_height = std::max(height, 0);
  m_bitsPerPixel = bitsPerPixel;
  m_rowBytes = RowBytesFor(m_width, bitsPerPixel);
  // Nine pixels at 24 bits have 28 row bytes, which become a pitch of 32 with the flag.
  m_pitch = pitch16 ? RoundUp16(m_rowBytes) : m_rowBytes;
  m_imageSize = static_cast<std::int64_t>(m_height) * m_pitch;
  m_bits = AllocBlock(m_imageSize);
  m_ownsBits = true;
  if (bitsPerPixel <= 8) {
    m_palette = static_cast<BYTE*>(AlignedAlloc(kPaletteBytes, true));
  }
}

CImageBuffer::CImageBuffer(NoPixels) { m_ownsBits = true; }

CImageBuffer::~CImageBuffer() {
  if (m_ownsBits) AlignedFree(m_bits);
  AlignedFree(m_palette);
}

void CImageBuffer::SetPackedGeometry(int width, int height, int bitsPerPixel) {
  m_format = kImageFormatMemory;
  m_width = std::max(width, 0);
  m_height = std::max(height, 0);
  m_bitsPerPixel = bitsPerPixel;
  m_rowBytes = RowBytesFor(m_width, bitsPerPixel);
  m_pitch = m_rowBytes;
  m_imageSize = static_cast<std::int64_t>(m_height) * m_pitch;
}

HRESULT CImageBuffer::LockBits(BYTE** bits) {
  if (!bits) return E_FAIL;
  *bits = m_bits;
  return S_OK;
}

HRESULT CImageBuffer::UnlockBits() { return S_OK; }

void CImageBuffer::Clear() {
  if (m_bits && m_imageSize > 0) ZeroBytes(m_bits, static_cast<std::size_t>(m_imageSize));
}

// The source must hold image-size bytes laid out with this image's pitch, since row padding is
// copied along with the pixels in one run.
void CImageBuffer::CopyBitsFrom(const void* source) {
  if (!source || !m_bits || m_imageSize <= 0) return;
  FastMemCopy(m_bits, source, static_cast<std::size_t>(m_imageSize));
}

HRESULT CImageBuffer::QueryInterface(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  // Both identifiers yield the same pointer, so comparing IUnknown pointers tells whether two
  // interfaces belong to one object.
  if (riid == IID_IUnknown || riid == IID_IImageBits) {
    *object = static_cast<IImageBits*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG CImageBuffer::AddRef() { return static_cast<ULONG>(++m_refCount); }

ULONG CImageBuffer::Release() {
  // The result of the decrement is kept in a local, because another thread may change the member
  // before it could be read again.
  const LONG count = --m_refCount;
  if (count == 0) {
    delete this;
    return 0;
  }
  return static_cast<ULONG>(count);
}

HRESULT CImageBuffer::GetSize(LONG* width, LONG* height) {
  if (width) *width = m_width;
  if (height) *height = m_height;
  return S_OK;
}

HRESULT CImageBuffer::GetBitCount(LONG* bitsPerPixel) {
  if (bitsPerPixel) *bitsPerPixel = m_bitsPerPixel;
  return S_OK;
}

HRESULT CImageBuffer::GetRowBytes(std::int64_t* rowBytes) {
  if (rowBytes) *rowBytes = m_rowBytes;
  return S_OK;
}

HRESULT CImageBuffer::GetPitch(std::int64_t* pitch) {
  if (pitch) *pitch = m_pitch;
  return S_OK;
}

std::unique_ptr<CImageBuffer> CImageBufferOnBits(int width, int height, int bitsPerPixel,
                                                 BYTE* bits) {
  std::unique_ptr<CImageBuffer> image(new CImageBuffer(CImageBuffer::NoPixels{}));
  image->SetPackedGeometry(width, height, bitsPerPixel);
  image->m_bits = bits;
  // The constructor turned this on; left so, the destructor would free the caller's memory.
  image->m_ownsBits = false;
  return image;
}

std::unique_ptr<CImageBuffer> CImageBufferFilled(int width, int height, int bitsPerPixel,
                                                 const RgbChannels* color) {
  std::unique_ptr<CImageBuffer> image(new CImageBuffer(CImageBuffer::NoPixels{}));
  image->SetPackedGeometry(width, height, bitsPerPixel);
  image->m_bits = AllocBlock(image->m_imageSize);
  if (bitsPerPixel <= 8) {
    image->m_palette = static_cast<BYTE*>(AlignedAllocZero(kPaletteBytes, true));
  }
  if (!image->m_bits) return image;
  // Black and a null colour end alike: the block is zeroed and no pixel value is packed.
  const bool colored = color && (color->red != 0 || color->green != 0 || color->blue != 0);
  if (colored) {
    const std::uint64_t pixel =
        PackColorForDepth(color->red, color->green, color->blue, bitsPerPixel);
    for (int y = 0; y < image->m_height; ++y) {
      FillPixels(image->m_bits + y * image->m_pitch, pixel,
                 static_cast<std::size_t>(image->m_rowBytes), bitsPerPixel / 8);
    }
  } else {
    ZeroBytes(image->m_bits, static_cast<std::size_t>(image->m_imageSize));
  }
  return image;
}

std::unique_ptr<CImageBuffer> CImageBufferCopy(CBaseImage& source) {
  std::unique_ptr<CImageBuffer> image(new CImageBuffer(CImageBuffer::NoPixels{}));
  image->m_format = kImageFormatMemory;
  image->m_width = source.GetWidth();
  image->m_height = source.GetHeight();
  image->m_bitsPerPixel = source.GetBitsPerPixel();
  image->m_rowBytes = source.GetRowBytes();
  // A view's pitch steps across its parent's rows, so copying it as one run would bring in
  // neighbouring pixels. At 32 bits, a 10-pixel-wide view in a packed 100-pixel-wide parent goes
  // from a pitch of 400 to 40.
  const bool rowByRow = source.IsView();
  image->m_pitch = rowByRow ? source.GetRowBytes() : source.GetPitch();
  image->m_imageSize = rowByRow ? image->m_rowBytes * std::max(source.GetHeight(), 0)
                                : source.GetImageSize();
  image->m_bits = AllocBlock(image->m_imageSize);
  if (!image->m_bits) return image;

  CImageLock lock(source);
  // The new block is not cleared when allocated, so without this the copy would show leftover
  // memory.
  if (!lock) {
    ZeroBytes(image->m_bits, static_cast<std::size_t>(image->m_imageSize));
    return image;
  }
  if (rowByRow) {
    for (int y = 0; y < image->m_height; ++y) {
      FastMemCopy(image->m_bits + y * image->m_pitch, lock.Bits() + y * source.GetPitch(),
                  static_cast<std::size_t>(image->m_rowBytes));
    }
  } else {
    FastMemCopy(image->m_bits, lock.Bits(), static_cast<std::size_t>(image->m_imageSize));
  }
  return image;
}
