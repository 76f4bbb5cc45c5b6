#pragma once
// Constant tables of AC-3 decoding (ATSC A/52): frame sizes, the bit
// allocation tables and parameters, the quantiser levels and the transform
// window.

#include <cstdint>

namespace ac3 {

// Frame size code 0-37: bit rate in kbit/s and 16-bit words per frame for
// 48, 44.1 and 32 kHz. Codes 38-63 have no frame size.
int FrameBitRate(int frmsizecod);
int FrameWords(int fscod, int frmsizecod);

extern const std::uint8_t kLogAdd[260];
extern const std::int16_t kHearingThreshold[3][50];
extern const std::uint8_t kMaskTab[256];
extern const std::uint8_t kBandStart[51];
extern const std::uint8_t kBandSize[50];
extern const std::uint8_t kBapTab[64];

extern const int kSlowDecay[4];
extern const int kFastDecay[4];
extern const int kSlowGain[4];
extern const int kDbPerBit[4];
extern const int kFloor[8];
extern const int kFastGain[8];

// The transform window of A/52 (256 values to five decimals).
const double* Window();

}  // namespace ac3
