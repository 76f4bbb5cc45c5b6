#pragma once
// The decoder's bit window: 64 bits of the video elementary stream, refilled
// 32 bits at a time from the video source. The valid bits are the low
// `bitCount` bits of the 64-bit value; the next bit of the stream is bit
// bitCount - 1. Outside a refill 32 <= bitCount <= 64, so up to 32 bits can
// always be looked at; the window holds whole bytes only.

#include <cstdint>
#include <cstring>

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

// The next 32 bits of the source, out of line, for a reader that has read
// up to its direct bytes' end (or had none): the position handed back (when
// next is not null), the word read, and the source's direct bytes after it.
struct SSourceWord {
  const std::uint8_t* next;
  const std::uint8_t* end;
  std::uint32_t word;
};
__attribute__((noinline)) inline SSourceWord NextSourceWord(CVideoBitSource* source, const std::uint8_t* next) {
  if (next != nullptr) {
    source->SetDirectPosition(next);
  }
  SSourceWord result;
  result.word = source->NextDword();
  source->DirectBytes(&result.next, &result.end);
  return result;
}

// The reading state of a window held in locals: the next bit at the top of
// the 64-bit value (the bits below the valid ones are 0 or the stream's own
// next bits, never anything else), so that the next
// 32 bits are a fixed shift and the sign bit after a code is the top bit;
// the same refill as CBitWindow (32 bits when no more than 32 are left)
// except after a code with its sign, which tops up from eight direct bytes
// at once (RefillFromBytes). The words come straight from the
// source's direct bytes, kept here, while four of them are left; the source
// is called only past them, and the position is handed back to it then and
// when the window ends.
class CBitCursor {
 public:
  std::uint32_t Peek32() const { return static_cast<std::uint32_t>(m_bits >> 32); }
  // The next n bits (1 <= n <= 32).
  std::uint32_t Peek(int n) const { return static_cast<std::uint32_t>(m_bits >> (64 - n)); }
  // The whole top of the window, the next bit first.
  std::uint64_t Top() const { return m_bits; }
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
  // Consumes a code of `length` bits (up to 31) and the sign bit after it,
  // taken = length + 1 bits; all ones for a set sign bit, else 0. A taken
  // from a table keeps the next code's position off the sign's work.
  int CodeAndSign(int length, int taken) {
    const std::int64_t sign = static_cast<std::int64_t>(m_bits << length) >> 63;
    m_bits <<= taken;
    m_count -= taken;
    RefillFromBytes();
    return static_cast<int>(sign);
  }
  int CodeAndSign(int length) { return CodeAndSign(length, length + 1); }
  // CodeAndSign for a caller that has made sure that the direct bytes reach
  // at least eight bytes past the read position after the code (see
  // DirectBytesLeft): the window is topped up without the test for them.
  int CodeAndSignInBytes(int length, int taken) {
    const std::int64_t sign = static_cast<std::int64_t>(m_bits << length) >> 63;
    m_bits <<= taken;
    m_count -= taken;
    TopUpFromBytes();
    return static_cast<int>(sign);
  }
  // Consume (1 <= n <= 32) under the same condition as CodeAndSignInBytes.
  void ConsumeInBytes(int n) {
    m_bits <<= n;
    m_count -= n;
    TopUpFromBytes();
  }
  // The direct bytes left at and after m_next (0 when there are none).
  std::ptrdiff_t DirectBytesLeft() const { return m_end - m_next; }
  // Tops the window up to 56..63 bits when fewer are left, under the
  // condition of CodeAndSignInBytes.
  void TopUpInBytes() {
    if (m_count < 56) {
      TopUpFromBytes();
    }
  }

  // A top-up split in two, under the condition of CodeAndSignInBytes, so
  // that the next code's look-up does not wait for the eight bytes' load:
  // ConsumeStartingTopUp consumes n bits (1 <= n <= 32) and moves the read
  // position and the count on as a top-up does, but gives the bytes' bits
  // back instead of placing them; until FinishTopUp places them, Top()
  // still holds the bits that followed the consumed ones down to the old
  // count (22 or more after a code and its sign of up to 17 bits when 39
  // or more were there before, enough for the look-up of the next code
  // and its sign), and nothing but a look-up may read the window.
  std::uint64_t ConsumeStartingTopUp(int n) {
    m_bits <<= n;
    m_count -= n;
    std::uint64_t bytes;
    std::memcpy(&bytes, m_next, 8);
    const std::uint64_t placed = __builtin_bswap64(bytes) >> m_count;
    m_next += (63 - m_count) >> 3;
    m_count |= 56;
    return placed;
  }
  void FinishTopUp(std::uint64_t placed) { m_bits |= placed; }
  // Consumes a code of `length` bits and its sign (taken bits in all) after
  // the top-up started since (placed), which it places, without another:
  // at least 39 bits are left after a code of up to 17 bits.
  int CodeAndSignAfterTopUp(int length, int taken, std::uint64_t placed) {
    const std::int64_t sign = static_cast<std::int64_t>(m_bits << length) >> 63;
    m_bits = (m_bits | placed) << taken;
    m_count -= taken;
    return static_cast<int>(sign);
  }

