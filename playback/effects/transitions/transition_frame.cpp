/*
 * Checks the three pictures before a transition composes, and truncates doubles to integers within
 * fixed limits.
 */
#include "playback/effects/transitions/transition_frame.h"

#include <cmath>

bool TransitionPicturesMatch(CBaseImage* from, CBaseImage* to, CBaseImage* destination) {
  if (from == nullptr || to == nullptr || destination == nullptr) return false;
  if (destination == from || destination == to) return false;
  return PicturesMatch(*from, *destination) && PicturesMatch(*to, *destination);
}

std::int64_t TruncateHeld(double value) {
  constexpr double kLimit = 1073741824.0;
  // NaN and values beyond the limit must be caught before the cast, which is undefined for them in
  // C++ once outside the integer's range.
  if (std::isnan(value)) return 0;
  if (value > kLimit) return static_cast<std::int64_t>(kLimit);
  if (value < -kLimit) return -static_cast<std::int64_t>(kLimit);
  return static_cast<std::int64_t>(value);
}
