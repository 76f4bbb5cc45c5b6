/*
 * Feeds scan frames to AddScanFrame and compares the page it builds: sizes, pixel type and rows
 * padded to four bytes. Frame and Samples16 make the input, and tables of named cases drive the
 * single-frame and refusal tests. Another test passes one page through three calls, since each
 * colour frame adds to what the earlier ones left there.
 */
#include "components/imaging-devices/scanner_page.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Formats 0 (grey) and 1 (RGB) are complete in one frame, while 2, 3 and 4 carry red, green and
// blue, so of these only blue is marked as last.
ScanFrameParameters Frame(int format, int depth, int ppl, int bpl, int lines) {
  ScanFrameParameters params;
  params.format = format;
  params.depth = depth;
  params.pixelsPerLine = ppl;
  params.bytesPerLine = bpl;
  params.lines = lines;
  params.lastFrame = format < 2 || format == 4;
  return params;
}

std::vector<std::uint8_t> Samples16(std::initializer_list<std::uint16_t> values) {
  std::vector<std::uint8_t> bytes(values.size() * 2);
  std::size_t i = 0;
  // Copies each value in the machine's own byte order, which is how SANE delivers 16-bit samples.
  for (std::uint16_t value : values) std::memcpy(bytes.data() + 2 * i++, &value, 2);
  return bytes;
}

struct PageCase {
  const char* name;
  ScanFrameParameters params;
  std::vector<std::uint8_t> data;
  // reportedLength repeats the frame's line count, which may be -1, while height counts the rows
  // kept.
  int width, height, reportedLength, pixelType, bitsPerPixel;
  std::size_t rowBytes;
  std::vector<std::uint8_t> rows;
};

// Nine bytes at four a line with unknown length give two rows, and the ninth byte is dropped. In
// the 1-bit RGB case 0xA8 is 10101000: its first six bits 1,0,1,0,1,0 become 0,255,0,255,0,255.
TEST(ScannerPageTest, FramesBecomeRowsPaddedToFourBytes) {
  const PageCase cases[] = {
      {"grey 8", Frame(0, 8, 3, 3, 2), {1, 2, 3, 4, 5, 6}, 3, 2, 2, 1, 8, 4, {1, 2, 3, 0, 4, 5, 6, 0}},
      {"grey 16 gives high bytes", Frame(0, 16, 2, 4, 1), Samples16({0x12FF, 0xAB01}), 2, 1, 1, 1, 8, 4,
       {0x12, 0xAB, 0, 0}},
      {"rgb 8", Frame(1, 8, 2, 6, 1), {1, 2, 3, 4, 5, 6}, 2, 1, 1, 2, 24, 8, {1, 2, 3, 4, 5, 6, 0, 0}},
      {"rgb 16", Frame(1, 16, 1, 6, 1), Samples16({0x0100, 0x0200, 0xFF00}), 1, 1, 1, 2, 24, 4, {1, 2, 0xFF, 0}},
      {"lineart keeps its bits", Frame(0, 1, 10, 2, 1), {0xA5, 0xC0}, 10, 1, 1, 0, 1, 4, {0xA5, 0xC0, 0, 0}},
      {"rgb 1 bit: set is black", Frame(1, 1, 2, 1, 1), {0xA8}, 2, 1, 1, 2, 24, 8, {0, 255, 0, 255, 0, 255, 0, 0}},
      {"unknown length: whole rows received", Frame(0, 8, 4, 4, -1), {9, 9, 9, 9, 8, 8, 8, 8, 7}, 4, 2, -1, 1, 8, 4,
       {9, 9, 9, 9, 8, 8, 8, 8}},
      {"known length caps the rows", Frame(0, 8, 4, 4, 1), {9, 9, 9, 9, 8, 8, 8, 8}, 4, 1, 1, 1, 8, 4, {9, 9, 9, 9}},
      {"line padding skipped", Frame(0, 8, 2, 4, 2), {1, 2, 77, 77, 3, 4, 77, 77}, 2, 2, 2, 1, 8, 4,
       {1, 2, 0, 0, 3, 4, 0, 0}},
  };
  for (const PageCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScannerPage page;
    ASSERT_TRUE(AddScanFrame(c.params, c.data.data(), c.data.size(), &page));
    EXPECT_EQ(page.width, c.width);
    EXPECT_EQ(page.height, c.height);
    EXPECT_EQ(page.reportedLength, c.reportedLength);
    EXPECT_EQ(page.pixelType, c.pixelType);
    EXPECT_EQ(page.bitsPerPixel, c.bitsPerPixel);
    EXPECT_EQ(page.rowBytes, c.rowBytes);
    EXPECT_EQ(page.rows, c.rows);
  }
}

TEST(ScannerPageTest, ThreePassFramesFillTheirChannels) {
  ScannerPage page;
  const std::uint8_t red[] = {10, 11};
  const std::uint8_t green[] = {20, 21};
  const std::uint8_t blue[] = {30, 31};
  ASSERT_TRUE(AddScanFrame(Frame(2, 8, 2, 2, 1), red, 2, &page));
  ASSERT_TRUE(AddScanFrame(Frame(3, 8, 2, 2, 1), green, 2, &page));
  ASSERT_TRUE(AddScanFrame(Frame(4, 8, 2, 2, 1), blue, 2, &page));
  EXPECT_EQ(page.bitsPerPixel, 24);
  EXPECT_EQ(page.rows, (std::vector<std::uint8_t>{10, 20, 30, 11, 21, 31, 0, 0}));
  // A colour frame of another width does not belong to the page.
  EXPECT_FALSE(AddScanFrame(Frame(3, 8, 3, 3, 1), green, 2, &page));
}

TEST(ScannerPageTest, ParametersOutOfRangeAreRefused) {
  // Covers the largest size named below. Four RGB pixels of 8 bits need 12 bytes, so a line of 11
  // is refused; 15 bytes of a 16-byte line hold no whole row.
  std::vector<std::uint8_t> data(64, 0);
  const struct {
    const char* name;
    ScanFrameParameters params;
    std::size_t size;
  } cases[] = {
      {"no pixels", Frame(0, 8, 0, 4, 1), 8},
      {"wider than the limit", Frame(0, 8, 65536, 65536, 1), 8},
      {"line shorter than its pixels", Frame(1, 8, 4, 11, 1), 64},
      {"depth 4", Frame(0, 4, 4, 2, 1), 8},
      {"unknown format", Frame(7, 8, 4, 4, 1), 8},
      {"no whole row", Frame(0, 8, 16, 16, -1), 15},
      {"zero lines", Frame(0, 8, 4, 4, 0), 8},
      {"length below -1", Frame(0, 8, 4, 4, -2), 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScannerPage page;
    EXPECT_FALSE(AddScanFrame(c.params, data.data(), c.size, &page));
  }
  // More than a thousand million bytes of 32-bit pixels.
  ScannerPage page;
  // 60000 pixels by 5000 lines at four bytes each would make 1,200,000,000 bytes, although the
  // 1-bit input has only 37,500,000, so the refusal must come from the size of the result.
  const ScanFrameParameters huge = Frame(0, 1, 60000, 7500, 5000);
  std::vector<std::uint8_t> many(static_cast<std::size_t>(7500) * 5000, 0);
  EXPECT_FALSE(AddScanFrame(huge, many.data(), many.size(), &page));
}

}  // namespace
