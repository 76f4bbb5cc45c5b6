#include "libs/teletext/core/hamming.h"

#include <array>

namespace {

// The sixteen Hamming 8/4 code words of data 0-15 (ETS 300 706, table 3).
constexpr BYTE kCodeWords[16] = {0x15, 0x02, 0x49, 0x5E, 0x64, 0x73, 0x38, 0x2F,
                                 0xD0, 0xC7, 0x8C, 0x9B, 0xA1, 0xB6, 0xFD, 0xEA};

constexpr int BitCount(unsigned value) {
  int count = 0;
  for (; value != 0; value &= value - 1) ++count;
  return count;
}

constexpr BYTE ReverseNibble(BYTE value) {
  return static_cast<BYTE>(((value & 1) << 3) | ((value & 2) << 1) | ((value & 4) >> 1) | ((value & 8) >> 3));
}

// The code has a distance of four: a byte within one bit of a code word
// belongs to it, any other byte has two or more errors.
constexpr std::array<BYTE, 256> MakeDecodeTable(bool reversed) {
  std::array<BYTE, 256> table{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    BYTE value = 0xFF;
    for (BYTE data = 0; data < 16; ++data) {
      if (BitCount(byte ^ kCodeWords[data]) <= 1) value = reversed ? ReverseNibble(data) : data;
    }
    table[byte] = value;
  }
  return table;
}

constexpr std::array<BYTE, 256> MakeReversedTable() {
  std::array<BYTE, 256> table{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    unsigned reversed = 0;
    for (int bit = 0; bit < 8; ++bit) {
      if ((byte >> bit) & 1) reversed |= 0x80u >> bit;
    }
    table[byte] = static_cast<BYTE>(reversed);
  }
  return table;
}

}  // namespace

constinit const std::array<BYTE, 256> kHamming84Decode = MakeDecodeTable(false);
constinit const std::array<BYTE, 256> kHamming84ReversedDecode = MakeDecodeTable(true);
constinit const std::array<BYTE, 256> kBitReversed = MakeReversedTable();

WORD Hamming2418Field(BYTE b0, BYTE b1, BYTE b2, BYTE mode) {
  // D8-D11 are bits 3-6 of b1, D12 is bit 0 of b2.
  const unsigned fieldMode = ((b1 >> 3) & 0x0F) | ((b2 & 1u) << 4);
  if (fieldMode != mode) return 0;
  unsigned d[19] = {};  // d[1] .. d[18]
  d[1] = (b0 >> 2) & 1;
  for (int i = 0; i < 3; ++i) d[2 + i] = (b0 >> (4 + i)) & 1;
  for (int i = 0; i < 7; ++i) d[5 + i] = (b1 >> i) & 1;
  for (int i = 0; i < 7; ++i) d[12 + i] = (b2 >> i) & 1;
  unsigned result = 0;
  for (int i = 0; i < 7; ++i) result |= d[7 - i] << i;         // D7 ... D1 in bits 0-6
  for (int i = 0; i < 6; ++i) result |= d[18 - i] << (8 + i);  // D18 ... D13 in bits 8-13
  return static_cast<WORD>(result);
}

DWORD Hamming2418(DWORD data) {
  // Codeword positions 1-24 in transmission order: parity bits at 1, 2,
  // 4, 8, 16 and 24, the data bits D1-D18 at the others.
  unsigned bits[25] = {};
  int d = 0;
  for (int position = 1; position <= 23; ++position) {
    if (position == 1 || position == 2 || position == 4 || position == 8 || position == 16) continue;
    bits[position] = (data >> d) & 1;
    ++d;
  }
  for (int test = 1; test <= 16; test <<= 1) {
    unsigned sum = 0;
    for (int position = 1; position <= 23; ++position) {
      if ((position & test) != 0 && position != test) sum ^= bits[position];
    }
    bits[test] = sum ^ 1u;  // odd parity over the test
  }
  unsigned all = 0;
  for (int position = 1; position <= 23; ++position) all ^= bits[position];
  bits[24] = all ^ 1u;
  DWORD word = 0;
  for (int position = 1; position <= 24; ++position) {
    const int byte = (position - 1) / 8;
    const int bit = (position - 1) % 8;
    word |= static_cast<DWORD>(bits[position]) << ((2 - byte) * 8 + bit);
  }
  return word;
}
