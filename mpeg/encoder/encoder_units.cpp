/*
 * Splits a 27 MHz tick count into a 33-bit 90 kHz base and the remainder.
 */
#include "mpeg/encoder/encoder_units.h"

#include <cmath>

MuxTimecode MakeTimecode(double ticks27MHz) {
  MuxTimecode code;
  // Negated so that NaN gives zero too.
  if (!(ticks27MHz > 0.0)) {
    return code;
  }
  const auto ticks = static_cast<std::uint64_t>(std::floor(ticks27MHz));
  const std::uint64_t base = ticks / 300;
  code.extension = static_cast<int>(ticks % 300);
  code.low = static_cast<std::uint32_t>(base & 0xFFFFFFFFu);
  code.high = static_cast<int>((base >> 32) & 1);
  return code;
}
