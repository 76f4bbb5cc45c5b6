#pragma once
// CLzwEncoder: GIF's variable-width LZW compression of 8-bit pixel indices,
// written as the image data sub-blocks of a GIF picture.
//
// Codes start 9 bits wide (clear code 256, end code 257, first free code
// 258) and grow to 12 bits; when the 4,096 codes are used up the table is
// cleared and a clear code is sent. Codes are packed least significant bit
// first into packets of at most 254 bytes, each written as its length byte
// and the bytes. The string table is an open-addressed hash of 5,003 slots
// kept in the object, so compressing allocates nothing.

#include <array>
#include <cstdint>

#include "platform/win/types.h"

class CStream;

class CLzwEncoder {
 public:
  static constexpr int kHashSize = 5003;
  static constexpr int kMaxBits = 12;
  static constexpr int kMaxMaxCode = 1 << kMaxBits;  // 4096
  static constexpr int kInitialBits = 9;              // minimum code size 8, plus one
  static constexpr int kClearCode = 256;
  static constexpr int kEndCode = 257;
  static constexpr int kPacketLimit = 254;

  CLzwEncoder() = default;
  CLzwEncoder(const CLzwEncoder&) = delete;
  CLzwEncoder& operator=(const CLzwEncoder&) = delete;

  // Compresses width x height indices, rows top to bottom (each `pitch`
  // bytes after the previous), into sub-blocks on `out`. The block
  // terminator is not written. True when every write succeeded.
  bool Compress(CStream& out, const BYTE* pixels, int width, int height, std::int64_t pitch);

 private:
  void ClearHash();
  void Output(int code);
  void PutByte(BYTE value);
  void FlushPacket();

  std::array<std::int32_t, kHashSize> m_hashKeys{};
  std::array<std::uint16_t, kHashSize> m_codes{};
  std::uint32_t m_accumulator = 0;
  int m_pendingBits = 0;
  int m_bits = kInitialBits;
  int m_maxCode = (1 << kInitialBits) - 1;
  int m_freeCode = kEndCode + 1;
  bool m_clearFlag = false;
  std::array<BYTE, kPacketLimit> m_packet{};
  int m_packetCount = 0;
  CStream* m_out = nullptr;
  bool m_writeOk = true;
};
