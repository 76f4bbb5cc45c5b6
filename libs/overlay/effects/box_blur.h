#pragma once
// The box filter of the blur effect: the mean of an n x n window around
// each pixel, edges repeated, by running column and row sums, so the cost
// does not grow with n. Each window sum is scaled by a 16-bit weight
// (131072 / n², truncated) applied to half the sum, which gives the mean
// rounded down, at most two below it.

#include "libs/overlay/effects/effect_frame.h"

#include <cstdint>
#include <vector>

namespace overlay {

// The box size of a blur value: 3 + floor(0.09 x blur) with the factor in
// single precision (0 → 3, 100 → 12). Values outside 0 to 100 size the box
// by the nearest bound.
int BlurBoxSize(std::int32_t blur);

// The window of output position p covers p - (l - 1) to p + (n - l) with
// l = n / 2 + 1 (for even n one more position before than after); input
// and output must not overlap. `columnSums` is scratch of the caller.
void BoxBlur(const ArgbView& input, const ArgbTarget& output, int n, std::vector<std::uint64_t>& columnSums);

}  // namespace overlay
