/*
 * Serves bits from the top of a 64-bit cache that Fill tops up byte by byte; the Exp-Golomb reads
 * build on ReadBits, and the zero-run count lives across refills so that an escape split between
 * two refills is still dropped.
 */
#include "dvdformat/streams/es_bit_reader.h"

EsBitReader::EsBitReader(const std::uint8_t* begin, const std::uint8_t* end)
    : start_(begin), cur_(begin), end_(end != nullptr && begin != nullptr && end > begin ? end : begin) {}

void EsBitReader::Fill() {
  // Stops at 57 or more valid bits, enough for the largest single read of 32.
  while (bits_ <= 56) {
    std::uint64_t byte = 0;
    if (cur_ < end_) {
      const std::uint8_t b = *cur_++;
      if (zeros_ >= 2 && b == 3) {
        zeros_ = 0;
        continue;
      }
      zeros_ = b == 0 ? zeros_ + 1 : 0;
      byte = b;
    } else {
      overrun_ += 8;
    }
    cache_ |= byte << (56 - bits_);
    bits_ += 8;
  }
}

std::uint32_t EsBitReader::ReadBits(int n) {
  if (n <= 0) return 0;
  if (n > 32) n = 32;
  Fill();
  const auto v = static_cast<std::uint32_t>(cache_ >> (64 - n));
  cache_ <<= n;
  bits_ -= n;
  return v;
}

void EsBitReader::SkipBits(int n) {
  while (n > 32) {
    ReadBits(32);
    n -= 32;
  }
  ReadBits(n);
}

std::uint32_t EsBitReader::PeekBit() {
  Fill();
  return static_cast<std::uint32_t>(cache_ >> 63);
}

std::uint32_t EsBitReader::ReadUe() {
  Fill();
  int zeros = 0;
  while (zeros < 32 && (cache_ >> 63) == 0) {
    cache_ <<= 1;
    --bits_;
    ++zeros;
    if (bits_ <= 32) Fill();
  }
  if (zeros > 31) {
    error = -101;
    return 0;
  }
  // Drops the 1 that ends the prefix. Bits 00101 have two zeros, so the value is 4 - 1 + 1 = 4.
  ReadBits(1);
  if (zeros == 0) return 0;
  return (std::uint32_t{1} << zeros) - 1 + ReadBits(zeros);
}

std::int32_t EsBitReader::ReadSe() {
  const std::uint32_t k = ReadUe();
  // Codes 1, 2, 3, 4 map to 1, -1, 2, -2.
  const auto magnitude = static_cast<std::int32_t>((k + 1) / 2);
  return (k & 1) != 0 ? magnitude : -magnitude;
}
