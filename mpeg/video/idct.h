#pragma once
// Inverse DCT of the video decoder: the full 8x8 transform and the reduced
// transforms that give 4x4, 2x2 or 1x1 samples from the same 64 coefficients
// (the reduced picture sizes). Blocks are 64 signed 16-bit coefficients in
// raster order, 16-byte aligned; every transform works in place:
//   8x8: the result replaces the block;
//   4x4: 16 values row by row in entries 0..15;
//   2x2: 4 values in entries 0..3;
//   1x1: entry 0.
// The rest of the block is left undefined.
//
// Each kind has a routine table with one entry per CPU level. The plain
// routines of level 0 define the results; the SSE2 8x8 transform of level 1
// computes the same integer algorithm and gives the same results for every
// block whose row-pass values fit in 16 bits (every block of a conforming
// stream). Level 2 (MMX without SSE2) uses the plain routines.

#include <array>
#include <cstdint>

#include "imaging/core/cpu_info.h"

using IdctRoutine = void (*)(std::int16_t* block);

// Integer Chen-Wang inverse DCT; outputs limited to -256..255.
void Idct8x8(std::int16_t* block);
// The reduced inverse DCT of the IJG JPEG library without rounding terms.
void Idct4x4(std::int16_t* block);
void Idct2x2(std::int16_t* block);
// entry 0 = entry 0 >> 3.
inline void Idct1x1(std::int16_t* block) { block[0] = static_cast<std::int16_t>(block[0] >> 3); }

#if defined(__SSE2__)
void Idct8x8Sse2(std::int16_t* block);
// The same transform without its shortcuts for sparse blocks (tests compare
// the two).
void Idct8x8Sse2Dense(std::int16_t* block);
// Idct8x8Sse2 followed by the adding (or, intra, storing plus 128) of the
// samples into eight rows of eight bytes, each limited to 0..255, without
// writing the transformed block back (the block is left undefined).
void Idct8x8AddSse2(std::int16_t* block, std::uint8_t* destination, int stride, bool intra);
#endif

// Where the AVX2 transform takes the coefficient of raster position
// `raster` (8 x row + column): the block is four 32-byte quarters, one per
// pair of columns the row pass multiplies together, (0, 4), (1, 7), (3, 5)
// and (2, 6); each quarter holds the pair of row r at 16-bit entries 2l
// (the first column) and 2l + 1, l being the row's lane. The lanes hold
// the rows in the order 0, 4, 1, 7 | 3, 5, 2, 6: the rows whose row pass
// outputs the column pass takes as one pair sit side by side, so that the
// turn from rows to columns between the passes is a few unpacks.
constexpr int Avx2BlockPosition(int raster) {
  constexpr int kQuarter[8] = {0, 1, 3, 2, 0, 2, 3, 1};
  constexpr int kHalf[8] = {0, 0, 0, 0, 1, 1, 1, 1};
  constexpr int kLane[8] = {0, 2, 6, 4, 1, 5, 7, 3};
  const int column = raster & 7;
  return 16 * kQuarter[column] + 2 * kLane[raster >> 3] + kHalf[column];
}

#if defined(CORVALA_MPEG_AVX2)
// The decoder's transform and adding at level 1 on processors with AVX2
// (HaveAvx2): the samples of Idct8x8AddSse2 on the same coefficients, for
// every block, from a block stored in the order of Avx2BlockPosition, as
// the coefficient decoder writes it for this routine; the row pass then
// loads its inputs as they are and every pass runs on eight 32-bit lanes at
// once. Blocks whose only coefficient is the DC term go to AddDc instead.
void Idct8x8AddPairedAvx2(const std::int16_t* block, std::uint8_t* destination, int stride, bool intra);
// The same, and the block's coefficients set to 0 after it (32-byte
// aligned), for a decoder that keeps one block cleared between its uses.
void Idct8x8AddPairedAvx2Clearing(std::int16_t* block, std::uint8_t* destination, int stride, bool intra);
// The adding of Idct8x8AddPairedAvx2 (non-intra) for a block whose only
// coefficient is `value` at entry `stored` of the paired order: the row
// pass of that row alone, then the column pass.
void Idct8x8AddSingleAvx2(int stored, int value, std::uint8_t* destination, int stride);
#endif
// Whether the processor runs AVX2 code (checked once per process); false
// where the build has no AVX2 forms.
bool HaveAvx2();

extern const std::array<IdctRoutine, kCpuLevelCount> kIdct8x8Routines;
extern const std::array<IdctRoutine, kCpuLevelCount> kIdct4x4Routines;
extern const std::array<IdctRoutine, kCpuLevelCount> kIdct2x2Routines;

// The result of Idct8x8 for a block whose only non-zero coefficient is the
// DC term: every sample is this value.
inline int IdctDcOnlyValue(int dc) {
  const int v = (dc * 8 + 32) >> 6;
  return v < -256 ? -256 : (v > 255 ? 255 : v);
}
