#pragma once
// The decoder's bit window: 64 bits of the video elementary stream, refilled
// 32 bits at a time from the video source. The valid bits are the low
// `bitCount` bits of the 64-bit value; the next bit of the stream is bit
// bitCount - 1. Outside a refill 32 <= bitCount <= 64, so up to 32 bits can
// always be looked at; the window holds whole bytes only.

#include <cstdint>

#include "mpeg/demux/video_bit_source.h"

class CBitWindow {
 public:
  // The two 32-bit halves of the window (bitHigh:bitLow) as one 64-bit value.
  std::uint64_t bits = 0;
  int bitCount = 0;
  CVideoBitSource* source = nullptr;

  std::uint32_t BitLow() const { return static_cast<std::uint32_t>(bits); }
  std::uint32_t BitHigh() const { return static_cast<std::uint32_t>(bits >> 32); }

  // Empties the window; the next alignment refills it.
  void Reset() {
    bits = 0;
    bitCount = 0;
  }

  // The next n bits (1 <= n <= 32), most significant first, not consumed.
  std::uint32_t Peek(int n) const {
    return static_cast<std::uint32_t>((bits << (64 - bitCount)) >> (64 - n));
  }
  // The next 32 bits as they stand (bitCount >= 32).
  std::uint32_t Peek32() const { return static_cast<std::uint32_t>(bits >> (bitCount - 32)); }

  void Refill() {
    bits = (bits << 32) | source->NextDword();
    bitCount += 32;
  }
  void Consume(int n) {
    bitCount -= n;
    if (bitCount <= 32) {
      Refill();
    }
  }
  std::uint32_t Get(int n) {
    const std::uint32_t value = Peek(n);
    Consume(n);
    return value;
  }
  std::uint32_t GetBit() { return Get(1); }

  // Drops the rest of the current byte.
  void Align() {
    bitCount -= bitCount & 7;
    if (bitCount <= 32) {
      Refill();
    }
  }
  // Aligns and passes over bytes until the next three bytes are the start
  // code prefix 00 00 01; Peek32() is then the start code (not consumed).
  void NextStartCode() {
    Align();
    while ((Peek32() >> 8) != 1) {
      Consume(8);
    }
  }
  // Aligns and searches for the 32-bit start code `code` (byte-aligned);
  // consumes it and returns true when found. The search runs through the
  // window and then goes on in the source (FindDword), with the last three
  // window bytes as history so that a code split between the two is found.
  // False when the source has no such code.
  bool FindStartCode(std::uint32_t code) {
    Align();
    while (bitCount > 32) {
      if (Peek32() == code) {
        Consume(32);
        return true;
      }
      bitCount -= 8;  // no refill: the window is searched down to 4 bytes
    }
    if (Peek32() == code) {
      Consume(32);
      return true;
    }
    const std::uint32_t history = static_cast<std::uint32_t>(bits) & 0xFFFFFF;
    Reset();
    if (!source->FindDword(code, history)) {
      return false;
    }
    Refill();
    return true;
  }
};

// The next 32 bits of the source, out of line: the loops that read through
// a CLocalBitWindow call it once per 32 bits, and keeping the source's
// buffer checks out of them leaves them their registers.
__attribute__((noinline)) inline std::uint32_t NextSourceWord(CVideoBitSource* source) {
  return source->NextDword();
}

// A CBitWindow held in locals by a decoding loop (a slice's macroblocks, a
// macroblock's blocks), so that it stays in registers: taken from the
// window at the start and put back at the end, with the same refill (32
// bits when no more than 32 are left, so the source is read at the same
// points). Nothing else may read the window while one lives. It keeps the
// next bit at the top of its 64-bit value: the next 32 bits are then a
// fixed shift, and the sign bit after a code is the top bit.
class CLocalBitWindow {
 public:
  explicit CLocalBitWindow(CBitWindow& window)
      : m_window(window), m_bits(window.bits << (64 - window.bitCount)), m_count(window.bitCount),
        m_source(window.source) {}
  ~CLocalBitWindow() {
    m_window.bits = m_bits >> (64 - m_count);
    m_window.bitCount = m_count;
  }
  CLocalBitWindow(const CLocalBitWindow&) = delete;
  CLocalBitWindow& operator=(const CLocalBitWindow&) = delete;

  std::uint32_t Peek32() const { return static_cast<std::uint32_t>(m_bits >> 32); }
  // The next n bits (1 <= n <= 32).
  std::uint32_t Peek(int n) const { return static_cast<std::uint32_t>(m_bits >> (64 - n)); }
  void Consume(int n) {
    m_bits <<= n;
    m_count -= n;
    Refill();
  }
  std::uint32_t Get(int n) {
    const std::uint32_t value = Peek(n);
    Consume(n);
    return value;
  }
  // Consumes a code of `length` bits (up to 31) and the sign bit after it;
  // all ones for a set sign bit, else 0.
  int CodeAndSign(int length) {
    const std::int64_t shifted = static_cast<std::int64_t>(m_bits << length);
    m_bits = static_cast<std::uint64_t>(shifted) << 1;
    m_count -= length + 1;
    Refill();
    return static_cast<int>(shifted >> 63);
  }

 private:
  void Refill() {
    if (m_count <= 32) {
      m_bits |= static_cast<std::uint64_t>(NextSourceWord(m_source)) << (32 - m_count);
      m_count += 32;
    }
  }

  CBitWindow& m_window;
  std::uint64_t m_bits;  // the next bit at the top; the bits below the valid ones are 0
  int m_count;
  CVideoBitSource* m_source;
};
