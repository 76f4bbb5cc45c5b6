#pragma once
// CMpegBitWriter: packs values of any width, most significant bit first,
// into the byte stream of one elementary stream. Bits gather in a 32-bit
// accumulator and leave as whole words; byte-wise output happens only at
// Flush.
//
// PutBits refuses (std::invalid_argument) a value that does not fit its
// width and a width outside 1..32: a field is never written masked or
// spilling into its neighbours.

#include <cstdint>

class CElementaryStreamBuffer;

class CMpegBitWriter {
 public:
  explicit CMpegBitWriter(CElementaryStreamBuffer* sink = nullptr) : m_sink(sink) {}

  void SetSink(CElementaryStreamBuffer* sink) { m_sink = sink; }
  CElementaryStreamBuffer* GetSink() const { return m_sink; }

  // Appends the low count bits of value (1..32).
  void PutBits(std::uint32_t value, int count) {
    if (count < 1 || count > 32 || (count < 32 && (value >> count) != 0)) {
      RefuseBits(value, count);
    }
    const int n = m_held + count;
    m_total += static_cast<std::uint64_t>(count);
    if (n <= 32) {
      if (count > 0) {
        m_accumulator |= static_cast<std::uint32_t>(static_cast<std::uint64_t>(value) << (32 - n));
      }
      m_held = n;
      return;
    }
    const int rest = n - 32;
    if (m_held < 32) {
      m_accumulator |= static_cast<std::uint32_t>(value >> rest);
    }
    WriteAccumulator();
    m_held = rest;
    m_accumulator = static_cast<std::uint32_t>(static_cast<std::uint64_t>(value) << (32 - rest));
  }

  // Pads with 0 bits up to a multiple of 8 held bits.
  void AlignToByte();
  // Aligns, then appends bits / 8 zero bytes.
  void PutZeroBytes(std::int64_t bits);
  // Aligns and hands the held whole bytes to the sink.
  void Flush();
  // Clears the accumulator, the counts and the sink.
  void Reset();
  // Total bits put (padding included).
  double GetBitCount() const { return static_cast<double>(m_total); }
  std::uint64_t GetBitCount64() const { return m_total; }
  // Sets the total; clears the accumulator and held bits.
  void Init(std::uint64_t total);
  // Counts bits that the caller wrote into the sink itself after Flush.
  void AccountBytes(std::uint64_t bits);

  int GetHeldBits() const { return m_held; }

 private:
  [[noreturn]] static void RefuseBits(std::uint32_t value, int count);
  void WriteAccumulator();

  CElementaryStreamBuffer* m_sink;
  std::uint32_t m_accumulator = 0;
  int m_held = 0;
  std::uint64_t m_total = 0;
  int m_spare = 0;
};
