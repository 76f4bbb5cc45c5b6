#pragma once
// Bit reader over an H.264 / VC-1 elementary-stream payload. Every byte
// taken in skips an emulation-prevention byte (a 03 after two 00 bytes);
// past the end zero bytes are shifted in, so reads never leave the buffer.

#include <cstdint>

class EsBitReader {
 public:
  EsBitReader(const std::uint8_t* begin, const std::uint8_t* end);

  // n of 0..32 bits, most significant first; n <= 0 gives 0.
  std::uint32_t ReadBits(int n);
  void SkipBits(int n);
  std::uint32_t ReadBit() { return ReadBits(1); }
  // Exp-Golomb codes; more than 31 leading zeros set the error -101 and give 0.
  std::uint32_t ReadUe();
  std::int32_t ReadSe();
  // The next bit without taking it.
  std::uint32_t PeekBit();
  // True once reads went past the end of the data.
  bool Exhausted() const { return cur_ >= end_ && bits_ < overrun_; }

  int error = 0;

 private:
  void Fill();

  const std::uint8_t* start_;
  const std::uint8_t* cur_;
  const std::uint8_t* end_;
  std::uint64_t cache_ = 0;  // next bits, left-aligned
  int bits_ = 0;             // valid bits in the cache
  int overrun_ = 0;          // zero bits shifted in past the end
  int zeros_ = 0;            // 00 bytes just taken in
};
