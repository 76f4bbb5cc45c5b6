#pragma once
// CBaseImage: the abstract image passed between all parts of the program.
//
// Every image reports the same geometry fields: a format code (what kind of
// image it is), width and height in pixels, bits per pixel, row bytes (bytes
// of pixel data in one row), pitch (distance in bytes from one row to the
// next; rows run top-down) and image size (the bytes the class considers its
// pixel data). Code reaches the pixels by LockBits (address of the first byte
// of the top row), walks rows by the pitch, and calls UnlockBits once after
// every successful LockBits. Byte quantities are 64-bit.

#include <cstdint>

#include "platform/win/types.h"

// Format codes: the first field of every image.
enum ImageFormat : int {
  kImageFormatMemory = 0,           // memory image, RGB or palette
  kImageFormatRgbSurface = 1,       // RGB display surface
  kImageFormatYuvMemory = 2,        // planar YUV image in memory
  kImageFormatYuvPlainSurface = 3,  // YUY2 display surface that is not an overlay
  kImageFormatYuy2Overlay = 4,      // YUY2 overlay surface
  kImageFormatYv12Overlay = 5,      // YV12 overlay surface
};

// Pixel layout codes: how a frame's bytes are laid out. The planar YUV image
// keeps one as its sub-type; the YUV/RGB converters take one as a parameter.
enum PixelLayout : int {
  kLayoutRgb32 = 0,    // 4 bytes a pixel
  kLayoutRgb24 = 1,    // 3 bytes a pixel, rows rounded up to 4 bytes
  kLayoutGrey420 = 2,  // planar luminance, 4:2:0 chroma held at 128 (8 bits a pixel)
  kLayoutYuv420 = 3,   // planar 4:2:0 (12 bits a pixel)
  kLayoutYuy2 = 4,     // packed YUY2 (2 bytes a pixel)
  kLayoutYuv422 = 5,   // planar 4:2:2 (16 bits a pixel)
  kLayoutYuv444 = 6,   // planar 4:4:4 (24 bits a pixel)
};

// Bytes of one row (of the luminance plane for planar layouts): layout 0
// width * 4; 1 (width * 3 + 3) rounded down to 4; 3, 5, 6 width; 4 width * 2;
// any other layout (2 included) 0.
std::int64_t GetPlaneRowBytes(int layout, std::int64_t width);

// n rounded up to a multiple of 4 / 16.
constexpr std::int64_t RoundUp4(std::int64_t n) { return (n + 3) & ~std::int64_t{3}; }
constexpr std::int64_t RoundUp16(std::int64_t n) { return (n + 15) & ~std::int64_t{15}; }

class CBaseImage {
 public:
  CBaseImage(const CBaseImage&) = delete;
  CBaseImage& operator=(const CBaseImage&) = delete;
  virtual ~CBaseImage() = default;

  // Hands out the address of the first byte of the top row (for planar YUV
  // the start of the plane block). A lock can succeed and hand out null (an
  // image whose pixel block could not be allocated): users treat that as
  // nothing to draw.
  virtual HRESULT LockBits(BYTE** bits) = 0;
  virtual HRESULT UnlockBits() = 0;
  // Fills the pixel data with zero bytes (per class).
  virtual void Clear() = 0;

  int GetFormat() const { return m_format; }
  int GetWidth() const { return m_width; }
  int GetHeight() const { return m_height; }
  int GetBitsPerPixel() const { return m_bitsPerPixel; }
  int GetBytesPerPixel() const { return m_bitsPerPixel / 8; }
  std::int64_t GetRowBytes() const { return m_rowBytes; }
  std::int64_t GetPitch() const { return m_pitch; }
  std::int64_t GetImageSize() const { return m_imageSize; }
  bool IsView() const { return m_isView; }
  // True for the YUV formats 2 to 5.
  bool IsYuvFormat() const {
    return m_format >= kImageFormatYuvMemory && m_format <= kImageFormatYv12Overlay;
  }

 protected:
  CBaseImage() = default;

  int m_format = kImageFormatMemory;
  int m_width = 0;
  int m_height = 0;
  int m_bitsPerPixel = 0;
  std::int64_t m_rowBytes = 0;
  std::int64_t m_pitch = 0;
  std::int64_t m_imageSize = 0;
  bool m_isView = false;
};

// Locks an image for a scope: Bits() is the locked address, null when the
// lock failed or handed out nothing. UnlockBits runs at the end of the scope
// only when LockBits succeeded.
class CImageLock {
 public:
  explicit CImageLock(CBaseImage& image) : m_image(image) {
    m_locked = SUCCEEDED(m_image.LockBits(&m_bits));
    if (!m_locked) m_bits = nullptr;
  }
  ~CImageLock() {
    if (m_locked) m_image.UnlockBits();
  }
  CImageLock(const CImageLock&) = delete;
  CImageLock& operator=(const CImageLock&) = delete;

  BYTE* Bits() const { return m_bits; }
  explicit operator bool() const { return m_bits != nullptr; }

 private:
  CBaseImage& m_image;
  BYTE* m_bits = nullptr;
  bool m_locked = false;
};
