/*
 * Turns a picture into an 8-bit mask, finds the box around its non-zero samples and scales that
 * box to a requested size. A capture fills source_ and ends in FindExtent, which sets region_;
 * Decimate cuts that region out and resamples it into destination_; RenderToSurface writes the
 * result as alpha. The destination size doubles as a cache key, and a capture resets it so that an
 * old result is not used for a new picture.
 */
#include "libs/overlay/effects/gray_mask_scaler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace overlay {

namespace {

// For each target position along one axis: the source positions it covers
// and their weights (summing to 1), kept flat: target t reads
// first[t] .. first[t] + count[t] - 1 with weights from offset[t].
struct Taps {
  // The first three arrays have one entry per target position; weights holds the runs of all
  // targets one after another.
  std::vector<int> first, count, offset;
  std::vector<float> weights;
};

// Target t covers the source span from t * scale to (t + 1) * scale, and each source position
// weighs as much as its share of that span. From 5 to 2 the scale is 2.5: target 0 takes positions
// 0 to 2 with weights 0.4, 0.4, 0.2, and target 1 takes 2 to 4 with 0.2, 0.4, 0.4. Both sizes must
// be positive.
Taps AreaTaps(int sourceSize, int targetSize) {
  Taps taps;
  taps.first.resize(static_cast<std::size_t>(targetSize));
  taps.count.resize(static_cast<std::size_t>(targetSize));
  taps.offset.resize(static_cast<std::size_t>(targetSize));
  const double scale = static_cast<double>(sourceSize) / targetSize;
  for (int t = 0; t < targetSize; ++t) {
    const double from = t * scale;
    const double to = (t + 1) * scale;
    const int first = static_cast<int>(std::floor(from));
    // The upper limit matters when rounding puts the end of the last span slightly past the
    // source; its ceiling would then name a position that does not exist.
    const int last = std::min(sourceSize - 1, static_cast<int>(std::ceil(to)) - 1);
    taps.first[static_cast<std::size_t>(t)] = first;
    taps.offset[static_cast<std::size_t>(t)] = static_cast<int>(taps.weights.size());
    for (int s = first; s <= last; ++s) {
      const double cover = std::min<double>(to, s + 1) - std::max<double>(from, s);
      taps.weights.push_back(static_cast<float>(std::max(0.0, cover) / scale));
    }
    taps.count[static_cast<std::size_t>(t)] = std::max(0, last - first + 1);
  }
  return taps;
}

}  // namespace

// Scales in two passes, across and then down, which works because the weights of the two axes are
// independent. If any size is zero or negative the target is left untouched. The source has its
// own stride, while target rows are packed targetWidth bytes apart.
void ResampleArea(const std::uint8_t* source, int sourceWidth, int sourceHeight, std::ptrdiff_t sourceStride,
                  std::uint8_t* target, int targetWidth, int targetHeight) {
  if (sourceWidth <= 0 || sourceHeight <= 0 || targetWidth <= 0 || targetHeight <= 0) return;
  const Taps across = AreaTaps(sourceWidth, targetWidth);
  const Taps down = AreaTaps(sourceHeight, targetHeight);
  // Rows first into floats, then columns.
  std::vector<float> rows(static_cast<std::size_t>(sourceHeight) * static_cast<std::size_t>(targetWidth));
  for (int y = 0; y < sourceHeight; ++y) {
    const std::uint8_t* in = source + y * sourceStride;
    float* out = rows.data() + static_cast<std::size_t>(y) * targetWidth;
    for (int x = 0; x < targetWidth; ++x) {
      const std::uint8_t* at = in + across.first[static_cast<std::size_t>(x)];
      const float* w = across.weights.data() + across.offset[static_cast<std::size_t>(x)];
      const int n = across.count[static_cast<std::size_t>(x)];
      float sum = 0;
      for (int k = 0; k < n; ++k) sum += w[k] * at[k];
      out[x] = sum;
    }
  }
  std::vector<float> line(static_cast<std::size_t>(targetWidth));
  for (int y = 0; y < targetHeight; ++y) {
    const int first = down.first[static_cast<std::size_t>(y)];
    const float* w = down.weights.data() + down.offset[static_cast<std::size_t>(y)];
    const int n = down.count[static_cast<std::size_t>(y)];
    // The line is reused for each target row, so the sums of the previous one have to be cleared.
    std::fill(line.begin(), line.end(), 0.0f);
    for (int k = 0; k < n; ++k) {
      const float* row = rows.data() + static_cast<std::size_t>(first + k) * targetWidth;
      for (int x = 0; x < targetWidth; ++x) line[static_cast<std::size_t>(x)] += w[k] * row[x];
    }
    std::uint8_t* out = target + static_cast<std::size_t>(y) * targetWidth;
    // Sums are not negative: adding a half and truncating rounds half up.
    for (int x = 0; x < targetWidth; ++x)
      out[x] = static_cast<std::uint8_t>(std::min(255.0f, line[static_cast<std::size_t>(x)] + 0.5f));
  }
}

void CGrayMaskScaler::CaptureFromBitmap(const ArgbView& bitmap, int* width, int* height) {
  width_ = std::max(bitmap.width, 0);
  height_ = std::max(bitmap.height, 0);
  source_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), 0);
  for (int y = 0; y < height_; ++y) {
    const std::uint32_t* row = bitmap.Row(y);
    // The green channel alone serves as the gray value; blue, red and alpha are ignored.
    for (int x = 0; x < width_; ++x) source_[static_cast<std::size_t>(y) * width_ + x] = static_cast<std::uint8_t>(SampleGreen(row[x]));
  }
  destWidth_ = destHeight_ = 0;
  FindExtent(width, height);
}

