#pragma once
// Receiving a scanned page in memory blocks and turning it into 32-bit
// pixels (B, G, R, X), as the image source import saves it.
//
// The page buffer checks every size in 64 bits: a page of more than
// kScanPageMaxSide pixels a side, or of more than kScanPageMaxBytes bytes
// of 32-bit pixels, is refused; a length of -1 (not known in advance) makes
// the buffer grow as rows come, within the same limits; a block is never
// offered more room than the page has left.

#include <cstdint>
#include <vector>

#include "platform/win/types.h"

constexpr std::int64_t kScanPageMaxSide = 65535;
constexpr std::int64_t kScanPageMaxBytes = 1000000000;

// A palette colour as the source describes it: R, G, B, X.
struct ScanPaletteColour {
  BYTE r = 0;
  BYTE g = 0;
  BYTE b = 0;
  BYTE x = 0;
};

// The bytes of an input row of `width` pixels, padded to 4 bytes.
std::int64_t ScanInputRowBytes(std::int64_t width, int bitsPerPixel);

// Converts `height` rows in place, from the last pixel backwards: the input
// rows (padded to 4 bytes) lie at the start of `pixels`, which holds width
// × height × 4 bytes. 24 bits: R, G, B becomes B, G, R, 0; 8 bits: the
// palette colour (R, G, B, X) becomes B, G, R, X; 1 bit (most significant
// first): palette colour 1 for a set bit, colour 0 otherwise; 32 bits stay.
// A null palette stands for grey levels (a set bit white).
void ConvertScanRowsTo32(BYTE* pixels, int width, int height, int bitsPerPixel, const ScanPaletteColour* palette);

class CScanPageBuffer {
 public:
  // Accepts a page of 1, 8, 24 or 32 bits a pixel within the limits;
  // length -1 when it is not known. False (nothing held) otherwise.
  bool Begin(std::int64_t width, std::int64_t length, int bitsPerPixel);

  // Memory for the next block: at most `preferred` bytes and never more
  // than the page has room for (growing it when its length is not known).
  // Null when there is no room left.
  BYTE* NextBlock(std::uint32_t preferred, std::uint32_t* size);
  // Counts the bytes a block wrote; false when that is more than offered.
  bool Commit(std::uint32_t bytesWritten);

  // Converts what arrived to 32-bit pixels (width × height × 4 bytes, in
  // Pixels()); the height is the page's length, or the whole rows received
  // when it was not known. False when no row arrived.
  bool Finish(const ScanPaletteColour* palette);

  int Width() const { return static_cast<int>(m_width); }
  int Height() const { return static_cast<int>(m_height); }
  std::vector<BYTE>& Pixels() { return m_pixels; }

 private:
  std::int64_t m_width = 0;
  std::int64_t m_length = 0;
  std::int64_t m_height = 0;
  int m_bitsPerPixel = 0;
  std::int64_t m_rowBytes = 0;
  std::int64_t m_maxInput = 0;  // input bytes the page may hold at most
  std::int64_t m_received = 0;
  std::uint32_t m_offered = 0;
  std::vector<BYTE> m_pixels;
};
