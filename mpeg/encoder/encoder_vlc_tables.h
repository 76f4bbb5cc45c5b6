#pragma once
// The code tables of the video encoder: (code, length) for every value of
// the macroblock-layer tables of ISO/IEC 13818-2 Annex B. They are built
// once from the code lists that the decoder's tables come from, so encoder
// and decoder share one source of truth.

#include <cstdint>

struct SVlcCode {
  std::uint32_t code = 0;
  int length = 0;  // 0: no code
};

struct SEncoderVlcTables {
  SVlcCode addressIncrement[34];  // 1..33
  SVlcCode addressEscape;
  SVlcCode macroblockTypeI[32];   // by flags
  SVlcCode macroblockTypeP[32];
  SVlcCode macroblockTypeB[32];
  SVlcCode codedBlockPattern[64];
  SVlcCode motionCode[33];        // -16..16 at [c + 16], sign bit included
  SVlcCode dcSizeLuma[12];
  SVlcCode dcSizeChroma[12];
  // [table][run 0..31][level 1..40], sign bit not included.
  SVlcCode dct[2][32][41];
  SVlcCode endOfBlock[2];
};

const SEncoderVlcTables& EncoderVlcTables();
