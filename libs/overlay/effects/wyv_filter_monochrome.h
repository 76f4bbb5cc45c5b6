#pragma once
// The monochrome effect: every sample becomes its grey value
// floor(0.299 R + 0.587 G + 0.114 B), alpha kept; on planar pictures the
// luma is kept and the chroma set to 128. It has no property and no
// stream.

#include "libs/overlay/effects/effect_frame.h"
#include "platform/win/types.h"

namespace overlay {

class CWyvFilterMonochrome {
 public:
  void Setup(int width, int height);
  bool SizeChanged() const { return sizeChanged_; }

  // Rows are processed while `keepGoing` allows (tested before each row).
  HRESULT Work(const ArgbView& input, const ArgbTarget& output, ContinueFlag keepGoing = nullptr);
  HRESULT WorkPlanar(const PlanarPicture& input, const PlanarPicture& output) const;

  static std::uint8_t Grey(std::uint32_t sample);

 private:
  int width_ = 0;
  int height_ = 0;
  bool sizeChanged_ = false;
  bool setUp_ = false;
};

}  // namespace overlay