void CGrayMaskScaler::CaptureFromGray(const std::uint8_t* pixels, int width, int height, std::ptrdiff_t stride,
                                      int* boxWidth, int* boxHeight) {
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  // No clearing is needed, because the copy below overwrites every sample.
  source_.resize(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_));
  for (int y = 0; y < height_; ++y)
    std::copy_n(pixels + y * stride, width_, source_.data() + static_cast<std::size_t>(y) * width_);
  destWidth_ = destHeight_ = 0;
  FindExtent(boxWidth, boxHeight);
}

void CGrayMaskScaler::FindExtent(int* width, int* height) {
  // One pass over the rows: the first and last inked column of each row
  // widen the box, an inked row sets its top and bottom.
  int first = width_, last = -1, top = height_, bottom = -1;
  for (int y = 0; y < height_; ++y) {
    const std::uint8_t* row = source_.data() + static_cast<std::size_t>(y) * width_;
    int x = 0;
    // Eight blank bytes at a time, then byte by byte.
    while (x + 8 <= width_) {
      std::uint64_t word;
      std::memcpy(&word, row + x, 8);
      // Only a test for zero, so byte order does not matter. The word may contain blank bytes
      // before the first inked one; the byte loop finds the exact column.
      if (word != 0) break;
      x += 8;
    }
    while (x < width_ && row[x] == 0) ++x;
    // A blank row does not affect the box. Past this point row[x] is inked, which bounds the
    // backward scan.
    if (x == width_) continue;
    int end = width_ - 1;
    // The eight bytes tested are end - 7 to end, all to the right of x, so the scan cannot run
    // past the first inked column.
    while (end - 8 >= x) {
      std::uint64_t word;
      std::memcpy(&word, row + end - 7, 8);
      if (word != 0) break;
      end -= 8;
    }
    while (end > x && row[end] == 0) --end;
    first = std::min(first, x);
    last = std::max(last, end);
    top = std::min(top, y);
    // Rows are visited from the top down, so the last inked one leaves the right value without a
    // comparison.
    bottom = y;
  }
  Region box;
  if (last < 0) {
    box = Region{0, 0, 0, 0};  // nothing inked
  } else {
    box = Region{first, top, last, bottom};
  }

  // An odd left or top edge moves the box one pixel; then a 2-pixel
  // margin, and even right and bottom edges.
  const int dx = box.left % 2;
  // Columns 5 to 10 have dx 1: left becomes 5 + 1 - 2 = 4, and right 10 + 1 + 2 = 13, then 14. Ink
  // at column 0 gives a left edge of -2, so the region can reach outside the picture. A blank
  // picture gives edges -2 and 2 on both axes.
  const int dy = box.top % 2;
  box.left += dx - 2;
  box.right += dx + 2;
  box.top += dy - 2;
  box.bottom += dy + 2;
  box.right += box.right & 1;
  box.bottom += box.bottom & 1;
  region_ = box;
  destWidth_ = destHeight_ = 0;
  if (width != nullptr) *width = box.Width();
  if (height != nullptr) *height = box.Height();
}

void CGrayMaskScaler::Decimate(int width, int height, int /*interpolation*/) {
  // The size alone identifies a finished result, which is valid only because FindExtent sets it to
  // 0 after each capture.
  if (width == destWidth_ && height == destHeight_) return;
  if (width <= 0 || height <= 0) return;
  const int w = region_.Width();
  const int h = region_.Height();
  // The vector starts out as zeros, so whatever is not copied below stays blank.
  std::vector<std::uint8_t> cut(static_cast<std::size_t>(std::max(w, 0)) * static_cast<std::size_t>(std::max(h, 0)));
  // The region's rows; the margin past the picture reads blank.
  const int from = std::max(region_.left, 0);
  const int to = std::min(region_.right, width_);
  for (int y = 0; y < h && from < to; ++y) {
    const int sy = region_.top + y;
    if (sy < 0 || sy >= height_) continue;
    // The target column is shifted by the part of the margin that lies left of the picture: with a
    // left edge of -2, source column 0 lands in column 2.
    std::copy_n(source_.data() + static_cast<std::size_t>(sy) * width_ + from, to - from,
                cut.data() + static_cast<std::size_t>(y) * w + (from - region_.left));
  }
  // Starts from zeros because ResampleArea writes nothing for an empty region; the result is then
  // blank.
  destination_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
  ResampleArea(cut.data(), w, h, w, destination_.data(), width, height);
  destWidth_ = width;
  destHeight_ = height;
}

// Returns 1 when the surface was written and 0 when it was left alone. The mask is stretched to
// the full surface, with no regard for the proportions of the region.
int CGrayMaskScaler::RenderToSurface(const ArgbTarget& surface) {
  if (surface.pixels == nullptr || surface.width <= 0 || surface.height <= 0) return 0;
  Decimate(surface.width, surface.height, 3);
  if (destWidth_ != surface.width || destHeight_ != surface.height) return 0;
  for (int y = 0; y < surface.height; ++y) {
    const std::uint8_t* mask = destination_.data() + static_cast<std::size_t>(y) * destWidth_;
    std::uint32_t* row = surface.Row(y);
    // The mask value becomes the alpha byte and the colour bytes are 0, which is black in
    // premultiplied form. Earlier contents of the surface are replaced, not blended.
    for (int x = 0; x < surface.width; ++x) row[x] = static_cast<std::uint32_t>(mask[x]) << 24;
  }
  return 1;
}

}  // namespace overlay
