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
