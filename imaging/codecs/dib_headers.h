#pragma once
// The device-independent bitmap records on disk: the 14-byte file header,
// the 40-byte info header, the 12-byte core header and the 4-byte colour
// entry (the info header and colour entry structs are shared with the
// drawing layer in platform/ui/gdi/dib_types.h).
//
// The structs hold the values; the bytes on disk are produced and parsed
// field by field, little-endian, with the Pack* and Unpack* helpers, so the
// structs' own layout and padding never matter.

#include <cstddef>
#include <cstdint>

#include "platform/ui/gdi/dib_types.h"
#include "platform/win/types.h"

// Compression codes of the info header (BI_RGB is in dib_types.h).
inline constexpr DWORD BI_RLE8 = 1;
inline constexpr DWORD BI_RLE4 = 2;
inline constexpr DWORD BI_BITFIELDS = 3;

// Bytes on disk.
inline constexpr std::size_t kBitmapFileHeaderSize = 14;
inline constexpr std::size_t kBitmapInfoHeaderSize = 40;
inline constexpr std::size_t kBitmapCoreHeaderSize = 12;
inline constexpr std::size_t kRgbQuadSize = 4;

// "BM" as the little-endian word of the first two bytes.
inline constexpr WORD kBitmapFileTypeBM = 0x4D42;
// "BA" (an array of bitmaps; the first one is read like a "BM" file).
inline constexpr WORD kBitmapFileTypeBA = 0x4142;

struct BITMAPFILEHEADER {
  WORD bfType = 0;
  DWORD bfSize = 0;
  WORD bfReserved1 = 0;
  WORD bfReserved2 = 0;
  DWORD bfOffBits = 0;
};

struct BITMAPCOREHEADER {
  DWORD bcSize = 0;
  WORD bcWidth = 0;
  WORD bcHeight = 0;
  WORD bcPlanes = 0;
  WORD bcBitCount = 0;
};

namespace dib_detail {

inline void Put16(BYTE* p, WORD v) {
  p[0] = static_cast<BYTE>(v);
  p[1] = static_cast<BYTE>(v >> 8);
}
inline void Put32(BYTE* p, DWORD v) {
  p[0] = static_cast<BYTE>(v);
  p[1] = static_cast<BYTE>(v >> 8);
  p[2] = static_cast<BYTE>(v >> 16);
  p[3] = static_cast<BYTE>(v >> 24);
}
inline WORD Get16(const BYTE* p) { return static_cast<WORD>(p[0] | (p[1] << 8)); }
inline DWORD Get32(const BYTE* p) {
  return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) |
         (static_cast<DWORD>(p[2]) << 16) | (static_cast<DWORD>(p[3]) << 24);
}

}  // namespace dib_detail

// File header <-> 14 bytes.
inline void PackBitmapFileHeader(const BITMAPFILEHEADER& h, BYTE* out) {
  using namespace dib_detail;
  Put16(out + 0, h.bfType);
  Put32(out + 2, h.bfSize);
  Put16(out + 6, h.bfReserved1);
  Put16(out + 8, h.bfReserved2);
  Put32(out + 10, h.bfOffBits);
}
inline BITMAPFILEHEADER UnpackBitmapFileHeader(const BYTE* in) {
  using namespace dib_detail;
  BITMAPFILEHEADER h;
  h.bfType = Get16(in + 0);
  h.bfSize = Get32(in + 2);
  h.bfReserved1 = Get16(in + 6);
  h.bfReserved2 = Get16(in + 8);
  h.bfOffBits = Get32(in + 10);
  return h;
}

// Info header <-> 40 bytes (the first 40 bytes of a longer header too).
inline void PackBitmapInfoHeader(const BITMAPINFOHEADER& h, BYTE* out) {
  using namespace dib_detail;
  Put32(out + 0, h.biSize);
  Put32(out + 4, static_cast<DWORD>(h.biWidth));
  Put32(out + 8, static_cast<DWORD>(h.biHeight));
  Put16(out + 12, h.biPlanes);
  Put16(out + 14, h.biBitCount);
  Put32(out + 16, h.biCompression);
  Put32(out + 20, h.biSizeImage);
  Put32(out + 24, static_cast<DWORD>(h.biXPelsPerMeter));
  Put32(out + 28, static_cast<DWORD>(h.biYPelsPerMeter));
  Put32(out + 32, h.biClrUsed);
  Put32(out + 36, h.biClrImportant);
}
inline BITMAPINFOHEADER UnpackBitmapInfoHeader(const BYTE* in) {
  using namespace dib_detail;
  BITMAPINFOHEADER h;
  h.biSize = Get32(in + 0);
  h.biWidth = static_cast<LONG>(Get32(in + 4));
  h.biHeight = static_cast<LONG>(Get32(in + 8));
  h.biPlanes = Get16(in + 12);
  h.biBitCount = Get16(in + 14);
  h.biCompression = Get32(in + 16);
  h.biSizeImage = Get32(in + 20);
  h.biXPelsPerMeter = static_cast<LONG>(Get32(in + 24));
  h.biYPelsPerMeter = static_cast<LONG>(Get32(in + 28));
  h.biClrUsed = Get32(in + 32);
  h.biClrImportant = Get32(in + 36);
  return h;
}

// Core header <-> 12 bytes.
inline void PackBitmapCoreHeader(const BITMAPCOREHEADER& h, BYTE* out) {
  using namespace dib_detail;
  Put32(out + 0, h.bcSize);
  Put16(out + 4, h.bcWidth);
  Put16(out + 6, h.bcHeight);
  Put16(out + 8, h.bcPlanes);
  Put16(out + 10, h.bcBitCount);
}
inline BITMAPCOREHEADER UnpackBitmapCoreHeader(const BYTE* in) {
  using namespace dib_detail;
  BITMAPCOREHEADER h;
  h.bcSize = Get32(in + 0);
  h.bcWidth = Get16(in + 4);
  h.bcHeight = Get16(in + 6);
  h.bcPlanes = Get16(in + 8);
  h.bcBitCount = Get16(in + 10);
  return h;
}

// Colour entry <-> 4 bytes.
inline void PackRgbQuad(const RGBQUAD& q, BYTE* out) {
  out[0] = q.rgbBlue;
  out[1] = q.rgbGreen;
  out[2] = q.rgbRed;
  out[3] = q.rgbReserved;
}
inline RGBQUAD UnpackRgbQuad(const BYTE* in) {
  RGBQUAD q;
  q.rgbBlue = in[0];
  q.rgbGreen = in[1];
  q.rgbRed = in[2];
  q.rgbReserved = in[3];
  return q;
}
