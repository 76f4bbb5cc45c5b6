#pragma once
// A gray mask (a text drawn white on black) cut to its inked box and
// scaled to a surface, where it becomes the alpha of a black picture.
// The mask is the green byte of each captured pixel; the inked box gets a
// 2-pixel margin and even right and bottom edges, and is scaled by area
// averaging to the target size (enlarged the same way when the target is
// larger than the box).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "libs/overlay/effects/effect_frame.h"

namespace overlay {

class CGrayMaskScaler {
 public:
  struct Region {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
  };

  // Keeps the green byte of every pixel of `bitmap` and finds the inked
  // box; *width and *height get its size.
  void CaptureFromBitmap(const ArgbView& bitmap, int* width, int* height);
  // The same from a picture of 8-bit gray levels (rows `stride` bytes apart).
  void CaptureFromGray(const std::uint8_t* pixels, int width, int height, std::ptrdiff_t stride, int* boxWidth,
                       int* boxHeight);
  // The inked box of the captured mask (see the class comment), which
  // becomes the region the scaling reads.
  void FindExtent(int* width, int* height);
  // Scales the region to width x height unless that size was produced
  // last. `interpolation` 3 is area averaging, the only mode there is.
  void Decimate(int width, int height, int interpolation = 3);
  // Scales to the surface's size and writes black samples whose alpha is
  // the mask. Answers 0 when there is no surface to write, else 1.
  int RenderToSurface(const ArgbTarget& surface);

  const Region& region() const { return region_; }
  const std::vector<std::uint8_t>& destination() const { return destination_; }
  int SourceWidth() const { return width_; }
  int SourceHeight() const { return height_; }

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint8_t> source_;
  Region region_;
  std::vector<std::uint8_t> destination_;
  int destWidth_ = 0;
  int destHeight_ = 0;
};

// Area-averaging resampling of one 8-bit channel: every target pixel is
// the mean of the source area it covers (fractions of pixels weighted by
// their share), for shrinking and enlarging alike.
void ResampleArea(const std::uint8_t* source, int sourceWidth, int sourceHeight, std::ptrdiff_t sourceStride,
                  std::uint8_t* target, int targetWidth, int targetHeight);

}  // namespace overlay
