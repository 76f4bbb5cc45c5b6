#pragma once
// The scale effect's record class (36 bytes): the eight numbers blend
// linearly and truncated; FlipRot, a choice, is never blended: between two
// keys of different choices the nearer key's holds (the earlier one at the
// midpoint). Records compare equal or different, never a small step apart,
// and do not follow the frame size.

#include <cstdint>

#include "libs/overlay/contract/key_frame_track.h"

namespace overlay {

class CScaleKeyTrack : public CKeyFrameTrack {
 public:
  static constexpr int kWords = 9;
  explicit CScaleKeyTrack(std::int32_t* block) : CKeyFrameTrack(block, kWords * 4) {}
  void Interpolate(void* out, const void* earlier, const void* later, float w) override;
  int CompareRecords(const void* a, const void* b) override;
  void ScaleRecord(void*, int, int, int, int) override {}
  // At the range end the current block (ScaleW 20 when it holds the
  // defaults), at the range start the defaults; the block then holds the
  // range end's values.
  void CreateDefaultKeys(int frameWidth, int frameHeight) override;
};

}  // namespace overlay
