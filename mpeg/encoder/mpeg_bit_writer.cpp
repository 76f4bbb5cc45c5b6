/*
 * Handles what lies outside the inline PutBits: padding, flushing and resetting. Padding goes
 * through PutBits and so counts in the total; without a sink, bits are counted but dropped.
 */
#include "mpeg/encoder/mpeg_bit_writer.h"

#include <stdexcept>
#include <string>

#include "mpeg/encoder/elementary_stream_buffer.h"

void CMpegBitWriter::RefuseBits(std::uint32_t value, int count) {
  throw std::invalid_argument("bit field of " + std::to_string(count) + " bits cannot hold " + std::to_string(value));
}

void CMpegBitWriter::WriteAccumulator() {
  if (m_sink != nullptr) {
    m_sink->WriteWord(m_accumulator);
  }
  m_accumulator = 0;
}

void CMpegBitWriter::AlignToByte() {
  // With 13 bits held the pad is 3; with 16 the outer mask turns 8 into 0, a width PutBits would
  // refuse.
  const int pad = (8 - (m_held & 7)) & 7;
  if (pad != 0) {
    PutBits(0, pad);
  }
}

void CMpegBitWriter::PutZeroBytes(std::int64_t bits) {
  AlignToByte();
  // Bits beyond a whole byte are ignored: 50 gives 6 bytes, put as 4 and then 2.
  for (std::int64_t bytes = bits / 8; bytes > 0;) {
    const int chunk = bytes >= 4 ? 4 : static_cast<int>(bytes);
    PutBits(0, chunk * 8);
    bytes -= chunk;
  }
}

void CMpegBitWriter::Flush() {
  AlignToByte();
  if (m_held > 0 && m_sink != nullptr) {
    std::uint8_t bytes[4];
    const int count = m_held / 8;
    // The oldest bits sit highest: 24 held bits leave by shifts of 24, 16 and 8.
    for (int i = 0; i < count; ++i) {
      bytes[i] = static_cast<std::uint8_t>(m_accumulator >> (24 - 8 * i));
    }
    m_sink->WriteBytes(count, bytes);
  }
  m_accumulator = 0;
  m_held = 0;
}

void CMpegBitWriter::Reset() {
  m_accumulator = 0;
  m_held = 0;
  m_total = 0;
  m_spare = 0;
  if (m_sink != nullptr) {
    m_sink->Reset();
  }
}

void CMpegBitWriter::Init(std::uint64_t total) {
  m_total = total;
  m_accumulator = 0;
  m_held = 0;
  m_spare = 0;
}

void CMpegBitWriter::AccountBytes(std::uint64_t bits) {
  m_total += bits;
  m_held = 0;
}
