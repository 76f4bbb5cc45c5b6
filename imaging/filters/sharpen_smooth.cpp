#include "imaging/filters/sharpen_smooth.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "imaging/filters/filter_lock.h"

namespace {

inline BYTE ClampSharpenByte(std::int64_t value) {
  return static_cast<BYTE>(std::clamp<std::int64_t>(value, 0, 255));
}

// The source pixel at (x, y) with both coordinates held inside the image.
inline const BYTE* ClampedPixel(const CFilterLock& pair, int x, int y) {
  x = std::clamp(x, 0, pair.width - 1);
  y = std::clamp(y, 0, pair.height - 1);
  return pair.SourceRow(y) + static_cast<std::int64_t>(x) * pair.bytesPerPixel;
}

// Sum of byte k of the 8 neighbours of (x, y), edge pixels repeated.
inline std::int64_t NeighbourSum(const CFilterLock& pair, int x, int y, int k) {
  std::int64_t sum = 0;
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      if (dx != 0 || dy != 0) sum += ClampedPixel(pair, x + dx, y + dy)[k];
    }
  }
  return sum;
}

void SharpenEdgePixel(const CFilterLock& pair, int x, int y, std::int64_t c) {
  const BYTE* p = ClampedPixel(pair, x, y);
  BYTE* out = pair.DestinationRow(y) + static_cast<std::int64_t>(x) * pair.bytesPerPixel;
  for (int k = 0; k < 3; ++k) {
    out[k] = ClampSharpenByte((p[k] * (8 * c + 256) - c * NeighbourSum(pair, x, y, k)) >> 8);
  }
  if (pair.bytesPerPixel == 4) out[3] = 0;
}

void SmoothFivePoint24(const CFilterLock& pair) {
  for (int y = 1; y < pair.height - 1; ++y) {
    const BYTE* above = pair.SourceRow(y - 1);
    const BYTE* row = pair.SourceRow(y);
    const BYTE* below = pair.SourceRow(y + 1);
    BYTE* dst = pair.DestinationRow(y);
    for (int x = 1; x < pair.width - 1; ++x) {
      const std::int64_t left = static_cast<std::int64_t>(x - 1) * 3;
      const std::int64_t centre = static_cast<std::int64_t>(x) * 3;
      const std::int64_t right = static_cast<std::int64_t>(x + 1) * 3;
      for (int k = 0; k < 3; ++k) {
        const int sum = above[left + k] + above[right + k] + row[centre + k] + below[left + k] +
                        below[right + k];
        // 0.2 x sum, floored: the same as sum / 5 for every sum of five bytes.
        dst[centre + k] = static_cast<BYTE>(std::min(sum / 5, 255));
      }
    }
  }
}

void SmoothBinomial32(const CFilterLock& pair, bool fiveTap) {
  const int taps = fiveTap ? 5 : 3;
  const int half = taps / 2;
  static const int kWeights3[3] = {1, 2, 1};
  static const int kWeights5[5] = {1, 4, 6, 4, 1};
  const int* weights = fiveTap ? kWeights5 : kWeights3;
  const int shift = fiveTap ? 4 : 2;
  const int rounding = 1 << (shift - 1);
  const std::size_t rowBytes = static_cast<std::size_t>(pair.width) * 4;

  // One buffer per tap holds a horizontally filtered source row; source row
  // r lives in buffer r % taps, and the rows one output row needs are
  // consecutive, so they never share a buffer.
  std::vector<std::vector<BYTE>> buffers(static_cast<std::size_t>(taps),
                                         std::vector<BYTE>(rowBytes));
  std::vector<int> held(static_cast<std::size_t>(taps), -1);
  auto filteredRow = [&](int row) -> const BYTE* {
    const auto slot = static_cast<std::size_t>(row % taps);
    std::vector<BYTE>& buffer = buffers[slot];
    if (held[slot] != row) {
      held[slot] = row;
      for (int x = 0; x < pair.width; ++x) {
        for (int k = 0; k < 4; ++k) {
          int sum = rounding;
          for (int t = 0; t < taps; ++t) {
            sum += weights[t] * ClampedPixel(pair, x + t - half, row)[k];
          }
          buffer[static_cast<std::size_t>(x) * 4 + static_cast<std::size_t>(k)] =
              static_cast<BYTE>(sum >> shift);
        }
      }
    }
    return buffer.data();
  };

  std::vector<const BYTE*> rows(static_cast<std::size_t>(taps));
  for (int y = 0; y < pair.height; ++y) {
    for (int t = 0; t < taps; ++t) {
      rows[static_cast<std::size_t>(t)] =
          filteredRow(std::clamp(y + t - half, 0, pair.height - 1));
    }
    BYTE* dst = pair.DestinationRow(y);
    for (std::size_t i = 0; i < rowBytes; ++i) {
      int sum = rounding;
      for (int t = 0; t < taps; ++t) sum += weights[t] * rows[static_cast<std::size_t>(t)][i];
      dst[i] = static_cast<BYTE>(sum >> shift);
    }
  }
}

}  // namespace

void SharpenImage(CBaseImage& source, CBaseImage& destination, int amount) {
  CFilterLock pair(source, destination);
  if (!pair || pair.width <= 15 || pair.height <= 15) return;
  const std::int64_t c = (static_cast<std::int64_t>(amount) * 96) >> 8;
  const int bpp = pair.bytesPerPixel;

  // Outer rows and columns.
  for (int x = 0; x < pair.width; ++x) {
    SharpenEdgePixel(pair, x, 0, c);
    SharpenEdgePixel(pair, x, pair.height - 1, c);
  }
  for (int y = 1; y < pair.height - 1; ++y) {
    SharpenEdgePixel(pair, 0, y, c);
    SharpenEdgePixel(pair, pair.width - 1, y, c);
  }

  // Interior, every byte of the pixel.
  const std::int64_t centreWeight = ((c + 32) >> 2) * 8;
  const std::int64_t neighbourWeight = c >> 2;
  const std::int64_t left = -bpp;
  const std::int64_t right = bpp;
  for (int y = 1; y < pair.height - 1; ++y) {
    const BYTE* above = pair.SourceRow(y - 1);
    const BYTE* row = pair.SourceRow(y);
    const BYTE* below = pair.SourceRow(y + 1);
    BYTE* dst = pair.DestinationRow(y);
    for (int x = 1; x < pair.width - 1; ++x) {
      const std::int64_t at = static_cast<std::int64_t>(x) * bpp;
      for (int k = 0; k < bpp; ++k) {
        const std::int64_t i = at + k;
        const std::int64_t sum = above[i + left] + above[i] + above[i + right] + row[i + left] +
                                 row[i + right] + below[i + left] + below[i] + below[i + right];
        dst[i] = ClampSharpenByte((centreWeight * row[i] - neighbourWeight * sum) >> 6);
      }
    }
  }
}

void SmoothImage(CBaseImage& source, CBaseImage& destination, bool fiveTap) {
  if (source.GetWidth() < 9 || source.GetHeight() < 9) return;
  CFilterLock pair(source, destination);
  if (!pair) return;
  if (pair.bytesPerPixel == 3) {
    SmoothFivePoint24(pair);
  } else {
    SmoothBinomial32(pair, fiveTap);
  }
}
