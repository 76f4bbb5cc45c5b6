#pragma once
// CAc3DitherGenerator: the pseudo-random source of the AC-3 dither. It is the
// classic linear congruential generator of the C library's rand with
// RAND_MAX 32767 (state = state * 214013 + 2531011, value = bits 16-30),
// owned by one decoder, so decoders on different threads neither share nor
// disturb each other's sequence and the output is the same on every run.

#include <cstdint>

class CAc3DitherGenerator {
 public:
  // Seed 0 is the state after Seed(0).
  void Seed(std::uint32_t seed) { m_state = seed; }
  // The next value, 0-32767.
  int Next() {
    m_state = m_state * 214013u + 2531011u;
    return static_cast<int>((m_state >> 16) & 0x7FFF);
  }

 private:
  std::uint32_t m_state = 0;
};
