/*
 * Splits 27 MHz ticks into a 33-bit count of 300-tick units and a remainder, and joins them again;
 * addition goes through the joined form.
 */
#include "mpeg/mux/mux_timecode.h"

#include <cmath>
#include <cstdint>

MuxTimecode MakeMuxTimecode(double ticks, bool mpeg1) {
  MuxTimecode code;
  // The negated comparison also sends NaN to the default code.
  if (!(ticks > 0.0)) return code;
  const auto whole = static_cast<std::uint64_t>(std::floor(ticks));
  const std::uint64_t base = whole / 300;
  if (base >= (std::uint64_t{1} << 32)) {
    code.high = 1;
    code.low = static_cast<std::uint32_t>((base - (std::uint64_t{1} << 32)) & 0xFFFFFFFFu);
  } else {
    code.low = static_cast<std::uint32_t>(base);
  }
  code.extension = mpeg1 ? 0 : static_cast<int>(whole % 300);
  return code;
}

double TimecodeToTicks(const MuxTimecode& code) {
  return static_cast<double>(code.high) * 4294967296.0 * 300.0 + static_cast<double>(code.low) * 300.0 +
         code.extension;
}

void AddToTimecode(double deltaTicks, MuxTimecode& code, bool mpeg1) {
  // With mpeg1 each addition drops the remainder: 299 ticks added to zero leave zero.
  code = MakeMuxTimecode(TimecodeToTicks(code) + deltaTicks, mpeg1);
}
