#pragma once
// CBmpCodec: Windows bitmaps (also the skin's ".ui" pictures), read and
// written through the CImageCodec interface, and the two direct writers
// WriteBmpFile and SaveBmpFile24.
//
// Reading takes "BM" and "BA" files (of an array, the first bitmap; a "BA"
// file without the nested "BM" header is read like a "BM" file) with a
// 12-byte core header or an info header of 40 bytes or more (the longer
// V4/V5 headers included), 1 to 32 bits per pixel, RLE4 and RLE8, rows
// bottom-up or (negative height) top-down. The palette follows the header; the pixel rows start at the file
// header's data offset. Pixels come out in the image model's order: blue,
// green, red (and a fourth byte).

#include <cstdint>

#include "imaging/codecs/dib_headers.h"
#include "imaging/model/image_codec.h"

class CBmpCodec : public CImageCodec {
 public:
  CBmpCodec();
  ~CBmpCodec() override;

  // Read mode: reads the file header and the bitmap header. Fails on a bad
  // magic, a header size other than 12 or at least 40, a width below 1, a
  // height of 0, a colour table of more than 256 entries, uncompressed rows
  // that the file cannot hold, or a stream that cannot be read.
  bool Open(const char* path, int mode, CStream* stream) override;
  // Target: exactly width x height; 24 or 32 bits for files of 16 bits or
  // more, 8, 24 or 32 for files of 8 bits or less. 16-bit files and 32-bit
  // files with bit-field compression are decoded by their masks (a 32-bit
  // target's fourth byte is the alpha mask's channel, or 0 without one);
  // masks that are not contiguous, overlap or pass the pixel's bits make
  // Decode fail. Other 32-bit files give their four bytes as stored. Rows
  // after a run-length end-of-bitmap code are not written. A 1-bit file gives black
  // and white whatever its palette holds; depths the codec does not know
  // (2 bits, for example) decode nothing and report success. Truncated or
  // damaged pixel data makes it fail. Never throws.
  bool Decode(CBaseImage& target) override;
  // Writes a 40-byte info header (with the image's 256 palette entries at 8
  // bits or less) and the rows bottom-up. 1 when every write succeeded.
  std::int64_t Encode(CBaseImage& image, int option) override;

  // The bitmap header as read; biSize is the header size in the file. A
  // core header's fields are widened (compression and the rest zero).
  const BITMAPINFOHEADER& GetHeader() const { return m_header; }
  // Set for a 12-byte core header (3-byte palette entries).
  bool IsCoreHeader() const { return m_coreHeader; }

 private:
  // Throwing halves of Decode; see bmp_codec.cpp.
  void DecodeRows(CBaseImage& target);

  BITMAPINFOHEADER m_header;
  BITMAPFILEHEADER m_fileHeader;
  bool m_coreHeader = false;
  // Stream position of the file header (offsets in the file are relative
  // to it), of the bitmap header, and the stream's size at Open (-1 when
  // unknown).
  std::int64_t m_fileStart = 0;
  std::int64_t m_headerStart = 0;
  std::int64_t m_streamSize = -1;
};

// Writes `image` as a BMP file at `path`: a 12-byte core header for 8-bit
// (256 three-byte palette entries) and 24-bit images, which the core header
// can describe; a 40-byte info header for 16-bit images (5-6-5 masks, rows
// top-down) and 32-bit images. False when the image has another depth, a
// side above 65535 where the core header is used, or a write fails.
bool WriteBmpFile(CBaseImage& image, const char* path);

// 32-bit images are written as 24-bit BMPs (each pixel's first three bytes,
// rows padded with zero bytes); other depths go through CBmpCodec::Encode on
// a file stream. False when the file cannot be made or a write fails.
bool SaveBmpFile24(CBaseImage& image, const char* path);
