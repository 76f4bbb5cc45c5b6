/*
 * Builds a ScannerPage out of raw frames and keeps no state of its own; what lasts between calls
 * is in the page. AddScanFrame checks the parameters, works out how many whole rows the data
 * holds, then takes one of two paths. A grey or RGB frame replaces the page's contents, while a
 * red, green or blue frame writes every third byte of a page that the earlier passes share. A
 * three-pass scan therefore needs the same page for its frames and an empty one at its start.
 */
#include "components/imaging-devices/scanner_page.h"

#include <algorithm>
#include <cstring>

namespace {

// The value of sample `index` of a row at 8 bits: 16-bit samples give their
// high byte, 1-bit samples (set: black) 0 or 255.
std::uint8_t ScannerSampleAt(const std::uint8_t* row, int depth, std::size_t index) {
  if (depth == 8) return row[index];
  if (depth == 16) {
    std::uint16_t value;
    // Copied rather than cast, since a row may start at an odd address. 0xABCD gives 0xAB.
    std::memcpy(&value, row + index * 2, sizeof(value));
    return static_cast<std::uint8_t>(value >> 8);
  }
  // The leftmost pixel is the top bit: sample 10 is bit 5 of byte 1.
  const bool set = (row[index / 8] >> (7 - index % 8)) & 1;
  return set ? 0 : 255;
}

bool ScannerPageMakeRoom(ScannerPage* page, int width, int height, int pixelType, int bitsPerPixel) {
  page->width = width;
  page->height = height;
  page->pixelType = pixelType;
  page->bitsPerPixel = bitsPerPixel;
  // Ten pixels at 24 bits are 240 bits, which round up to 8 words or 32 bytes.
  page->rowBytes = ((static_cast<std::size_t>(width) * bitsPerPixel + 31) / 32) * 4;
  page->rows.assign(page->rowBytes * static_cast<std::size_t>(height), 0);
  return true;
}

}  // namespace

bool AddScanFrame(const ScanFrameParameters& params, const std::uint8_t* data, std::size_t size,
                  ScannerPage* page) {
  if (!page || (!data && size != 0)) return false;
  if (params.format < 0 || params.format > 4) return false;
  if (params.depth != 1 && params.depth != 8 && params.depth != 16) return false;
  if (params.pixelsPerLine <= 0 || params.pixelsPerLine > kScannerPageMaxSide) return false;
  if (params.bytesPerLine <= 0 || params.lines < -1) return false;
  const int channels = params.format == 1 ? 3 : 1;
  const std::int64_t lineBits = static_cast<std::int64_t>(params.pixelsPerLine) * channels * params.depth;
  if (static_cast<std::int64_t>(params.bytesPerLine) * 8 < lineBits) return false;

  // The division drops a partial last row: 1000 bytes at 300 a line give 3 rows. A length of 0 or
  // an empty buffer ends in the refusal below.
  std::int64_t rows = static_cast<std::int64_t>(size / static_cast<std::size_t>(params.bytesPerLine));
  if (params.lines >= 0) rows = std::min<std::int64_t>(rows, params.lines);
  if (rows <= 0 || rows > kScannerPageMaxSide) return false;
  if (static_cast<std::int64_t>(params.pixelsPerLine) * rows * 4 > kScannerPageMaxBytes) return false;
  const int width = params.pixelsPerLine;
  const int height = static_cast<int>(rows);

  if (params.format >= 2) {
    // One channel of a page scanned in three passes.
    const bool first = params.format == 2 && page->rows.empty();
    if (page->rows.empty() || first) {
      ScannerPageMakeRoom(page, width, height, 2, 24);
    } else if (page->bitsPerPixel != 24 || page->width != width) {
      return false;
    }
    page->reportedLength = params.lines < 0 ? -1 : page->height;
    const int channel = params.format - 2;
    // Passes may differ in length: extra rows are dropped, and rows a short pass lacks keep 0 in
    // its channel.
    const int usable = std::min(height, page->height);
    for (int y = 0; y < usable; ++y) {
      const std::uint8_t* in = data + static_cast<std::size_t>(y) * params.bytesPerLine;
      std::uint8_t* out = page->rows.data() + static_cast<std::size_t>(y) * page->rowBytes;
      for (int x = 0; x < width; ++x) out[x * 3 + channel] = ScannerSampleAt(in, params.depth, x);
    }
    return true;
  }

  const bool lineart = params.format == 0 && params.depth == 1;
  const int pixelType = params.format == 1 ? 2 : (lineart ? 0 : 1);
  const int bitsPerPixel = params.format == 1 ? 24 : (lineart ? 1 : 8);
  ScannerPageMakeRoom(page, width, height, pixelType, bitsPerPixel);
  page->reportedLength = params.lines < 0 ? -1 : height;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* in = data + static_cast<std::size_t>(y) * params.bytesPerLine;
    std::uint8_t* out = page->rows.data() + static_cast<std::size_t>(y) * page->rowBytes;
    if (lineart) {
      // Both sides use a set bit for black, so the bits are copied unchanged; the row's padding
      // stays zero.
      std::memcpy(out, in, (static_cast<std::size_t>(width) + 7) / 8);
      continue;
    }
    const std::size_t samples = static_cast<std::size_t>(width) * channels;
    for (std::size_t i = 0; i < samples; ++i) out[i] = ScannerSampleAt(in, params.depth, i);
  }
  return true;
}
