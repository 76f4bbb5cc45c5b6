#pragma once
// CImageBuffer: the in-memory RGB or palette image (format 0), also reached
// through the reference-counted interface IImageBits.
//
// Geometry: row bytes = width * (bits per pixel / 8) rounded up to 4; pitch =
// row bytes, or row bytes rounded up to 16 with the pitch-16 flag; image size
// = height * pitch. Depths below 8 bits give zero row bytes (not supported).
//
// The pixel block is one 16-byte aligned block of image-size bytes; when it
// cannot be allocated the image holds no block and LockBits hands out null.
// At 8 bits per pixel or less the image has a 1,024-byte palette: 256
// entries of 4 bytes, each stored blue, green, red, then a fourth byte
// (0 for colour tables without one). Every codec and conversion that fills,
// writes or reads a palette uses this order. A 24- or 32-bit pixel holds
// blue, green, red (and a fourth byte) at bytes 0, 1, 2 (3).

#include <atomic>
#include <cstdint>
#include <memory>

#include "imaging/model/base_image.h"
#include "imaging/model/image_bits.h"

// Bytes of the palette block and entries in it.
constexpr std::size_t kPaletteBytes = 1024;
constexpr int kPaletteEntries = 256;

// A colour given as three channels.
struct RgbChannels {
  std::int32_t red = 0;
  std::int32_t green = 0;
  std::int32_t blue = 0;
};

class CImageBuffer : public CBaseImage, public IImageBits {
 public:
  // Geometry by the rules above; allocates the pixel block (not cleared)
  // and, at 8 bits or less, the palette (not cleared). Owns the block.
  // Negative sizes are taken as 0.
  CImageBuffer(int width, int height, int bitsPerPixel, bool pitch16 = false);
  ~CImageBuffer() override;

  // Row bytes of a memory image: width * (bits / 8) rounded up to 4.
  static std::int64_t RowBytesFor(int width, int bitsPerPixel);

  // E_FAIL for a null out pointer; else the block pointer (null when there
  // is no block) and S_OK.
  HRESULT LockBits(BYTE** bits) override;
  HRESULT UnlockBits() override;
  // Zeroes image-size bytes (nothing when there is no block).
  void Clear() override;

  // IUnknown.
  HRESULT QueryInterface(REFIID riid, void** object) override;
  ULONG AddRef() override;
  // The new count; at 0 the image is deleted (through its virtual
  // destructor) and 0 returned.
  ULONG Release() override;

  // IImageBits getters.
  HRESULT GetSize(LONG* width, LONG* height) override;
  HRESULT GetBitCount(LONG* bitsPerPixel) override;
  HRESULT GetRowBytes(std::int64_t* rowBytes) override;
  HRESULT GetPitch(std::int64_t* pitch) override;
  using CBaseImage::GetPitch;
  using CBaseImage::GetRowBytes;

  // This image's IImageBits face.
  IImageBits* GetImageBits() { return this; }

  // The block pointer, without locking.
  BYTE* GetBits() const { return m_bits; }
  // Copies image-size bytes from `source` into the block (nothing when
  // either pointer is null).
  void CopyBitsFrom(const void* source);
  bool OwnsBits() const { return m_ownsBits; }
  // The 1,024-byte palette, or null.
  BYTE* GetPalette() const { return m_palette; }

 protected:
  // For images whose pixels live elsewhere (display surfaces): no block,
  // owns flag set, no palette; the subclass sets the geometry.
  struct NoPixels {};
  explicit CImageBuffer(NoPixels);

 private:
  friend std::unique_ptr<CImageBuffer> CImageBufferOnBits(int, int, int, BYTE*);
  friend std::unique_ptr<CImageBuffer> CImageBufferFilled(int, int, int, const RgbChannels*);
  friend std::unique_ptr<CImageBuffer> CImageBufferCopy(CBaseImage&);

  // Sets format 0 and the geometry of an image without pitch-16 rounding.
  void SetPackedGeometry(int width, int height, int bitsPerPixel);

  BYTE* m_bits = nullptr;
  bool m_ownsBits = true;
  BYTE* m_palette = nullptr;
  std::atomic<LONG> m_refCount{0};
};

// A memory image over caller memory: pitch = row bytes, image size = height
// * pitch, no palette; the image does not own the memory, which the caller
// keeps alive for the image's life and frees.
std::unique_ptr<CImageBuffer> CImageBufferOnBits(int width, int height, int bitsPerPixel,
                                                 BYTE* bits);

// A memory image (pitch = row bytes) filled with a colour: when `color` is
// given and any channel is non-zero every row's row bytes hold the pixel
// value PackColorForDepth(color, bitsPerPixel); otherwise the block is
// zeroed. At 8 bits or less the palette is allocated zero-filled.
std::unique_ptr<CImageBuffer> CImageBufferFilled(int width, int height, int bitsPerPixel,
                                                 const RgbChannels* color);

// A memory copy of any image whose locked bytes are image-size long (memory
// images and RGB surfaces): same width, height, bits per pixel, row bytes,
// pitch and image size, no palette. A view is copied row by row into a
// packed image (pitch = row bytes), since its rows lie inside a larger
// parent. When the source's lock gives nothing the copy is zero-filled.
std::unique_ptr<CImageBuffer> CImageBufferCopy(CBaseImage& source);
