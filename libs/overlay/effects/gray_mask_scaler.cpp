#include "libs/overlay/effects/gray_mask_scaler.h"

#include <algorithm>
#include <cmath>

namespace overlay {

namespace {

// For each target position along one axis: the source positions it covers
// and their weights (summing to 1).
struct Tap {
  int first = 0;
  std::vector<float> weights;
};

std::vector<Tap> AreaTaps(int sourceSize, int targetSize) {
  std::vector<Tap> taps(static_cast<std::size_t>(targetSize));
  const double scale = static_cast<double>(sourceSize) / targetSize;
  for (int t = 0; t < targetSize; ++t) {
    const double from = t * scale;
    const double to = (t + 1) * scale;
    Tap& tap = taps[static_cast<std::size_t>(t)];
    tap.first = static_cast<int>(std::floor(from));
    const int last = std::min(sourceSize - 1, static_cast<int>(std::ceil(to)) - 1);
    for (int s = tap.first; s <= last; ++s) {
      const double cover = std::min<double>(to, s + 1) - std::max<double>(from, s);
      tap.weights.push_back(static_cast<float>(std::max(0.0, cover) / scale));
    }
  }
  return taps;
}

}  // namespace

void ResampleArea(const std::uint8_t* source, int sourceWidth, int sourceHeight, std::ptrdiff_t sourceStride,
                  std::uint8_t* target, int targetWidth, int targetHeight) {
  if (sourceWidth <= 0 || sourceHeight <= 0 || targetWidth <= 0 || targetHeight <= 0) return;
  const std::vector<Tap> across = AreaTaps(sourceWidth, targetWidth);
  const std::vector<Tap> down = AreaTaps(sourceHeight, targetHeight);
  // Rows first into floats, then columns.
  std::vector<float> rows(static_cast<std::size_t>(sourceHeight) * static_cast<std::size_t>(targetWidth));
  for (int y = 0; y < sourceHeight; ++y) {
    const std::uint8_t* in = source + y * sourceStride;
    float* out = rows.data() + static_cast<std::size_t>(y) * targetWidth;
    for (int x = 0; x < targetWidth; ++x) {
      const Tap& tap = across[static_cast<std::size_t>(x)];
      float sum = 0;
      for (std::size_t k = 0; k < tap.weights.size(); ++k) sum += tap.weights[k] * in[tap.first + static_cast<int>(k)];
      out[x] = sum;
    }
  }
  for (int y = 0; y < targetHeight; ++y) {
    const Tap& tap = down[static_cast<std::size_t>(y)];
    std::uint8_t* out = target + static_cast<std::size_t>(y) * targetWidth;
    for (int x = 0; x < targetWidth; ++x) {
      float sum = 0;
      for (std::size_t k = 0; k < tap.weights.size(); ++k)
        sum += tap.weights[k] * rows[static_cast<std::size_t>(tap.first + static_cast<int>(k)) * targetWidth + x];
      out[x] = static_cast<std::uint8_t>(std::clamp(std::lround(sum), 0L, 255L));
    }
  }
}

void CGrayMaskScaler::CaptureFromBitmap(const ArgbView& bitmap, int* width, int* height) {
  width_ = std::max(bitmap.width, 0);
  height_ = std::max(bitmap.height, 0);
  source_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), 0);
  for (int y = 0; y < height_; ++y) {
    const std::uint32_t* row = bitmap.Row(y);
    for (int x = 0; x < width_; ++x) source_[static_cast<std::size_t>(y) * width_ + x] = static_cast<std::uint8_t>(SampleGreen(row[x]));
  }
  destWidth_ = destHeight_ = 0;
  FindExtent(width, height);
}

std::uint8_t CGrayMaskScaler::SourceAt(int x, int y) const {
  // The margin may reach past the captured picture: blank there.
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  return source_[static_cast<std::size_t>(y) * width_ + x];
}

void CGrayMaskScaler::FindExtent(int* width, int* height) {
  auto columnInked = [&](int x) {
    for (int y = 0; y < height_; ++y)
      if (SourceAt(x, y) != 0) return true;
    return false;
  };
  auto rowInked = [&](int y) {
    for (int x = 0; x < width_; ++x)
      if (SourceAt(x, y) != 0) return true;
    return false;
  };
  Region box;
  int x = 0;
  while (x < width_ && !columnInked(x)) ++x;
  box.left = x < width_ ? x : 0;
  x = width_ - 1;
  while (x > box.left && !columnInked(x)) --x;
  box.right = std::max(x, box.left);
  int y = 0;
  while (y < height_ && !rowInked(y)) ++y;
  box.top = y < height_ ? y : 0;
  y = height_ - 1;
  while (y > box.top && !rowInked(y)) --y;
  box.bottom = std::max(y, box.top);

  // An odd left or top edge moves the box one pixel; then a 2-pixel
  // margin, and even right and bottom edges.
  const int dx = box.left % 2;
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
  if (width == destWidth_ && height == destHeight_) return;
  if (width <= 0 || height <= 0) return;
  const int w = region_.Width();
  const int h = region_.Height();
  std::vector<std::uint8_t> cut(static_cast<std::size_t>(std::max(w, 0)) * static_cast<std::size_t>(std::max(h, 0)));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) cut[static_cast<std::size_t>(y) * w + x] = SourceAt(region_.left + x, region_.top + y);
  destination_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
  ResampleArea(cut.data(), w, h, w, destination_.data(), width, height);
  destWidth_ = width;
  destHeight_ = height;
}

int CGrayMaskScaler::RenderToSurface(const ArgbTarget& surface) {
  if (surface.pixels == nullptr || surface.width <= 0 || surface.height <= 0) return 0;
  Decimate(surface.width, surface.height, 3);
  if (destWidth_ != surface.width || destHeight_ != surface.height) return 0;
  for (int y = 0; y < surface.height; ++y) {
    const std::uint8_t* mask = destination_.data() + static_cast<std::size_t>(y) * destWidth_;
    std::uint32_t* row = surface.Row(y);
    for (int x = 0; x < surface.width; ++x) row[x] = static_cast<std::uint32_t>(mask[x]) << 24;
  }
  return 1;
}

}  // namespace overlay
