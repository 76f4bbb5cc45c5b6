/*
 * Turns positions and durations into position-bar steps, sorts player notices and steps the
 * volume, keeping results within range.
 */
#include "viewers/video/video_position.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

int ClampBarStep(double step) {
  // Written as a negation so that NaN also gives 0.
  if (!(step > 0)) return 0;
  // Casting a value beyond int would be undefined.
  if (step >= std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  return static_cast<int>(step);
}

}  // namespace

int PositionBarMax(std::int64_t durationMs, double msPerStep) {
  if (durationMs == 0 || !(msPerStep > 0)) return kVideoBarRangeNoDuration;
  // Steps count from 0: 10000 ms at 25 ms makes 400 steps, the last being 399.
  return std::max(0, ClampBarStep(std::floor(static_cast<double>(durationMs) / msPerStep)) - 1);
}

int PositionBarStep(std::int64_t positionMs, double msPerStep) {
  if (!(msPerStep > 0)) return 0;
  return ClampBarStep(static_cast<double>(positionMs) / msPerStep);
}

EPlayerNotice ClassifyPlayerNotice(std::int64_t positionMs, std::int64_t stepMs, std::int64_t durationMs) {
  // Tested first, so (0, 0) with a duration of 0 is the end, not a stop.
  if (positionMs + stepMs >= durationMs) return EPlayerNotice::kEnd;
  if (positionMs == 0 && stepMs == 0) return EPlayerNotice::kStopped;
  return EPlayerNotice::kProgress;
}

int StepVolume(int volume, int delta) {
  return std::clamp(volume + delta, 0, 100);
}
