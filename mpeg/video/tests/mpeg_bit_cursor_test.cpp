// The bit cursor of the decoding loops: whatever mix of its reads is made
// (the plain ones, which refill 32 bits at a time, the ones that top the
// window up from eight direct bytes at once and the pairs of codes whose
// top-up the second places), every read sees the stream's
// own bits, and a local window hands back a read position from which the
// decoder's window goes on with the right bits, also across the end of the
// source's direct bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "mpeg/demux/video_bit_source.h"
#include "mpeg/video/bit_reader.h"

namespace {

// The n bits (1 <= n <= 32) of `bytes` from bit `position` on, the first
// most significant.
std::uint32_t BitsAt(const std::vector<std::uint8_t>& bytes, std::size_t position, int n) {
  std::uint64_t value = 0;
  for (int k = 0; k < n; ++k) {
    const std::size_t bit = position + static_cast<std::size_t>(k);
    value = (value << 1) | ((bytes[bit / 8] >> (7 - bit % 8)) & 1);
  }
  return static_cast<std::uint32_t>(value);
}

TEST(BitCursor, MixedReadsSeeTheStreamBitsAndHandTheirPositionBack) {
  std::mt19937 random(7);
  std::vector<std::uint8_t> bytes(6000);
  for (std::uint8_t& byte : bytes) {
    byte = static_cast<std::uint8_t>(random());
  }
  CMemoryVideoSource source(bytes);
  CBitWindow window;
  window.source = &source;
  window.Refill();
  window.Refill();
  std::size_t position = 0;
  // Leaves room for the look-ahead of the last window before the data end.
  const std::size_t last = (bytes.size() - 16) * 8;
  int session = 0;
  while (position + 40 * 32 < last) {
    {
      CLocalBitWindow bits(window);
      // Some windows are short, so that many start and end inside the
      // direct bytes at different bit offsets.
      const int reads = session % 3 == 0 ? 5 : 40;
      for (int r = 0; r < reads && position + 64 < last; ++r) {
        ASSERT_EQ(bits.Peek32(), BitsAt(bytes, position, 32)) << "at bit " << position;
        const int length = 1 + static_cast<int>(random() % 28);
        const bool inBytes = bits.DirectBytesLeft() >= 16;
        switch (random() % 7) {
          case 0:
          case 1: {
            const int expectedSign = BitsAt(bytes, position + static_cast<std::size_t>(length), 1) != 0 ? -1 : 0;
            const int sign = inBytes && random() % 2 == 0 ? bits.CodeAndSignInBytes(length, length + 1)
                                                          : bits.CodeAndSign(length, length + 1);
            ASSERT_EQ(sign, expectedSign) << "at bit " << position;
            position += static_cast<std::size_t>(length) + 1;
            break;
          }
          case 2:
            if (inBytes) {
              bits.ConsumeInBytes(length);
            } else {
              bits.Consume(length);
            }
            position += static_cast<std::size_t>(length);
            break;
          case 3:
            bits.Consume(length);
            position += static_cast<std::size_t>(length);
            break;
          case 4:
          case 5: {
            if (!inBytes) {
              break;
            }
            // Two codes of up to 16 bits with their signs, the first one's
            // top-up started and placed by the second (or on its own).
            bits.TopUpInBytes();
            const int first = 1 + static_cast<int>(random() % 16);
            const int second = 1 + static_cast<int>(random() % 16);
            const int firstSign = static_cast<int>(static_cast<std::int64_t>(bits.Top() << first) >> 63);
            ASSERT_EQ(firstSign, BitsAt(bytes, position + static_cast<std::size_t>(first), 1) != 0 ? -1 : 0);
            const std::uint64_t placed = bits.ConsumeStartingTopUp(first + 1);
            position += static_cast<std::size_t>(first) + 1;
            // The look-up's 17 bits are there before the top-up is placed.
            ASSERT_EQ(static_cast<std::uint32_t>(bits.Top() >> 47), BitsAt(bytes, position, 17))
                << "at bit " << position;
            if (random() % 2 == 0) {
              const int expectedSign = BitsAt(bytes, position + static_cast<std::size_t>(second), 1) != 0 ? -1 : 0;
              ASSERT_EQ(bits.CodeAndSignAfterTopUp(second, second + 1, placed), expectedSign) << "at bit " << position;
              position += static_cast<std::size_t>(second) + 1;
            } else {
              bits.FinishTopUp(placed);
            }
            break;
          }
          default:
            ASSERT_EQ(bits.Get(length), BitsAt(bytes, position, length)) << "at bit " << position;
            position += static_cast<std::size_t>(length);
            break;
        }
      }
    }
    // The decoder's window and the source go on from the same position.
    ASSERT_GE(window.bitCount, 32);
    ASSERT_EQ(source.GetPosition() * 8 - static_cast<std::size_t>(window.bitCount), position);
    ASSERT_EQ(window.Peek32(), BitsAt(bytes, position, 32));
    const int length = 1 + session % 32;
    ASSERT_EQ(window.Get(length), BitsAt(bytes, position, length));
    position += static_cast<std::size_t>(length);
    ++session;
  }
}

}  // namespace
