#pragma once
// The row blends shared by the cross-fade, the soft wipes, the four fades of
// the image effects and BlendImageToward.
//
// The rule, for each of the three colour bytes of a pixel:
//   out = a + ((w * (b - a)) >> 16)
// in signed 32-bit arithmetic with an arithmetic shift (a negative
// difference rounds toward minus infinity), w from 0 to 0xFFFF. The result
// always lies between a and b. The fourth byte of a 32-bit destination pixel
// keeps what it held.
//
// Every kernel has a routine table of three entries indexed by the CPU level
// (imaging/core/cpu_info.h): [0] plain C++, [1] SSE2, [2] the same as [1].
// Every level gives exactly the bytes of the plain routine. Pixels are 3 or 4
// bytes apart; rows need no alignment.

#include <array>
#include <cstdint>

#include "imaging/core/cpu_info.h"
#include "platform/win/types.h"

// One byte of the rule.
inline BYTE BlendByte(int a, int b, int weight) { return static_cast<BYTE>(a + ((weight * (b - a)) >> 16)); }

// One row: dst = a + ((w * (b - a)) >> 16) over `pixels` pixels. dst may be
// the same row as a (blending in place); otherwise the rows do not overlap.
using BlendRowRoutine = void (*)(BYTE* dst, const BYTE* a, const BYTE* b, int pixels, int bytesPerPixel,
                                 int weight);
extern const std::array<BlendRowRoutine, kCpuLevelCount> kBlendRowTable;

// One row against a constant byte value k: with constantFirst
// dst = k + ((w * (src - k)) >> 16), else dst = src + ((w * (k - src)) >> 16).
// dst may be the same row as src.
using BlendConstantRowRoutine = void (*)(BYTE* dst, const BYTE* src, int pixels, int bytesPerPixel, int constant,
                                         bool constantFirst, int weight);
extern const std::array<BlendConstantRowRoutine, kCpuLevelCount> kBlendConstantRowTable;

// Blends a destination in place toward a second picture's rows with weight
// p (0..0xFFFF): d = d + ((p * (s - d)) >> 16) for the colour bytes. Each
// picture is stepped by its own pitch; bitsPerPixel is 24 or 32.
void BlendRows(BYTE* destination, std::int64_t destinationPitch, const BYTE* source, std::int64_t sourcePitch,
               int width, int height, int bitsPerPixel, int weight);

// The same for 32-bit rows whose pixel count is a multiple of 4 (any other
// call is handed to BlendRows); when neither picture has bytes beyond the
// pixels of a row, the rows are walked as one run.
void BlendRows4(BYTE* destination, std::int64_t destinationPitch, const BYTE* source, std::int64_t sourcePitch,
                int width, int height, int bitsPerPixel, int weight);
