// The teletext codes against libzvbi's tables and encoders.

#include <gtest/gtest.h>
#include <libzvbi.h>

#include <vector>

#include "libs/teletext/core/hamming.h"

namespace {

unsigned Reverse4(unsigned nibble) {
  return ((nibble & 1) << 3) | ((nibble & 2) << 1) | ((nibble & 4) >> 1) | ((nibble & 8) >> 3);
}

TEST(HammingTest, EightFourOfEveryByteAgreesWithLibzvbi) {
  int codeWords = 0;
  int corrected = 0;
  for (unsigned byte = 0; byte < 256; ++byte) {
    const int theirs = vbi_unham8(byte);
    const BYTE expected = theirs < 0 ? 0xFF : static_cast<BYTE>(theirs);
    EXPECT_EQ(Hamming84(static_cast<BYTE>(byte)), expected) << std::hex << byte;
    EXPECT_EQ(Hamming84Reversed(static_cast<BYTE>(byte)), theirs < 0 ? 0xFF : Reverse4(static_cast<unsigned>(theirs)))
        << std::hex << byte;
    if (theirs >= 0 && vbi_ham8(static_cast<unsigned>(theirs)) == byte) ++codeWords;
    if (theirs >= 0) ++corrected;
  }
  // Sixteen code words, each with its eight single-bit errors.
  EXPECT_EQ(codeWords, 16);
  EXPECT_EQ(corrected, 16 * 9);
}

TEST(HammingTest, BitReversalAgreesWithLibzvbi) {
  for (unsigned byte = 0; byte < 256; ++byte) {
    EXPECT_EQ(ReverseBitOrder(static_cast<BYTE>(byte)), vbi_rev8(byte)) << byte;
  }
}

TEST(HammingTest, BlockBitReversalAgreesWithLibzvbiAtEveryLengthAndOffset) {
  // All 256 byte values pass through the eight-byte steps; lengths around
  // the steps and start addresses off the word boundary; nothing is
  // written past the count.
  std::vector<BYTE> in(300);
  for (std::size_t i = 0; i < in.size(); ++i) in[i] = static_cast<BYTE>(i * 7 + i / 256);
  for (std::size_t offset = 0; offset < 8; ++offset) {
    for (std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{8}, std::size_t{9},
                              std::size_t{42}, std::size_t{256}, std::size_t{291}}) {
      std::vector<BYTE> out(count + 1, 0xA5);
      ReverseBitOrder(in.data() + offset, out.data(), count);
      for (std::size_t i = 0; i < count; ++i) {
        ASSERT_EQ(out[i], vbi_rev8(in[offset + i])) << "offset " << offset << " count " << count << " byte " << i;
      }
      EXPECT_EQ(out[count], 0xA5) << "offset " << offset << " count " << count;
    }
  }
}

TEST(HammingTest, TwentyFourEighteenEncodingAgreesWithLibzvbi) {
  EXPECT_EQ(Hamming2418(0x12345), 0x2FB424u);
  EXPECT_EQ(Hamming2418(0), 0x8B8000u);
  for (unsigned data = 0; data < (1u << 18); data += 7) {
    uint8_t bytes[3];
    vbi_ham24p(bytes, data);
    const DWORD theirs = (static_cast<DWORD>(bytes[0]) << 16) | (static_cast<DWORD>(bytes[1]) << 8) | bytes[2];
    ASSERT_EQ(Hamming2418(data), theirs) << std::hex << data;
    ASSERT_EQ(vbi_unham24p(bytes), static_cast<int>(data));
  }
}

// The field reader on triplets libzvbi encoded: the mode is D8-D11 with D12
// above them; the value holds D7..D1 and D18..D13, each run reversed.
TEST(HammingTest, TripletFieldReadsTheModeAndTheReversedRuns) {
  int matches = 0;
  for (unsigned data = 0; data < (1u << 18); data += 3) {
    uint8_t bytes[3];
    vbi_ham24p(bytes, data);
    const unsigned mode = (data >> 7) & 0x1F;  // D8-D12
    unsigned expected = 0;
    for (int i = 0; i < 7; ++i) expected |= ((data >> (6 - i)) & 1) << i;         // D7 .. D1
    for (int i = 0; i < 6; ++i) expected |= ((data >> (17 - i)) & 1) << (8 + i);  // D18 .. D13
    for (BYTE wanted : {BYTE{8}, static_cast<BYTE>(mode)}) {
      const WORD value = Hamming2418Field(bytes[0], bytes[1], bytes[2], wanted);
      ASSERT_EQ(value, mode == wanted ? expected : 0u) << std::hex << data << " mode " << int(wanted);
    }
    if (mode == 8) ++matches;
  }
  EXPECT_GT(matches, 0);
}

}  // namespace
