#pragma once
// The error-protection codes of teletext (ETS 300 706, section 8): Hamming
// 8/4 for addresses and control nibbles, Hamming 24/18 for the triplets of
// packets X/26 and the bit reversal of DVB data units. Table lookups only.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/win/types.h"

// Hamming 8/4 decoding per byte: the data bits D1-D4 (byte bits 1, 3, 5,
// 7) as bits 0-3, a single bit error corrected, 0xFF for two errors.
extern const std::array<BYTE, 256> kHamming84Decode;
// The same with the four data bits in reverse order (D1 in bit 3).
extern const std::array<BYTE, 256> kHamming84ReversedDecode;
// Each byte with its bit order reversed.
extern const std::array<BYTE, 256> kBitReversed;

inline BYTE Hamming84(BYTE byte) { return kHamming84Decode[byte]; }
inline BYTE Hamming84Reversed(BYTE byte) { return kHamming84ReversedDecode[byte]; }
inline BYTE ReverseBitOrder(BYTE byte) { return kBitReversed[byte]; }

// `count` bytes from `in` to `out`, each with its bit order reversed (the
// two may not overlap). Eight bytes at a time swap their bit pairs,
// nibble pairs and nibbles within every byte; the rest by the table.
inline void ReverseBitOrder(const BYTE* in, BYTE* out, std::size_t count) {
  std::size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, in + i, sizeof word);
    word = ((word >> 1) & 0x5555555555555555ull) | ((word & 0x5555555555555555ull) << 1);
    word = ((word >> 2) & 0x3333333333333333ull) | ((word & 0x3333333333333333ull) << 2);
    word = ((word >> 4) & 0x0F0F0F0F0F0F0F0Full) | ((word & 0x0F0F0F0F0F0F0F0Full) << 4);
    std::memcpy(out + i, &word, sizeof word);
  }
  for (; i < count; ++i) out[i] = kBitReversed[in[i]];
}

// Reads one X/26 triplet (three bytes as transmitted) without error
// correction. D1 is bit 2 of b0, D2-D4 bits 4-6 of b0, D5-D11 bits 0-6 of
// b1, D12-D18 bits 0-6 of b2. The triplet matches when D8-D11 (as bits
// 0-3) and D12 (as bit 4) equal `mode`; then the result holds D7 ... D1 in
// bits 0-6 and D18 ... D13 in bits 8-13, else it is 0.
WORD Hamming2418Field(BYTE b0, BYTE b1, BYTE b2, BYTE mode);

// Hamming 24/18 encoding: the 18 data bits (D1 in bit 0) become the
// codeword with odd parity in all six tests, the first transmitted byte in
// bits 16-23, the second in bits 8-15, the third in bits 0-7.
DWORD Hamming2418(DWORD data);
