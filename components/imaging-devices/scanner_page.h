#pragma once
// A scanned page as the scanner source hands it out: rows of 1-bit
// (black and white, a set bit black), 8-bit grey or 24-bit R, G, B pixels,
// each row padded to 4 bytes. Built from the frames SANE delivers.

#include <cstddef>
#include <cstdint>
#include <vector>

// One frame's parameters as SANE reports them (SANE_Parameters).
struct ScanFrameParameters {
  int format = 0;  // 0 grey, 1 RGB, 2 red, 3 green, 4 blue
  bool lastFrame = true;
  int bytesPerLine = 0;
  int pixelsPerLine = 0;
  int lines = 0;   // -1: not known before the end (a hand-held scanner)
  int depth = 8;   // 1, 8 or 16 bits a sample; 16-bit samples in host order
};

struct ScannerPage {
  int width = 0;
  int height = 0;          // rows held
  int reportedLength = 0;  // the device's length: -1 when it did not know it in advance
  int pixelType = 0;       // 0 black and white, 1 grey, 2 RGB
  int bitsPerPixel = 0;    // 1, 8 or 24
  std::size_t rowBytes = 0;
  std::vector<std::uint8_t> rows;
};

// Limits of a page the source accepts.
constexpr std::int64_t kScannerPageMaxSide = 65535;
constexpr std::int64_t kScannerPageMaxBytes = 1000000000;  // as 32-bit pixels

// Adds one frame of `size` bytes to the page: a grey or RGB frame makes the
// page; a red, green or blue frame fills its channel of a 24-bit page (the
// first one makes it). Only whole rows count: with a known length at most
// that many. False for parameters out of range (a side over the limit, a
// line shorter than its pixels, a depth other than 1, 8 or 16), no whole
// row, or a colour frame that does not match the page.
bool AddScanFrame(const ScanFrameParameters& params, const std::uint8_t* data, std::size_t size,
                  ScannerPage* page);
