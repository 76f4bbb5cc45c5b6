#pragma once
// CPcxCodec: PCX files read and written through the CImageCodec interface.
//
// Reading takes run-length encoded files of 8 bits (one plane, with the
// 256-colour table at the end of the file, a grey ramp, or the system
// palette for version 3) and of 24 bits (three planes of red, green and
// blue). Writing produces a version 5, three-plane file from a 24- or
// 32-bit image.

#include <array>
#include <cstdint>

#include "imaging/model/image_codec.h"
#include "platform/win/types.h"

// The 128-byte PCX header (little-endian fields).
struct PcxHeader {
  BYTE manufacturer = 0;
  BYTE version = 0;
  BYTE encoding = 0;
  BYTE bitsPerPixel = 0;
  WORD xMin = 0;
  WORD yMin = 0;
  WORD xMax = 0;
  WORD yMax = 0;
  WORD hDpi = 0;
  WORD vDpi = 0;
  std::array<BYTE, 48> colormap{};  // 16 entries of red, green, blue
  BYTE reserved = 0;
  BYTE planes = 0;
  WORD bytesPerLine = 0;
  WORD paletteInfo = 0;
  WORD hScreenSize = 0;
  WORD vScreenSize = 0;
  std::array<BYTE, 54> filler{};
};

inline constexpr std::size_t kPcxHeaderSize = 128;

class CPcxCodec : public CImageCodec {
 public:
  CPcxCodec();
  ~CPcxCodec() override;

  // Read mode: reads the header from the start of the stream. Fails unless
  // the manufacturer byte is 10, xMax > xMin and yMax > yMin (so a picture is
  // at least 2 pixels a side), planes x bits per pixel is at least 8, a line
  // holds the width (bytesPerLine) and the file has data enough for the
  // picture's lines.
  bool Open(const char* path, int mode, CStream* stream) override;
  // Target: exactly width x height at 24 or 32 bits; a 32-bit target's
  // fourth byte is 0. Fails on layouts other than one or three
  // planes of 8 bits, a bad palette or exhausted data. Never throws.
  bool Decode(CBaseImage& target) override;
  // 24 or 32 bits only (sides up to 65535). 1 when every write succeeded.
  std::int64_t Encode(CBaseImage& image, int option) override;

  const PcxHeader& GetHeader() const { return m_header; }

 private:
  void DecodeLines(CBaseImage& target);

  PcxHeader m_header;
  std::int64_t m_streamSize = 0;
  // 256 entries of red, green, blue, 0.
  std::array<BYTE, 1024> m_palette{};
};

// Header <-> 128 bytes.
void PackPcxHeader(const PcxHeader& header, BYTE* out);
PcxHeader UnpackPcxHeader(const BYTE* in);

// Run-length encodes one line of plane bytes as the PCX writer does: runs of
// 2 to 63 equal bytes become (0xC0 + n, value), a single byte below 0xC0
// stays, a single byte of 0xC0 or more becomes (0xC1, value). Appends to
// `out`; returns the bytes appended.
std::size_t EncodePcxLine(const BYTE* line, std::size_t count, BYTE* out);
