#include "imaging/filters/sharpen_smooth.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "imaging/filters/filter_lock.h"
#include "imaging/filters/filter_rows.h"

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
  const std::int64_t rowBytes = static_cast<std::int64_t>(pair.width) * 3;
  // In place a row reads the row above after it was written: one thread,
  // rows in order.
  ForEachRowBand(pair, FiltersInPlace(pair), [&](int first, int end) {
    for (int y = std::max(first, 1); y < std::min(end, pair.height - 1); ++y) {
      const BYTE* above = pair.SourceRow(y - 1);
      const BYTE* row = pair.SourceRow(y);
      const BYTE* below = pair.SourceRow(y + 1);
      BYTE* dst = pair.DestinationRow(y);
      for (std::int64_t i = 3; i < rowBytes - 3; ++i) {
        const int sum = above[i - 3] + above[i + 3] + row[i] + below[i - 3] + below[i + 3];
        // 0.2 x sum, floored: the same as sum / 5 for every sum of five
        // bytes, which never passes 255.
        dst[i] = static_cast<BYTE>(sum / 5);
      }
    }
  });
}

// One source row filtered horizontally with the binomial kernel of `taps`
// (3 or 5) taps, edge pixels repeated, each byte rounded to 8 bits.
void SmoothRow32(const BYTE* src, BYTE* out, int width, bool fiveTap) {
  const int half = fiveTap ? 2 : 1;
  auto edgePixel = [&](int x) {
    static const int kWeights3[3] = {1, 2, 1};
    static const int kWeights5[5] = {1, 4, 6, 4, 1};
    const int* weights = fiveTap ? kWeights5 : kWeights3;
    const int shift = fiveTap ? 4 : 2;
    for (int k = 0; k < 4; ++k) {
      int sum = 1 << (shift - 1);
      for (int t = 0; t < 2 * half + 1; ++t) {
        sum += weights[t] * src[static_cast<std::int64_t>(std::clamp(x + t - half, 0, width - 1)) * 4 + k];
      }
      out[static_cast<std::int64_t>(x) * 4 + k] = static_cast<BYTE>(sum >> shift);
    }
  };
  const int lo = std::min(half, width);
  const int hi = std::max(lo, width - half);
  for (int x = 0; x < lo; ++x) edgePixel(x);
  for (int x = hi; x < width; ++x) edgePixel(x);
  const std::int64_t begin = static_cast<std::int64_t>(lo) * 4;
  const std::int64_t stop = static_cast<std::int64_t>(hi) * 4;
  if (fiveTap) {
    for (std::int64_t i = begin; i < stop; ++i) {
      out[i] = static_cast<BYTE>((src[i - 8] + 4 * src[i - 4] + 6 * src[i] + 4 * src[i + 4] + src[i + 8] + 8) >> 4);
    }
  } else {
    for (std::int64_t i = begin; i < stop; ++i) {
      out[i] = static_cast<BYTE>((src[i - 4] + 2 * src[i] + src[i + 4] + 2) >> 2);
    }
  }
}

// Output rows [first, end) of the separable binomial smoothing: rows
// filtered horizontally into a ring of `taps` buffers (source row r in
// buffer r % taps; the rows one output row needs are consecutive, so they
// never share a buffer), then combined vertically.
void SmoothBinomial32Rows(const CFilterLock& pair, bool fiveTap, int first, int end) {
  const int taps = fiveTap ? 5 : 3;
  const int half = taps / 2;
  const std::size_t rowBytes = static_cast<std::size_t>(pair.width) * 4;
  std::vector<BYTE> ring(rowBytes * static_cast<std::size_t>(taps));
  std::vector<int> held(static_cast<std::size_t>(taps), -1);
  auto filteredRow = [&](int row) -> const BYTE* {
    const auto slot = static_cast<std::size_t>(row % taps);
    BYTE* buffer = ring.data() + slot * rowBytes;
    if (held[slot] != row) {
      held[slot] = row;
      SmoothRow32(pair.SourceRow(row), buffer, pair.width, fiveTap);
    }
    return buffer;
  };
  for (int y = first; y < end; ++y) {
    const BYTE* r0 = filteredRow(std::clamp(y - half, 0, pair.height - 1));
    const BYTE* r1 = filteredRow(std::clamp(y - half + 1, 0, pair.height - 1));
    const BYTE* r2 = filteredRow(std::clamp(y - half + 2, 0, pair.height - 1));
    BYTE* dst = pair.DestinationRow(y);
    if (fiveTap) {
      const BYTE* r3 = filteredRow(std::clamp(y + 1, 0, pair.height - 1));
      const BYTE* r4 = filteredRow(std::clamp(y + 2, 0, pair.height - 1));
      for (std::size_t i = 0; i < rowBytes; ++i) {
        dst[i] = static_cast<BYTE>((r0[i] + 4 * r1[i] + 6 * r2[i] + 4 * r3[i] + r4[i] + 8) >> 4);
      }
    } else {
      for (std::size_t i = 0; i < rowBytes; ++i) dst[i] = static_cast<BYTE>((r0[i] + 2 * r1[i] + r2[i] + 2) >> 2);
    }
  }
}

