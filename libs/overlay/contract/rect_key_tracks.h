#pragma once
// The record classes whose keys place a rectangle in the frame: the
// sub-picture (32 bytes: rectangle, three sizes, colour) and the colour
// plate (48 bytes: rectangle, two colours, two opacities, gradient
// direction, three carried words). Rectangles blend by centre and half size.

#include <cstdint>

#include "libs/overlay/contract/key_frame_track.h"

namespace overlay {

// x, y, width, height of `later` and `earlier` blended with the earlier
// key's weight `w`, by centre and half size.
void InterpolateRect(std::int32_t* out, const std::int32_t* earlier, const std::int32_t* later, float w);
// Each of the three low bytes blended and rounded; the top byte 0.
std::uint32_t InterpolateColor(std::uint32_t earlier, std::uint32_t later, float w);

class CSubPictureKeyTrack : public CKeyFrameTrack {
 public:
  static constexpr int kWords = 8;
  explicit CSubPictureKeyTrack(std::int32_t* block) : CKeyFrameTrack(block, kWords * 4) {}
  void Interpolate(void* out, const void* earlier, const void* later, float w) override;
  // 1 when any of words 0-6 differs by exactly 1.
  int CompareRecords(const void* a, const void* b) override;
  void ScaleRecord(void* record, int newWidth, int newHeight, int oldWidth, int oldHeight) override;
  // At the range end (W/2 - 4, H/2 - 4, W/2, H/2), then at the range start
  // (4, 4, W/4, H/4); word 4 is 0 in both.
  void CreateDefaultKeys(int frameWidth, int frameHeight) override;
};

class CColorPlateKeyTrack : public CKeyFrameTrack {
 public:
  static constexpr int kWords = 12;
  explicit CColorPlateKeyTrack(std::int32_t* block) : CKeyFrameTrack(block, kWords * 4) {}
  void Interpolate(void* out, const void* earlier, const void* later, float w) override;
  // 1 when any of words 0-3, 6 or 7 differs by exactly 1.
  int CompareRecords(const void* a, const void* b) override;
  // The rectangle scaled, each result written into the current block too.
  void ScaleRecord(void* record, int newWidth, int newHeight, int oldWidth, int oldHeight) override;
  // Time 15: (0, 0, W/2, H/2) white; time 29: (W/2, H/2, W/2, H/2) green;
  // opacities 100. Also takes the site's range and W x H as reference size.
  void CreateDefaultKeys(int frameWidth, int frameHeight) override;
};

}  // namespace overlay
