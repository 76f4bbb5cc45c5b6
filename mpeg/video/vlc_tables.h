#pragma once
// The variable-length code tables of the video layer (ISO/IEC 13818-2 Annex
// B, which also covers ISO/IEC 11172-2), the coefficient scans and the other
// constant tables of the decoder. All tables are built at compile time from
// the code lists in vlc_tables.cpp and are read-only.
//
// Each table is looked up with a fixed number of leading bits of the bit
// window; an entry holds the decoded value and the code length, length 0
// marking bits that start no code.

#include <array>
#include <cstdint>

struct SVlcEntry {
  std::int16_t value;
  std::uint8_t length;
};

// A DCT coefficient code: run and level of Tables B-14 and B-15; the sign bit
// that follows a normal code is not counted in length, and is in taken
// (the bits a normal code and its sign take; length for the others).
struct SDctEntry {
  std::uint8_t run;     // kDctEndOfBlock, kDctEscape, kDctNoCode or 0..31
  std::uint8_t level;   // 1..40
  std::uint8_t length;  // 0: no code
  std::uint8_t taken;
};
constexpr std::uint8_t kDctEndOfBlock = 64;
constexpr std::uint8_t kDctEscape = 65;
// Bits that start no code: run kDctNoCode, length 0. The special runs are
// all 64 or more, so a decoder finds them with the runs that pass the block.
constexpr std::uint8_t kDctNoCode = 66;

// Macroblock type flags.
constexpr int kMbIntra = 1;
constexpr int kMbPattern = 2;
constexpr int kMbBackward = 4;
constexpr int kMbForward = 8;
constexpr int kMbQuant = 16;

// Table B-1 on 11 bits. Values 1..33 are increments; kMbaStuffing and
// kMbaEscape mark the two special codes.
constexpr std::int16_t kMbaStuffing = -1;
constexpr std::int16_t kMbaEscape = -2;
extern const std::array<SVlcEntry, 2048> kMacroblockAddressTable;

// Tables B-3 (P) and B-4 (B) on 6 bits: the flag set.
extern const std::array<SVlcEntry, 64> kMacroblockTypeP;
extern const std::array<SVlcEntry, 64> kMacroblockTypeB;

// Table B-9 on 9 bits: the 6-bit pattern, bit 5 for block 0.
extern const std::array<SVlcEntry, 512> kCodedBlockPatternTable;

// Table B-10 on 11 bits, the sign bit included: the signed motion_code.
extern const std::array<SVlcEntry, 2048> kMotionCodeTable;

// Tables B-12 (9 bits) and B-13 (10 bits): dct_dc_size.
extern const std::array<SVlcEntry, 512> kDcSizeLumaTable;
extern const std::array<SVlcEntry, 1024> kDcSizeChromaTable;

// Tables B-14 and B-15, each in one array looked up with the next 16 bits c
// of the window: codes whose first six bits are not all zero by the first 8
// bits (entry c >> 8, 0..255), the codes that start with six zeros by the
// 10 bits after those zeros (entry 256 + c, 256..1279). The two tables
// differ only in the codes of 10 bits (the range 512..1023 of c) and in the
// ranges of c from 1024 up.
constexpr int kDctTableSize = 256 + 1024;
extern const std::array<SDctEntry, kDctTableSize> kDctTable14;
extern const std::array<SDctEntry, kDctTableSize> kDctTable15;

// Scans: scan index to raster index; [0] zig-zag, [1] alternate.
extern const std::uint8_t kScanTables[2][64];

// The intra matrix default of ISO/IEC 13818-2 6.3.11, raster order.
extern const std::uint8_t kDefaultIntraMatrix[64];

// quantiser_scale for q_scale_type 1 (Table 7-6).
extern const std::uint8_t kNonLinearQuantiserScale[32];

// Frame rate x 1024 by frame_rate_code.
extern const std::int32_t kFrameRate1024[16];

// One code list entry, for the table tests: the code as a string of '0' and
// '1' (spaces ignored) and the value it stands for.
struct SCodeListEntry {
  const char* bits;
  int value;
};
struct SCodeList {
  const SCodeListEntry* entries;
  int count;
};
// The code lists the tables above are built from (for the table tests).
// DCT lists encode run * 256 + level, with 64 * 256 for end_of_block and
// 65 * 256 for escape; motion codes carry their sign bit in the code.
SCodeList GetMacroblockAddressCodes();
SCodeList GetMacroblockTypePCodes();
SCodeList GetMacroblockTypeBCodes();
SCodeList GetCodedBlockPatternCodes();
SCodeList GetMotionCodeCodes();
SCodeList GetDcSizeLumaCodes();
SCodeList GetDcSizeChromaCodes();
SCodeList GetDctTable14Codes();
SCodeList GetDctTable15Codes();
