#pragma once
// The Layer II tables of ISO/IEC 11172-3 and its low sampling frequency
// extension, shared by the Layer II decoder and encoder: the quantisation
// classes and the bit-allocation tables with their choice by mode, bit rate
// and sampling frequency.

#include <cstdint>

#include "mpeg/audio/mpeg_audio_header.h"

// A quantisation class: number of levels, bits per code, grouped (three
// samples in one code).
struct QuantClass {
  int levels;
  int bits;
  bool grouped;
};

// Class 0 is "no allocation".
inline constexpr QuantClass kClasses[18] = {
    {0, 0, false},     {3, 5, true},      {5, 7, true},       {7, 3, false},     {9, 10, true},
    {15, 4, false},    {31, 5, false},    {63, 6, false},     {127, 7, false},   {255, 8, false},
    {511, 9, false},   {1023, 10, false}, {2047, 11, false},  {4095, 12, false}, {8191, 13, false},
    {16383, 14, false}, {32767, 15, false}, {65535, 16, false},
};

// Indices into kClasses by allocation value for the subband groups of the
// Layer II allocation tables.
inline constexpr std::uint8_t kAllocA0[16] = {0, 1, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
inline constexpr std::uint8_t kAllocA1[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 17};
inline constexpr std::uint8_t kAllocA2[8] = {0, 1, 2, 3, 4, 5, 6, 17};
inline constexpr std::uint8_t kAllocA3[4] = {0, 1, 2, 17};
inline constexpr std::uint8_t kAllocC0[16] = {0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
inline constexpr std::uint8_t kAllocC1[8] = {0, 1, 2, 4, 5, 6, 7, 8};
inline constexpr std::uint8_t kAllocL0[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
inline constexpr std::uint8_t kAllocL2[4] = {0, 1, 2, 4};

// A Layer II allocation table: per subband the field width and the class
// list.
struct AllocTable {
  int limit;
  struct Group {
    int firstSubband;
    int bits;
    const std::uint8_t* classes;
  } groups[4];
  int groupCount;
};

inline constexpr AllocTable kTableA = {27, {{0, 4, kAllocA0}, {3, 4, kAllocA1}, {11, 3, kAllocA2}, {23, 2, kAllocA3}}, 4};
inline constexpr AllocTable kTableB = {30, {{0, 4, kAllocA0}, {3, 4, kAllocA1}, {11, 3, kAllocA2}, {23, 2, kAllocA3}}, 4};
inline constexpr AllocTable kTableC = {8, {{0, 4, kAllocC0}, {2, 3, kAllocC1}, {}, {}}, 2};
inline constexpr AllocTable kTableD = {12, {{0, 4, kAllocC0}, {2, 3, kAllocC1}, {}, {}}, 2};
inline constexpr AllocTable kTableLsf = {30, {{0, 4, kAllocL0}, {4, 3, kAllocC1}, {11, 2, kAllocL2}, {}}, 3};

// The Layer II table of a frame; null for combinations without one.
const AllocTable* ChooseTable(const MpegAudioHeader& h);

// The table a decoder takes for a frame: ChooseTable's, and for a mode and
// bit rate without one (mono above 192 kbit/s, stereo at 32 to 56 or 80)
// the table the standard gives for the same bit rate per channel, which is
// what encoders that write such frames allocate with.
const AllocTable* ChooseDecodingTable(const MpegAudioHeader& h);

// The allocation table's group holding subband sb.
inline const AllocTable::Group& GroupOf(const AllocTable& table, int sb) {
  int g = 0;
  while (g + 1 < table.groupCount && sb >= table.groups[g + 1].firstSubband) ++g;
  return table.groups[g];
}