 protected:
  CBitCursor(std::uint64_t bits, int count, CVideoBitSource* source, const std::uint8_t* next,
             const std::uint8_t* end)
      : m_bits(bits), m_count(count), m_source(source), m_next(next), m_end(end) {}

  void Refill() {
    if (m_count <= 32) {
      m_bits |= static_cast<std::uint64_t>(NextWord()) << (32 - m_count);
      m_count += 32;
    }
  }

  // While eight direct bytes are left, tops the window up to 56..63 bits
  // without a branch on the count: the eight bytes at the read position
  // are placed below the valid bits and the position moves on by the whole
  // bytes that fitted. A code-by-code loop then never waits on a refill
  // test that goes one way or the other with the lengths of the codes. The
  // bits left below the valid ones are the stream's own next bits, which a
  // later refill ORs in again unchanged. Needs m_count < 64 (a code was
  // just taken).
  void RefillFromBytes() {
    if (m_end - m_next >= 8) [[likely]] {
      TopUpFromBytes();
    } else {
      Refill();
    }
  }
  void TopUpFromBytes() {
    std::uint64_t bytes;
    std::memcpy(&bytes, m_next, 8);
    m_bits |= __builtin_bswap64(bytes) >> m_count;
    m_next += (63 - m_count) >> 3;
    m_count |= 56;
  }

  std::uint32_t NextWord() {
    if (m_end - m_next >= 4) {
      const std::uint8_t* p = m_next;
      m_next += 4;
      return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
    }
    // Nothing is owed back while the source reads (also if it throws).
    const std::uint8_t* handed = m_next;
    m_next = nullptr;
    m_end = nullptr;
    const SSourceWord word = NextSourceWord(m_source, handed);
    m_next = word.next;
    m_end = word.end;
    return word.word;
  }

  std::uint64_t m_bits;
  int m_count;
  CVideoBitSource* m_source;
  const std::uint8_t* m_next;  // the direct bytes not yet read; null: none
  const std::uint8_t* m_end;
};

// A CBitWindow held in locals by a decoding loop (a slice's macroblocks), so
// that it stays out of the decoder's memory: taken from the window at the
// start and put back at the end (also when an exception leaves), with the
// source's read position. Nothing else may read the window or the source
// while one lives.
class CLocalBitWindow : public CBitCursor {
 public:
  // An empty window (bitCount 0, before the first refill) stays empty.
  explicit CLocalBitWindow(CBitWindow& window)
      : CBitCursor(window.bitCount > 0 ? window.bits << (64 - window.bitCount) : 0, window.bitCount, window.source,
                   nullptr, nullptr),
        m_window(window) {
    if (m_source != nullptr) {
      m_source->DirectBytes(&m_next, &m_end);
    }
  }
  ~CLocalBitWindow() {
    if (m_next != nullptr) {
      m_source->SetDirectPosition(m_next);
    }
    m_window.bits = m_count > 0 ? m_bits >> (64 - m_count) : 0;
    m_window.bitCount = m_count;
  }
  CLocalBitWindow(const CLocalBitWindow&) = delete;
  CLocalBitWindow& operator=(const CLocalBitWindow&) = delete;

 private:
  friend class CBorrowedBits;
  CBitWindow& m_window;
};

// A local window's state lent to an inner loop (a macroblock's blocks, a
// motion vector) as a value of its own, which the compiler keeps in
// registers where the window itself, passed by reference, stays in memory;
// given back when the loop ends, also when an exception leaves it.
class CBorrowedBits : public CBitCursor {
 public:
  explicit CBorrowedBits(CLocalBitWindow& window)
      : CBitCursor(window.m_bits, window.m_count, window.m_source, window.m_next, window.m_end), m_window(window) {}
  ~CBorrowedBits() {
    m_window.m_bits = m_bits;
    m_window.m_count = m_count;
    m_window.m_next = m_next;
    // The end moves only when the source was called. Copied on its own:
    // the two pointers copied together become one 16-byte load, which
    // waits for the two 8-byte stores of this copy's pointers to finish.
    if (m_window.m_end != m_end) {
      m_window.m_end = m_end;
    }
  }
  CBorrowedBits(const CBorrowedBits&) = delete;
  CBorrowedBits& operator=(const CBorrowedBits&) = delete;

 private:
  CLocalBitWindow& m_window;
};
