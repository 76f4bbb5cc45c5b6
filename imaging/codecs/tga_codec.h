#pragma once
// CTgaCodec: Targa files read and written through the CImageCodec interface.
//
// Reading takes the uncompressed image types 1 (colour-mapped), 2 (true
// colour) and 3 (grey) and their run-length forms 9, 10 and 11, at 8, 15,
// 16, 24 and 32 bits per pixel, rows bottom-up or top-down (descriptor bit
// 5) and left to right or mirrored (descriptor bit 4). Writing produces an
// uncompressed true-colour file of 24 or 32 bits, rows bottom-up.

#include <array>
#include <cstdint>

#include "imaging/model/image_codec.h"
#include "platform/win/types.h"

// The 18-byte Targa header (little-endian fields).
struct TgaHeader {
  BYTE idLength = 0;
  BYTE colorMapType = 0;
  BYTE imageType = 0;
  WORD colorMapFirst = 0;
  WORD colorMapLength = 0;
  BYTE colorMapEntrySize = 0;
  WORD xOrigin = 0;
  WORD yOrigin = 0;
  WORD width = 0;
  WORD height = 0;
  BYTE pixelDepth = 0;
  BYTE descriptor = 0;
};

inline constexpr std::size_t kTgaHeaderSize = 18;

class CTgaCodec : public CImageCodec {
 public:
  CTgaCodec();
  ~CTgaCodec() override;

  // Read mode: reads the header from the start of the stream. Fails on an
  // unknown image type, a depth other than 8, 15, 16, 24 or 32, a zero side,
  // uncompressed data longer than the file, or run-length data too short to
  // hold the picture. bitsPerPixel is the depth (15 reported as 16).
  bool Open(const char* path, int mode, CStream* stream) override;
  // Target: exactly width x height at 24 or 32 bits. A 32-bit target's
  // fourth byte is the file's alpha (32-bit pixels, and 16-bit grey files,
  // which hold grey and alpha) or 0 for pixels without alpha. Fails on a
  // bad colour map, short data or a run-length packet that passes the end of
  // its row. Never throws.
  bool Decode(CBaseImage& target) override;
  // 24 or 32 bits only (sides up to 65535): header, then the rows from the
  // last to the first. 1 when every write succeeded.
  std::int64_t Encode(CBaseImage& image, int option) override;

  const TgaHeader& GetHeader() const { return m_header; }

 private:
  void DecodePixels(CBaseImage& target);

  TgaHeader m_header;
  std::int64_t m_streamSize = 0;
  // Colour map of 8-bit files: 256 entries of blue, green, red, 0.
  std::array<BYTE, 1024> m_palette{};
};

// Header <-> 18 bytes.
void PackTgaHeader(const TgaHeader& header, BYTE* out);
TgaHeader UnpackTgaHeader(const BYTE* in);
