#pragma once
// Time codes of the multiplexer: 27 MHz tick values and their 33-bit 90 kHz
// form with the 27 MHz extension (MPEG-2 syntax) or without (MPEG-1).

#include "mpeg/encoder/encoder_units.h"

// ticks -> time code; mpeg1 leaves the extension 0. Negative times give 0.
MuxTimecode MakeMuxTimecode(double ticks, bool mpeg1);
double TimecodeToTicks(const MuxTimecode& code);
void AddToTimecode(double deltaTicks, MuxTimecode& code, bool mpeg1);
inline bool TimecodeLessOrEqual(const MuxTimecode& a, const MuxTimecode& b) {
  return TimecodeToTicks(a) <= TimecodeToTicks(b);
}
inline double TimecodeDifference(const MuxTimecode& a, const MuxTimecode& b) {
  return TimecodeToTicks(a) - TimecodeToTicks(b);
}
