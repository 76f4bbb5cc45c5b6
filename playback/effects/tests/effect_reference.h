#pragma once
// The image effects written out once more for the tests, straight from their
// rules, one pixel at a time; the imaging core's filters, ZoomRectInto and
// StretchImageInto where a rule calls them. The animated effects give their
// first frame from a fresh state.

#include "playback/effects/tests/effect_pictures.h"

namespace effects_test {

// The frame of effect type `type` (0..26; any other number the plasma) at
// progress p (0..0x10000) of a fresh effect object, into `out`, which holds
// what the destination held before. The fire and the water wave draw their
// random numbers from CSeededRandom(seed).
void ReferenceEffect(int type, const Picture& source, Picture& out, int p, std::uint32_t seed);

}  // namespace effects_test