void SmoothBinomial32(const CFilterLock& pair, bool fiveTap) {
  // In place, the ring holds every row an output row needs before that row
  // is written only when rows go in order: one thread.
  ForEachRowBand(pair, FiltersInPlace(pair),
                 [&](int first, int end) { SmoothBinomial32Rows(pair, fiveTap, first, end); });
}

// Interior rows [first, end) of the sharpening, every byte of the pixel:
// (centre x centreWeight - neighbours x neighbourWeight) >> 6, clamped.
// Word is wide enough for the weights' products.
template <class Word>
void SharpenInteriorRows(const CFilterLock& pair, Word centreWeight, Word neighbourWeight, int first, int end) {
  const std::int64_t bpp = pair.bytesPerPixel;
  const std::int64_t stop = static_cast<std::int64_t>(pair.width - 1) * bpp;
  for (int y = std::max(first, 1); y < std::min(end, pair.height - 1); ++y) {
    const BYTE* above = pair.SourceRow(y - 1);
    const BYTE* row = pair.SourceRow(y);
    const BYTE* below = pair.SourceRow(y + 1);
    BYTE* dst = pair.DestinationRow(y);
    for (std::int64_t i = bpp; i < stop; ++i) {
      const Word sum = static_cast<Word>(above[i - bpp] + above[i] + above[i + bpp] + row[i - bpp] + row[i + bpp] +
                                         below[i - bpp] + below[i] + below[i + bpp]);
      const Word value = (centreWeight * row[i] - neighbourWeight * sum) >> 6;
      dst[i] = static_cast<BYTE>(std::clamp<Word>(value, 0, 255));
    }
  }
}

}  // namespace

void SharpenImage(CBaseImage& source, CBaseImage& destination, int amount) {
  CFilterLock pair(source, destination);
  if (!pair || pair.width <= 15 || pair.height <= 15) return;
  const std::int64_t c = (static_cast<std::int64_t>(amount) * 96) >> 8;

  // Outer rows and columns.
  for (int x = 0; x < pair.width; ++x) {
    SharpenEdgePixel(pair, x, 0, c);
    SharpenEdgePixel(pair, x, pair.height - 1, c);
  }
  for (int y = 1; y < pair.height - 1; ++y) {
    SharpenEdgePixel(pair, 0, y, c);
    SharpenEdgePixel(pair, pair.width - 1, y, c);
  }

  // Interior, every byte of the pixel. In place a row reads the row above
  // after it was written: one thread, rows in order.
  const std::int64_t centreWeight = ((c + 32) >> 2) * 8;
  const std::int64_t neighbourWeight = c >> 2;
  // With weights below 2^20 every product and difference fits in 32 bits
  // (255 x 2^20 + 2,040 x 2^20 < 2^31).
  const bool narrow = std::abs(centreWeight) < (1 << 20) && std::abs(neighbourWeight) < (1 << 20);
  ForEachRowBand(pair, FiltersInPlace(pair), [&](int first, int end) {
    if (narrow) {
      SharpenInteriorRows<std::int32_t>(pair, static_cast<std::int32_t>(centreWeight),
                                        static_cast<std::int32_t>(neighbourWeight), first, end);
    } else {
      SharpenInteriorRows<std::int64_t>(pair, centreWeight, neighbourWeight, first, end);
    }
  });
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
