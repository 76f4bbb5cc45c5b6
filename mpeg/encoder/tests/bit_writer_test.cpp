// The bit writer and the byte ring behind it.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "mpeg/encoder/elementary_stream_buffer.h"
#include "mpeg/encoder/mpeg_bit_writer.h"

namespace {

// Asking for the whole fill level empties the ring, so each call returns only what arrived since
// the last one. The bytes are copied out, so a result can be compared after later writes.
std::vector<std::uint8_t> Drain(CElementaryStreamBuffer& ring) {
  const std::uint8_t* bytes = nullptr;
  const std::int64_t n = ring.Read(ring.GetFillLevel(), &bytes);
  return std::vector<std::uint8_t>(bytes, bytes + n);
}

TEST(MpegBitWriter, ThreeBitsFlushAsOneByte) {
  CElementaryStreamBuffer ring(64);
  CMpegBitWriter writer(&ring);
  writer.PutBits(5, 3);
  EXPECT_EQ(ring.GetFillLevel(), 0);
  writer.Flush();
  // 5 in three bits is 101; five zero bits pad it on the right to 1010 0000, 0xA0. The padding
  // counts too, hence 8 bits and not 3.
  EXPECT_EQ(Drain(ring), std::vector<std::uint8_t>{0xA0});
  EXPECT_EQ(writer.GetBitCount(), 8.0);
}

TEST(MpegBitWriter, FullAccumulatorWaitsForTheNextCall) {
  CElementaryStreamBuffer ring(64);
  CMpegBitWriter writer(&ring);
  for (int i = 0; i < 32; ++i) {
    writer.PutBits(1, 1);
  }
  // All 32 bits are still held in the writer. The 33rd pushes them out as four bytes and stays
  // behind alone, so the later flush gives 1000 0000, 0x80.
  EXPECT_EQ(ring.GetFillLevel(), 0);
  writer.PutBits(1, 1);
  EXPECT_EQ(Drain(ring), (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
  writer.Flush();
  EXPECT_EQ(Drain(ring), std::vector<std::uint8_t>{0x80});
}

TEST(MpegBitWriter, FieldsCrossingWordsKeepTheirOrder) {
  CElementaryStreamBuffer ring(64);
  CMpegBitWriter writer(&ring);
  writer.PutBits(0x3, 2);
  writer.PutBits(0xDEADBEEF, 32);
  writer.PutBits(0x1, 1);
  writer.PutBits(0x1234, 16);
  writer.Flush();
  // 11 + DEADBEEF + 1 + 0001001000110100, padded.
  EXPECT_EQ(Drain(ring), (std::vector<std::uint8_t>{0xF7, 0xAB, 0x6F, 0xBB, 0xE2, 0x46, 0x80}));
  // The fields make 2 + 32 + 1 + 16 = 51 bits, and the flush adds five to reach seven whole bytes.
  EXPECT_EQ(writer.GetBitCount(), 56.0);
}

TEST(MpegBitWriter, RefusesValuesWiderThanTheirField) {
  CMpegBitWriter writer;
  EXPECT_THROW(writer.PutBits(8, 3), std::invalid_argument);
  EXPECT_THROW(writer.PutBits(1, 0), std::invalid_argument);
  EXPECT_THROW(writer.PutBits(1, 33), std::invalid_argument);
  // A refused call must leave the count untouched.
  EXPECT_EQ(writer.GetBitCount(), 0.0);
  // The full width is the edge of the range check: a limit computed as a 32-bit 1 << 32 would be
  // undefined.
  EXPECT_NO_THROW(writer.PutBits(0xFFFFFFFFu, 32));
}

TEST(MpegBitWriter, ZeroBytesAlignFirstAndCountEveryBit) {
  CElementaryStreamBuffer ring(64);
  CMpegBitWriter writer(&ring);
  writer.PutBits(1, 3);
  // The argument is in bits despite the name: 001 is padded to 0x20, then 40 bits give five zero
  // bytes, 8 + 40 = 48 in all.
  writer.PutZeroBytes(40);
  writer.Flush();
  EXPECT_EQ(Drain(ring), (std::vector<std::uint8_t>{0x20, 0, 0, 0, 0, 0}));
  EXPECT_EQ(writer.GetBitCount(), 48.0);
  writer.Init(1000);
  EXPECT_EQ(writer.GetBitCount(), 1000.0);
  // Also in bits, 1000 + 24 = 1024. Only the count moves; the ring is still empty at the end.
  writer.AccountBytes(24);
  EXPECT_EQ(writer.GetBitCount(), 1024.0);
  writer.Reset();
  EXPECT_EQ(writer.GetBitCount(), 0.0);
  EXPECT_EQ(ring.GetFillLevel(), 0);
}

TEST(ElementaryStreamBuffer, ReadAcrossTheEndGivesStreamOrder) {
  CElementaryStreamBuffer ring(16);
  std::vector<std::uint8_t> bytes(12);
  for (int i = 0; i < 12; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
  ring.WriteBytes(12, bytes.data());
  const std::uint8_t* out = nullptr;
  ASSERT_EQ(ring.Read(10, &out), 10);
  // Writes wrap: positions 12..15 then 0..5.
  std::vector<std::uint8_t> more(10);
  for (int i = 0; i < 10; ++i) more[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(100 + i);
  ring.WriteBytes(10, more.data());
  // The two unread bytes and ten new ones fit in 16, so the ring must wrap here and not grow.
  EXPECT_EQ(ring.GetRingSize(), 16);
  ASSERT_EQ(ring.Read(100, &out), 12);  // cut to the fill level
  const std::vector<std::uint8_t> got(out, out + 12);
  EXPECT_EQ(got, (std::vector<std::uint8_t>{10, 11, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109}));
  // 10 + 12 = 22 bytes read, which is position 6 in a ring of 16.
  EXPECT_EQ(ring.GetReadPosition(), 6);
}

TEST(ElementaryStreamBuffer, ReadPositionAtTheVeryEndActsAsStart) {
  CElementaryStreamBuffer ring(16);
  std::vector<std::uint8_t> bytes(16, 7);
  ring.WriteBytes(15, bytes.data());
  const std::uint8_t* out = nullptr;
  ASSERT_EQ(ring.Read(15, &out), 15);
  // Fifteen bytes have been read, so in a ring of 16 the word puts its first byte in the last slot
  // and the other three at the start. The most significant byte goes first.
  ring.WriteWord(0x01020304);
  ASSERT_EQ(ring.Read(4, &out), 4);
  EXPECT_EQ(std::vector<std::uint8_t>(out, out + 4), (std::vector<std::uint8_t>{1, 2, 3, 4}));
}

TEST(ElementaryStreamBuffer, FullRingGrowsWithoutLosingBytes) {
  CElementaryStreamBuffer ring(16);
  std::vector<std::uint8_t> bytes(100);
  for (int i = 0; i < 100; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
  const std::uint8_t* out = nullptr;
  ring.WriteBytes(10, bytes.data());
  ring.Read(5, &out);
  // Five unread bytes plus 90 far exceed 16, so growing must carry the unread ones over in order:
  // bytes 5 to 99 come back.
  ring.WriteBytes(90, bytes.data() + 10);
  EXPECT_EQ(ring.GetFillLevel(), 95);
  ASSERT_EQ(ring.Read(95, &out), 95);
  EXPECT_EQ(std::vector<std::uint8_t>(out, out + 95), std::vector<std::uint8_t>(bytes.begin() + 5, bytes.end()));
}

TEST(ElementaryStreamBuffer, PeekCopiesAcrossTheEndWithoutTakingBytes) {
  CElementaryStreamBuffer ring(16);
  std::vector<std::uint8_t> bytes(12);
  for (int i = 0; i < 12; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(100 + i);
  const std::uint8_t* out = nullptr;
  ring.WriteBytes(10, bytes.data());
  ASSERT_EQ(ring.Read(10, &out), 10);
  ring.WriteBytes(12, bytes.data());  // bytes 6.. wrap to the ring's start
  std::uint8_t peeked[16] = {};
  // The offset counts from the oldest unread byte, not from the ring's start: bytes 2 to 9 lie in
  // slots 12 to 15 and 0 to 3.
  ASSERT_EQ(ring.Peek(2, 8, peeked), 8);
  EXPECT_EQ(std::vector<std::uint8_t>(peeked, peeked + 8),
            std::vector<std::uint8_t>(bytes.begin() + 2, bytes.begin() + 10));
  // Cut to what was written; nothing past it or before it.
  EXPECT_EQ(ring.Peek(9, 8, peeked), 3);
  // Offset 12 is just past the last byte, and -1 would be one already read; both copy nothing.
  EXPECT_EQ(ring.Peek(12, 1, peeked), 0);
  EXPECT_EQ(ring.Peek(-1, 1, peeked), 0);
  EXPECT_EQ(ring.GetFillLevel(), 12);
  ASSERT_EQ(ring.Read(12, &out), 12);
  EXPECT_EQ(std::vector<std::uint8_t>(out, out + 12), bytes);
}

}  // namespace
