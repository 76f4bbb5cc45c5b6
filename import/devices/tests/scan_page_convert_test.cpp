/*
 * Checks how packed scanner rows of 1, 8 or 24 bits become 32-bit B, G, R, X pixels, first through
 * the bare converter and then through the page buffer that collects the rows. A page goes through
 * Begin, then pairs of NextBlock and Commit, and ends with Finish, which makes the pixels
 * readable. Input rows are padded to 4 bytes. The limits on sides and bytes hold both for a length
 * told in advance and for one that is unknown.
 */
#include "import/devices/scan_page_convert.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

TEST(ScanPageConvertTest, RowsBecomeBgrxPixels) {
  ScanPaletteColour palette[256];
  // The entries differ by channel, so a swapped one shows: index 10 gives {10, 5, 7, 9}, and the
  // pixel expected is 7, 5, 10, 9, with first and third exchanged.
  for (int i = 0; i < 256; ++i) palette[i] = {static_cast<BYTE>(i), static_cast<BYTE>(i / 2), 7, 9};
  const struct {
    const char* name;
    int width, height, bits;
    std::vector<BYTE> rows;
    std::vector<BYTE> expected;
  } cases[] = {
      {"24 bits", 2, 2, 24, {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0},
       {3, 2, 1, 0, 6, 5, 4, 0, 9, 8, 7, 0, 12, 11, 10, 0}},
      {"8 bits through the palette", 3, 1, 8, {10, 20, 30, 0}, {7, 5, 10, 9, 7, 10, 20, 9, 7, 15, 30, 9}},
      {"1 bit, most significant first", 3, 2, 1, {0xA0, 0, 0, 0, 0x40, 0, 0, 0},
       {7, 0, 1, 9, 7, 0, 0, 9, 7, 0, 1, 9, 7, 0, 0, 9, 7, 0, 1, 9, 7, 0, 0, 9}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<BYTE> pixels(static_cast<std::size_t>(c.width) * c.height * 4, 0xEE);
    // The rows lie at the start of the buffer that also takes the pixels, so the converter must
    // not overwrite rows it has yet to read: in the 8-bit case 4 bytes grow to 12. The 0xEE
    // filling shows pixels left unwritten.
    std::memcpy(pixels.data(), c.rows.data(), c.rows.size());
    ConvertScanRowsTo32(pixels.data(), c.width, c.height, c.bits, palette);
    EXPECT_EQ(pixels, c.expected);
  }
}

TEST(ScanPageConvertTest, PagesOutsideTheLimitsAreRefused) {
  const struct {
    const char* name;
    // A length of -1 means not known yet and is accepted; 0 and other negative values are not.
    // 50000 × 5000 × 4 is exactly 1,000,000,000 bytes and still fits.
    std::int64_t width, length;
    int bits;
    bool accepted;
  } cases[] = {
      {"ordinary", 100, 100, 24, true},
      {"unknown length", 100, -1, 8, true},
      {"widest", 65535, 10, 1, true},
      {"too wide", 65536, 10, 1, false},
      {"too long", 10, 65536, 8, false},
      {"no width", 0, 10, 8, false},
      {"length zero", 10, 0, 8, false},
      {"length below -1", 10, -2, 8, false},
      // 65535 × 65535 × 4 is above 32 bits and above the byte limit.
      {"over a thousand million bytes", 65535, 65535, 24, false},
      {"just within the bytes", 50000, 5000, 24, true},
      {"16 bits", 10, 10, 16, false},
      {"48 bits", 10, 10, 48, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CScanPageBuffer page;
    EXPECT_EQ(page.Begin(c.width, c.length, c.bits), c.accepted);
  }
}

TEST(ScanPageConvertTest, BlocksAreBoundedByTheRoomLeft) {
  // 3 pixels of 8 bits: 4-byte input rows, 5 rows = 20 input bytes.
  CScanPageBuffer page;
  ASSERT_TRUE(page.Begin(3, 5, 8));
  std::uint32_t size = 0;
  BYTE* block = page.NextBlock(8, &size);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(size, 8u);
  std::memset(block, 1, size);
  // A refused Commit leaves the count as it was, so the next offer is again the full 20 bytes and
  // not 12.
  EXPECT_FALSE(page.Commit(9));  // more than offered
  block = page.NextBlock(64, &size);
  EXPECT_EQ(size, 20u);
  ASSERT_TRUE(page.Commit(16));
  block = page.NextBlock(64, &size);
  EXPECT_EQ(size, 4u);
  std::memset(block, 2, size);
  ASSERT_TRUE(page.Commit(4));
  EXPECT_EQ(page.NextBlock(64, &size), nullptr);
  EXPECT_EQ(size, 0u);
  ScanPaletteColour palette[256];
  for (int i = 0; i < 256; ++i) palette[i] = {static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
  ASSERT_TRUE(page.Finish(palette));
  EXPECT_EQ(page.Height(), 5);
  ASSERT_EQ(page.Pixels().size(), 60u);
  EXPECT_EQ(page.Pixels()[0], 1);   // the refused block's bytes were counted by the next one
  EXPECT_EQ(page.Pixels()[48], 2);  // the last row
}

TEST(ScanPageConvertTest, UnknownLengthGrowsWithTheRowsThatCome) {
  CScanPageBuffer page;
  ASSERT_TRUE(page.Begin(4, -1, 24));  // 12-byte rows
  std::vector<BYTE> sent;
  for (int i = 0; i < 40; ++i) {
    std::uint32_t size = 0;
    BYTE* block = page.NextBlock(7, &size);
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(size, 7u);
    for (std::uint32_t k = 0; k < size; ++k) block[k] = static_cast<BYTE>(sent.size() + k);
    // The size is read before the byte is added, so this repeats the values of the loop above;
    // both wrap after 255.
    for (std::uint32_t k = 0; k < size; ++k) sent.push_back(static_cast<BYTE>(sent.size()));
    ASSERT_TRUE(page.Commit(size));
  }
  ASSERT_TRUE(page.Finish(nullptr));
  // 280 bytes: 23 whole rows; the part row is dropped.
  EXPECT_EQ(page.Height(), 23);
  ASSERT_EQ(page.Pixels().size(), 23u * 16u);
  const std::size_t last = 22 * 16 + 3 * 4;
  EXPECT_EQ(page.Pixels()[last], sent[22 * 12 + 3 * 3 + 2]);
  EXPECT_EQ(page.Pixels()[last + 2], sent[22 * 12 + 3 * 3]);
}

TEST(ScanPageConvertTest, UnknownLengthStopsAtTheLimits) {
  const struct {
    const char* name;
    std::int64_t width;
    int bits;
    // A page 65535 wide makes 262,140 bytes of pixels a row, and 1,000,000,000 / 262,140 gives
    // 3814 whole rows.
    std::int64_t maxInput;  // bytes of input rows the page may hold
  } cases[] = {
      {"rows", 1, 8, 4LL * 65535},
      // 8192-byte rows; 3814 rows of 32-bit pixels stay within the bytes.
      {"bytes", 65535, 1, 8192LL * 3814},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CScanPageBuffer page;
    ASSERT_TRUE(page.Begin(c.width, -1, c.bits));
    std::int64_t total = 0;
    for (;;) {
      std::uint32_t size = 0;
      if (!page.NextBlock(1 << 22, &size)) break;
      ASSERT_TRUE(page.Commit(size));
      total += size;
      ASSERT_LE(total, c.maxInput);
    }
    EXPECT_EQ(total, c.maxInput);
  }
}

TEST(ScanPageConvertTest, NothingReceivedIsNoPage) {
  CScanPageBuffer page;
  ASSERT_TRUE(page.Begin(4, -1, 8));
  // A page without a row is refused, whether Begin was called or not.
  EXPECT_FALSE(page.Finish(nullptr));
  CScanPageBuffer unused;
  EXPECT_FALSE(unused.Finish(nullptr));
}

}  // namespace
