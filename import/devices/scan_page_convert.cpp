/*
 * Collects a scanned page in memory blocks and widens it in place to 32-bit pixels. Begin sets the
 * page's limits, NextBlock and Commit then alternate for each block, and Finish settles the
 * height, blanks what did not arrive and converts. One vector serves as both input and output, so
 * Finish is to run once after each Begin; a second run would take converted pixels for input rows.
 */
#include "import/devices/scan_page_convert.h"

#include <algorithm>
#include <cstring>

std::int64_t ScanInputRowBytes(std::int64_t width, int bitsPerPixel) {
  // Rounds the bits up to whole 32-bit words: 10 pixels of 1 bit give (10 + 31) / 32 = 1 word, 4
  // bytes; 3 pixels of 24 bits give 103 / 32 = 3 words, 12 bytes.
  return ((width * bitsPerPixel + 31) / 32) * 4;
}

void ConvertScanRowsTo32(BYTE* pixels, int width, int height, int bitsPerPixel, const ScanPaletteColour* palette) {
  if (!pixels || width <= 0 || height <= 0) return;
  // Rows of 32 bits leave here unchanged, since their input rows already have the output's width ×
  // 4 bytes.
  if (bitsPerPixel != 1 && bitsPerPixel != 8 && bitsPerPixel != 24) return;
  ScanPaletteColour ramp[256];
  if (!palette) {
    // Without a palette: grey levels, and white for a set bit.
    for (int i = 0; i < 256; ++i) {
      const BYTE level = bitsPerPixel == 1 ? static_cast<BYTE>(i ? 255 : 0) : static_cast<BYTE>(i);
      ramp[i] = {level, level, level, 0};
    }
    palette = ramp;
  }
  const std::size_t inRow = static_cast<std::size_t>(ScanInputRowBytes(width, bitsPerPixel));
  const std::size_t outRow = static_cast<std::size_t>(width) * 4;
  // Backwards: an input byte never lies after the output it becomes, so
  // nothing is overwritten before it is read.
  for (int y = height - 1; y >= 0; --y) {
    const BYTE* in = pixels + static_cast<std::size_t>(y) * inRow;
    BYTE* out = pixels + static_cast<std::size_t>(y) * outRow;
    for (int x = width - 1; x >= 0; --x) {
      // The whole input pixel is read before any byte is written, because the two can overlap:
      // pixel 0 of row 0 starts at the same address in both.
      BYTE b, g, r, extra;
      if (bitsPerPixel == 24) {
        r = in[x * 3];
        g = in[x * 3 + 1];
        b = in[x * 3 + 2];
        extra = 0;
      } else {
        // The index is not checked, so a given palette needs 256 entries at 8 bits and 2 at 1 bit.
        // Pixel 10 of a 1-bit row is bit 5 of byte 1.
        const int index = bitsPerPixel == 8 ? in[x] : ((in[x / 8] >> (7 - x % 8)) & 1);
        const ScanPaletteColour& colour = palette[index];
        r = colour.r;
        g = colour.g;
        b = colour.b;
        extra = colour.x;
      }
      out[x * 4] = b;
      out[x * 4 + 1] = g;
      out[x * 4 + 2] = r;
      out[x * 4 + 3] = extra;
    }
  }
}

bool CScanPageBuffer::Begin(std::int64_t width, std::int64_t length, int bitsPerPixel) {
  *this = CScanPageBuffer();
  if (bitsPerPixel != 1 && bitsPerPixel != 8 && bitsPerPixel != 24 && bitsPerPixel != 32) return false;
  if (width <= 0 || width > kScanPageMaxSide) return false;
  if (length != -1 && (length <= 0 || length > kScanPageMaxSide)) return false;
  // The byte limit counts output pixels, not input: at width 65535 a row takes 262140 bytes, which
  // leaves 3814 rows.
  const std::int64_t maxRows = std::min(kScanPageMaxSide, kScanPageMaxBytes / (width * 4));
  if (maxRows <= 0 || (length > 0 && length > maxRows)) return false;
  m_width = width;
  m_length = length;
  m_bitsPerPixel = bitsPerPixel;
  m_rowBytes = ScanInputRowBytes(width, bitsPerPixel);
  m_maxInput = m_rowBytes * (length > 0 ? length : maxRows);
  // The memory grows as blocks come (so a page that is announced but never
  // sent costs nothing) and takes its 32-bit size at the end.
  return true;
}

BYTE* CScanPageBuffer::NextBlock(std::uint32_t preferred, std::uint32_t* size) {
  *size = 0;
  // Withdraws the previous offer first, so after a null return Commit accepts only 0 bytes.
  m_offered = 0;
  const std::int64_t room = m_maxInput - m_received;
  if (m_width == 0 || room <= 0 || preferred == 0) return nullptr;
  const std::int64_t block = std::min<std::int64_t>(preferred, room);
  const std::int64_t needed = m_received + block;
  if (needed > static_cast<std::int64_t>(m_pixels.size())) {
    // Grows by half again at least, within what the page may hold.
    std::int64_t capacity = std::max<std::int64_t>(needed, static_cast<std::int64_t>(m_pixels.size()) * 3 / 2);
    capacity = std::min(capacity, m_maxInput);
    try {
      // Resizing may move the memory, so a pointer from an earlier call must not be used after
      // this one.
      m_pixels.resize(static_cast<std::size_t>(capacity));
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
  }
  m_offered = static_cast<std::uint32_t>(block);
  *size = m_offered;
  return m_pixels.data() + m_received;
}

bool CScanPageBuffer::Commit(std::uint32_t bytesWritten) {
  // A refused count changes nothing; the same block can still be committed with a smaller one.
  if (bytesWritten > m_offered) return false;
  m_received += bytesWritten;
  m_offered = 0;
  return true;
}

bool CScanPageBuffer::Finish(const ScanPaletteColour* palette) {
  if (m_width == 0) return false;
  // With an unknown length a partial last row is dropped: 250 bytes at 100 a row give 2 rows.
  m_height = m_length > 0 ? m_length : m_received / m_rowBytes;
  if (m_height <= 0) return false;
  const std::size_t outBytes = static_cast<std::size_t>(m_width * 4 * m_height);
  try {
    if (m_pixels.size() < outBytes) m_pixels.resize(outBytes, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // Rows the source did not send stay zero (black).
  const std::size_t inBytes = static_cast<std::size_t>(m_rowBytes * m_height);
  if (static_cast<std::size_t>(m_received) < inBytes) {
    // Cleared explicitly because a source may have written into an offered block without the bytes
    // being committed.
    std::fill(m_pixels.begin() + m_received, m_pixels.begin() + static_cast<std::ptrdiff_t>(inBytes), BYTE{0});
  }
  m_pixels.resize(outBytes);
  ConvertScanRowsTo32(m_pixels.data(), static_cast<int>(m_width), static_cast<int>(m_height), m_bitsPerPixel,
                      palette);
  return true;
}
