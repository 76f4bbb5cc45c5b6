/*
 * Compresses 8-bit pixels into variable-width LZW codes, packed low bits first into
 * length-prefixed packets as in GIF image data. Compress extends the current string while a hash
 * table knows it, and otherwise emits its code and enters the longer string. Output packs codes
 * into bytes, which PutByte and FlushPacket gather and write. No zero-length closing packet is
 * written.
 */
#include "imaging/codecs/lzw_encoder.h"

#include "imaging/core/stream.h"

// Real keys are never negative, so -1 marks a free slot; stale entries in m_codes do no harm
// because a key is matched first.
void CLzwEncoder::ClearHash() { m_hashKeys.fill(-1); }

bool CLzwEncoder::Compress(CStream& out, const BYTE* pixels, int width, int height,
                           std::int64_t pitch) {
  m_out = &out;
  m_writeOk = true;
  m_accumulator = 0;
  m_pendingBits = 0;
  m_packetCount = 0;
  m_bits = kInitialBits;
  m_maxCode = (1 << kInitialBits) - 1;
  m_freeCode = kEndCode + 1;
  m_clearFlag = false;
  if (width < 1 || height < 1 || !pixels) return false;

  ClearHash();
  Output(kClearCode);
  int prefix = pixels[0];
  bool first = true;
  for (int y = 0; y < height; ++y) {
    const BYTE* row = pixels + static_cast<std::int64_t>(y) * pitch;
    for (int x = 0; x < width; ++x) {
      if (first) {  // the first pixel is the starting prefix
        first = false;
        continue;
      }
      const int c = row[x];
      const std::int32_t key = (c << kMaxBits) + prefix;
      // Pixel 3 after prefix 5 gives slot 53, and so does pixel 2 after prefix 21; the stored key
      // tells them apart.
      int i = (c << 4) ^ prefix;
      if (m_hashKeys[static_cast<std::size_t>(i)] == key) {
        prefix = m_codes[static_cast<std::size_t>(i)];
        continue;
      }
      bool found = false;
      if (m_hashKeys[static_cast<std::size_t>(i)] >= 0) {
        // From slot 0 a step of kHashSize would wrap back to the same slot for ever, hence 1.
        const int displacement = i == 0 ? 1 : kHashSize - i;
        for (;;) {
          i -= displacement;
          if (i < 0) i += kHashSize;
          if (m_hashKeys[static_cast<std::size_t>(i)] == key) {
            found = true;
            break;
          }
          // The free slot reached here is where the new string is entered below.
          if (m_hashKeys[static_cast<std::size_t>(i)] < 0) break;
        }
      }
      if (found) {
        prefix = m_codes[static_cast<std::size_t>(i)];
        continue;
      }
      // Must precede the increment of m_freeCode: Output compares that count with the current
      // width, and a decoder learns each entry one code later.
      Output(prefix);
      if (m_freeCode < kMaxMaxCode) {
        m_codes[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(m_freeCode++);
        m_hashKeys[static_cast<std::size_t>(i)] = key;
      } else {
        ClearHash();
        m_freeCode = kEndCode + 1;
        m_clearFlag = true;
        // The flag is already set, so the clear code itself still goes out at the old width and
        // the reset follows it.
        Output(kClearCode);
      }
      prefix = c;
    }
  }
  // A string is always pending here; a single-pixel picture yields the clear code, its pixel and
  // the end code.
  Output(prefix);
  Output(kEndCode);
  m_out = nullptr;
  return m_writeOk;
}

void CLzwEncoder::Output(int code) {
  // Codes 256 and 5 at 9 bits: the first emits 00 and leaves one set bit, the second makes 11 and
  // emits 0B, leaving two bits.
  m_accumulator &= (1u << m_pendingBits) - 1;
  m_accumulator |= static_cast<std::uint32_t>(code) << m_pendingBits;
  m_pendingBits += m_bits;
  while (m_pendingBits >= 8) {
    PutByte(static_cast<BYTE>(m_accumulator & 0xFF));
    m_accumulator >>= 8;
    m_pendingBits -= 8;
  }

  // The width grows once the next free code no longer fits, and returns to
  // 9 bits after a clear code.
  if (m_freeCode > m_maxCode || m_clearFlag) {
    if (m_clearFlag) {
      m_bits = kInitialBits;
      m_maxCode = (1 << m_bits) - 1;
      m_clearFlag = false;
    } else {
      ++m_bits;
      // Compress clears the table once m_freeCode reaches kMaxMaxCode, so the width cannot grow
      // past kMaxBits.
      m_maxCode = m_bits == kMaxBits ? kMaxMaxCode : (1 << m_bits) - 1;
    }
  }

  if (code == kEndCode) {
    while (m_pendingBits > 0) {
      PutByte(static_cast<BYTE>(m_accumulator & 0xFF));
      m_accumulator >>= 8;
      m_pendingBits -= 8;
    }
    // Padding out the last partial byte took the count below zero.
    m_pendingBits = 0;
    FlushPacket();
  }
}

void CLzwEncoder::PutByte(BYTE value) {
  m_packet[static_cast<std::size_t>(m_packetCount++)] = value;
  if (m_packetCount >= kPacketLimit) FlushPacket();
}

void CLzwEncoder::FlushPacket() {
  if (m_packetCount <= 0) return;
  if (m_out->WriteByte(static_cast<BYTE>(m_packetCount)) != 1 ||
      m_out->Write(m_packet.data(), m_packetCount) != m_packetCount) {
    // A failed write is only remembered; encoding runs on and Compress returns false at the end.
    m_writeOk = false;
  }
  m_packetCount = 0;
}
