#pragma once
// The title's record class (1076-byte records: thirteen values and the
// text). Keys with different texts do not blend (the earlier key holds);
// otherwise the box blends by centre and height, its width following the
// aspect of the taller key, colours per byte, opacities, offsets and
// softness rounded, the font height rounded toward the lower value and the
// raster height the larger in magnitude.

#include <cstdint>

#include "libs/overlay/contract/key_frame_track.h"
#include "libs/overlay/contract/property_blocks.h"

namespace overlay {

class CTextPlateKeyTrack : public CKeyFrameTrack {
 public:
  explicit CTextPlateKeyTrack(TextPlateBlock* block) : CKeyFrameTrack(block, sizeof(TextPlateBlock)) {}
  void Interpolate(void* out, const void* earlier, const void* later, float w) override;
  // 0 when words 0, 1 and 4-11 are equal; else 1 when any of words 0-3 or
  // 6-11 differs by exactly 1; else 2.
  int CompareRecords(const void* a, const void* b) override;
  // Words 0, 2, 8 by the width ratio, 1, 3, 9-12 by the height ratio, each
  // result also written into the current block.
  void ScaleRecord(void* record, int newWidth, int newHeight, int oldWidth, int oldHeight) override;
  // Time 29 at (10, 20) in green, then time 15 at (0, 0) in white; the
  // site's range and W x H become the track's range and reference size.
  void CreateDefaultKeys(int frameWidth, int frameHeight) override;
};

}  // namespace overlay
