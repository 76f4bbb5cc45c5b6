/*
 * Blends two nine-number scale records, compares them and sets up the two default keys.
 * CreateDefaultKeys works through the shared block, whose contents must be in place before each
 * AddKey.
 */
#include "libs/overlay/effects/picture/scale_key_track.h"

#include <cmath>
#include <cstring>

#include "libs/overlay/contract/property_blocks.h"

namespace overlay {

void CScaleKeyTrack::Interpolate(void* out, const void* earlierP, const void* laterP, float w) {
  const auto* earlier = static_cast<const std::int32_t*>(earlierP);
  const auto* later = static_cast<const std::int32_t*>(laterP);
  // `w` is the earlier record's share: at 0.25, a later 10 and an earlier 21 give 12.75, cut to
  // 12.
  const double e = static_cast<double>(w);
  std::int32_t result[kWords];
  for (int i = 0; i < kWords; ++i)
    result[i] = static_cast<std::int32_t>(std::trunc((1.0 - e) * later[i] + e * earlier[i]));
  result[4] = w >= 0.5f ? earlier[4] : later[4];
  std::memcpy(out, result, sizeof result);
}

int CScaleKeyTrack::CompareRecords(const void* a, const void* b) {
  return std::memcmp(a, b, kWords * 4) == 0 ? 0 : 2;
}

void CScaleKeyTrack::CreateDefaultKeys(int, int) {
  ReadRangeFromSite();
  auto* block = static_cast<ScaleBlock*>(Block());
  const ScaleBlock defaults;
  if (std::memcmp(block, &defaults, sizeof defaults) == 0) block->scaleW = 20;
  const ScaleBlock end = *block;
  AddKey(RangeEnd());
  *block = defaults;
  AddKey(RangeStart());
  *block = end;
}

}  // namespace overlay
