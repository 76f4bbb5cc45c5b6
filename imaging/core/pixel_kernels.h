#pragma once
// Row kernels of the pixel engine: rows of 32-bit pixels (four bytes a
// pixel, in stored order) and 16-bit working rows in which every byte of a
// pixel is widened to one unsigned 16-bit lane (one pixel = four lanes).
// Counts are in pixels; no alignment is required.
//
// Every kernel with a vector form has a routine table of three entries
// indexed by the CPU level (cpu_info.h): [0] plain C++, [1] SSE2, [2] the
// same as [1] (no MMX on x86-64). The plain routine defines the result; the
// SSE2 routine gives exactly the same bytes. The named functions dispatch
// through the table by the current level.
//
// Arithmetic: every product is an unsigned 16 x 16-bit multiply keeping the
// high 16 bits ((x * y) >> 16, truncating); "clamp" reads a 16-bit lane as
// signed and limits it to 0..255; lane sums wrap modulo 65536 unless stated.

#include <array>
#include <cstdint>

#include "imaging/core/cpu_info.h"

// dst[t] = src[t] over 4n lanes.
using ExpandRow8Routine = void (*)(std::uint16_t* dst, const std::uint8_t* src, int n);
void ExpandRow8Mmx(std::uint16_t* dst, const std::uint8_t* src, int n);
extern const std::array<ExpandRow8Routine, kCpuLevelCount> kExpandRow8Table;

// dst[t] = clamp(src[t]).
using PackRow16Routine = void (*)(std::uint8_t* dst, const std::uint16_t* src, int n);
void PackRow16Mmx(std::uint8_t* dst, const std::uint16_t* src, int n);
extern const std::array<PackRow16Routine, kCpuLevelCount> kPackRow16Table;

// acc[t] = (acc[t] + src[t]) mod 65536.
using AccumulateRowRoutine = void (*)(std::uint16_t* acc, const std::uint16_t* src, int n);
void AccumulateRowMmx(std::uint16_t* acc, const std::uint16_t* src, int n);
extern const std::array<AccumulateRowRoutine, kCpuLevelCount> kAccumulateRowTable;

// acc[t] = (acc[t] + ((src[t] * w) >> 16)) mod 65536; low 16 bits of w used.
using AddWeightedRowRoutine = void (*)(std::uint16_t* acc, const std::uint16_t* src, int n,
                                       std::uint32_t weight);
void AddWeightedRowMmx(std::uint16_t* acc, const std::uint16_t* src, int n, std::uint32_t weight);
extern const std::array<AddWeightedRowRoutine, kCpuLevelCount> kAddWeightedRowTable;

// s = (src[t] * a) >> 16; dst[t] = clamp((((carry[t] + s) mod 65536) * b) >> 16);
// carry[t] = src[t] - s. Low 16 bits of split a and scale b used.
using TrailBlendRowRoutine = void (*)(std::uint8_t* dst, int n, std::uint32_t split,
                                      std::uint32_t scale, std::uint16_t* carry,
                                      const std::uint16_t* src);
void TrailBlendRowMmx(std::uint8_t* dst, int n, std::uint32_t split, std::uint32_t scale,
                      std::uint16_t* carry, const std::uint16_t* src);
extern const std::array<TrailBlendRowRoutine, kCpuLevelCount> kTrailBlendRowTable;

// dst[t] = clamp(((first[t] * w) >> 16) + ((second[t] * (65535 - w)) >> 16));
// low 16 bits of w used.
using CrossFadeRowRoutine = void (*)(std::uint8_t* dst, const std::uint16_t* first,
                                     const std::uint16_t* second, std::uint32_t weight, int n);
void CrossFadeRowMmx(std::uint8_t* dst, const std::uint16_t* first, const std::uint16_t* second,
                     std::uint32_t weight, int n);
extern const std::array<CrossFadeRowRoutine, kCpuLevelCount> kCrossFadeRowTable;

// The plain cross-fade used by callers at level 0 (its own rounding): lanes
// 0-2 of each pixel only, dst = ((first * w + second * (65536 - w)) >> 16)
// modulo 256 in 32-bit arithmetic (w from 0 to 65536); byte 3 of each
// destination pixel is not written.
void CrossFadeRowC(std::uint8_t* dst, const std::uint16_t* first, const std::uint16_t* second,
                   std::uint32_t weight, int n);

// Horizontal linear interpolation of m source pixels to n working pixels
// (enlarging): step = floor(m * 65536 / n); output i sits at p = i * step,
// k = p >> 16 held at most at m - 2, f = p & 0xFFFF, and each lane is
// ((src[k+1] * f) >> 16) + ((src[k] * (65535 - f)) >> 16).
// A one-pixel row uses its pixel on both sides; an empty row gives zeros.
using LinearRowRoutine = void (*)(std::uint16_t* dst, const std::uint32_t* src, int m, int n);
void LinearRowMmx(std::uint16_t* dst, const std::uint32_t* src, int m, int n);
extern const std::array<LinearRowRoutine, kCpuLevelCount> kLinearRowTable;

// One source row of m pixels to one working row of n pixels: m = n widens,
// n > m interpolates (LinearRowMmx), n < m averages areas: output i averages
// the source interval [i * m / n, (i + 1) * m / n) with fractional weights at
// both ends. The sums are kept wide enough for any reduction, so rows that
// shrink by more than 256:1 do not wrap.
using ResampleRowRoutine = void (*)(std::uint16_t* dst, const std::uint32_t* src, int m, int n);
void ResampleRowMmx(std::uint16_t* dst, const std::uint32_t* src, int m, int n);
extern const std::array<ResampleRowRoutine, kCpuLevelCount> kResampleRowTable;

// ResampleRowMmx followed by PackRow16Mmx, for rows that need no vertical
// step: the same bytes, without the working row in between where the row
// shrinks.
using ResampleRowToBytesRoutine = void (*)(std::uint8_t* dst, const std::uint32_t* src, int m, int n);
void ResampleRowToBytesMmx(std::uint8_t* dst, const std::uint32_t* src, int m, int n);
extern const std::array<ResampleRowToBytesRoutine, kCpuLevelCount> kResampleRowToBytesTable;
