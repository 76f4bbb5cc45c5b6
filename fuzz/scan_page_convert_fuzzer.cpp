// A scanned page as a scanner hands it over: frame parameters and bytes
// become the source's page (AddScanFrame), which goes through the memory
// transfer's page buffer in blocks of a size from the input and comes out
// as 32-bit pixels. Nothing may read or write outside the bytes, and every
// size must agree with the page.
//
// Input: format, depth (1 byte each), pixels a line, bytes a line, lines
// (2 bytes each, little-endian; lines signed), block size (2 bytes), then
// the frame's bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "components/imaging-devices/scanner_page.h"
#include "import/devices/scan_page_convert.h"

namespace {

std::uint16_t ScanFuzzWord(const std::uint8_t* data) {
  return static_cast<std::uint16_t>(data[0] | (data[1] << 8));
}

// Output pages above this are not converted (the buffer would take it, but
// the fuzzer's memory would not).
constexpr std::int64_t kScanFuzzMaxOutput = 64LL << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 10) return 0;
  ScanFrameParameters params;
  params.format = data[0] % 6;
  params.depth = data[1];
  params.pixelsPerLine = ScanFuzzWord(data + 2);
  params.bytesPerLine = ScanFuzzWord(data + 4);
  params.lines = static_cast<std::int16_t>(ScanFuzzWord(data + 6));
  params.lastFrame = true;
  const std::uint32_t blockSize = ScanFuzzWord(data + 8);
  const std::uint8_t* bytes = data + 10;
  const std::size_t count = size - 10;

  ScannerPage page;
  if (!AddScanFrame(params, bytes, count, &page)) return 0;
  if (page.width != params.pixelsPerLine || page.height <= 0) std::abort();
  if (params.lines >= 0 && page.height > params.lines) std::abort();
  if (static_cast<std::size_t>(page.height) * static_cast<std::size_t>(params.bytesPerLine) > count) std::abort();
  if (page.rows.size() != page.rowBytes * static_cast<std::size_t>(page.height)) std::abort();
  if (page.rowBytes % 4 != 0 || page.rowBytes * 8 < static_cast<std::size_t>(page.width) * page.bitsPerPixel) {
    std::abort();
  }

  CScanPageBuffer buffer;
  if (!buffer.Begin(page.width, page.reportedLength, page.bitsPerPixel)) std::abort();
  std::size_t sent = 0;
  for (;;) {
    std::uint32_t room = 0;
    std::uint8_t* block = buffer.NextBlock(blockSize, &room);
    if (!block) break;
    if (room == 0 || room > blockSize) std::abort();
    const std::size_t piece = std::min<std::size_t>(room, page.rows.size() - sent);
    std::memcpy(block, page.rows.data() + sent, piece);
    if (!buffer.Commit(static_cast<std::uint32_t>(piece))) std::abort();
    if (buffer.Commit(1) && piece == room) std::abort();  // nothing beyond what was offered
    sent += piece;
    if (sent == page.rows.size()) break;
  }
  if (sent != page.rows.size() && blockSize != 0) std::abort();
  if (static_cast<std::int64_t>(page.width) * 4 * page.height > kScanFuzzMaxOutput) return 0;
  ScanPaletteColour palette[256];
  for (int i = 0; i < 256; ++i) palette[i] = {static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
  if (!buffer.Finish(palette)) return 0;
  if (buffer.Width() != page.width || buffer.Height() != page.height) std::abort();
  if (buffer.Pixels().size() != static_cast<std::size_t>(page.width) * 4 * page.height) std::abort();
  // A black and white page comes out black and white, a grey one grey.
  if (page.pixelType != 2) {
    for (std::size_t i = 0; i < buffer.Pixels().size(); i += 4) {
      const BYTE* pixel = buffer.Pixels().data() + i;
      if (pixel[0] != pixel[1] || pixel[1] != pixel[2]) std::abort();
      if (page.pixelType == 0 && pixel[0] != 0 && pixel[0] != 1) std::abort();
    }
  }
  return 0;
}
