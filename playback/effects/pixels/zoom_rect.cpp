#include "playback/effects/pixels/zoom_rect.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "playback/effects/pixels/effect_pixels.h"

namespace {

constexpr int kChannels = 4;

// The geometry of one direction: output count, start position and step in
// 16.16, and whether it enlarges.
struct ZoomAxis {
  int outputs = 0;
  int sourceSize = 0;
  std::int64_t start = 0;
  std::int64_t step = 0;
  bool enlarge = false;

  ZoomAxis(int output, int size, std::int64_t from, std::int64_t to)
      : outputs(output), sourceSize(size), start(from << 8), step(((to - from) << 8) / output),
        enlarge(((to - from) >> 8) < output) {}

  std::int64_t Position(int i) const { return start + i * step; }
  int Clamp(std::int64_t k) const {
    return static_cast<int>(std::clamp<std::int64_t>(k, 0, sourceSize - 1));
  }
};

// The taps of each output position of one direction, worked out once per
// call: when enlarging the two source pixels and the fraction; when reducing
// the first covered pixel, how many are covered and the covered amount of
// each (16.16).
struct ZoomTaps {
  std::vector<std::int32_t> first;
  std::vector<std::int32_t> second;  // enlarging: the next pixel
  std::vector<std::uint32_t> fraction;
  std::vector<std::int32_t> count;   // reducing
  std::vector<std::int32_t> start;   // reducing: index into covered
  std::vector<std::uint32_t> covered;

  explicit ZoomTaps(const ZoomAxis& axis) {
    const auto n = static_cast<std::size_t>(axis.outputs);
    first.resize(n);
    if (axis.enlarge) {
      second.resize(n);
      fraction.resize(n);
      for (int i = 0; i < axis.outputs; ++i) {
        const std::int64_t position = axis.Position(i);
        first[static_cast<std::size_t>(i)] = axis.Clamp(position >> 16);
        second[static_cast<std::size_t>(i)] = axis.Clamp((position >> 16) + 1);
        fraction[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(position & 0xFFFF);
      }
      return;
    }
    count.resize(n);
    start.resize(n);
    for (int i = 0; i < axis.outputs; ++i) {
      const std::int64_t a = axis.Position(i);
      const std::int64_t b = a + axis.step;
      first[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(a >> 16);
      start[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(covered.size());
      std::int32_t taps = 0;
      for (std::int64_t k = a >> 16; (k << 16) < b; ++k, ++taps)
        covered.push_back(static_cast<std::uint32_t>(std::min(b, (k + 1) << 16) - std::max(a, k << 16)));
      count[static_cast<std::size_t>(i)] = taps;
    }
  }
};

// One source row (pixels `bytes` apart) into a row of 16-bit channels with
// 8 fraction bits.
template <int kBytes>
void ResampleRow(std::uint16_t* out, const BYTE* row, const ZoomAxis& axis, const ZoomTaps& taps) {
  if (axis.enlarge) {
    for (int i = 0; i < axis.outputs; ++i, out += kChannels) {
      const auto t = static_cast<std::size_t>(i);
      const BYTE* cur = row + taps.first[t] * kBytes;
      const BYTE* next = row + taps.second[t] * kBytes;
      const std::uint32_t f = taps.fraction[t];
      const std::uint32_t g = 0xFFFFu - f;
      for (int c = 0; c < kBytes; ++c) out[c] = static_cast<std::uint16_t>((next[c] * f + cur[c] * g) >> 8);
    }
    return;
  }
  for (int i = 0; i < axis.outputs; ++i, out += kChannels) {
    const auto t = static_cast<std::size_t>(i);
    std::uint64_t sums[kBytes] = {};
    const std::uint32_t* weight = taps.covered.data() + taps.start[t];
    const std::int32_t first = taps.first[t];
    for (std::int32_t j = 0; j < taps.count[t]; ++j) {
      const BYTE* pixel = row + static_cast<std::int64_t>(axis.Clamp(first + j)) * kBytes;
      for (int c = 0; c < kBytes; ++c) sums[c] += static_cast<std::uint64_t>(weight[j]) * pixel[c];
    }
    for (int c = 0; c < kBytes; ++c)
      out[c] = static_cast<std::uint16_t>((sums[c] << 8) / static_cast<std::uint64_t>(axis.step));
  }
}

inline BYTE RoundChannel(std::int64_t value) {
  return static_cast<BYTE>(std::clamp<std::int64_t>((value + 128) >> 8, 0, 255));
}

}  // namespace

void ZoomRectInto(CBaseImage& destination, CBaseImage& source, const RECT& rect) {
  if (&destination == &source || !IsEffectPicture(destination) || !IsEffectPicture(source) ||
      destination.GetBitsPerPixel() != source.GetBitsPerPixel())
    return;
  const int sourceWidth = source.GetWidth();
  const int sourceHeight = source.GetHeight();
  const std::int64_t left = std::clamp<std::int64_t>(rect.left, 0, std::int64_t{sourceWidth} << 8);
  const std::int64_t right = std::clamp<std::int64_t>(rect.right, 0, std::int64_t{sourceWidth} << 8);
  const std::int64_t top = std::clamp<std::int64_t>(rect.top, 0, std::int64_t{sourceHeight} << 8);
  const std::int64_t bottom = std::clamp<std::int64_t>(rect.bottom, 0, std::int64_t{sourceHeight} << 8);
  if (right <= left || bottom <= top) return;
  const int width = destination.GetWidth();
  const int height = destination.GetHeight();
  const ZoomAxis columns(width, sourceWidth, left, right);
  const ZoomAxis rows(height, sourceHeight, top, bottom);
  if (columns.step == 0 || rows.step == 0) return;

  CPictureLocks locks(source, destination);
  if (!locks.Ok()) return;
  const PixelRows from = locks.Rows(0);
  const PixelRows to = locks.Rows(1);
  const int bytes = source.GetBytesPerPixel();
  const auto lanes = static_cast<std::size_t>(width) * kChannels;
  const ZoomTaps taps(columns);

  // Two resampled source rows, each tagged with the row it holds, so that
  // no source row is resampled twice.
  std::vector<std::uint16_t> buffers[2] = {std::vector<std::uint16_t>(lanes), std::vector<std::uint16_t>(lanes)};
  int held[2] = {-1, -1};
  int older = 0;
  auto rowOf = [&](int k) -> const std::uint16_t* {
    for (int b = 0; b < 2; ++b)
      if (held[b] == k) {
        older = 1 - b;
        return buffers[b].data();
      }
    const int b = older;
    if (bytes == 4) ResampleRow<4>(buffers[b].data(), from.Row(k), columns, taps);
    else ResampleRow<3>(buffers[b].data(), from.Row(k), columns, taps);
    held[b] = k;
    older = 1 - b;
    return buffers[b].data();
  };

  std::vector<std::int64_t> sums(rows.enlarge ? 0 : lanes);
  for (int j = 0; j < height; ++j) {
    BYTE* out = to.Row(j);
    const std::int64_t position = rows.Position(j);
    if (rows.enlarge) {
      const int k = rows.Clamp(position >> 16);
      const int k1 = rows.Clamp((position >> 16) + 1);
      const std::uint16_t* upper = rowOf(k);
      const std::uint16_t* lower = rowOf(k1);
      // At most 65280 x 65536 in all: the sum fits 32 unsigned bits.
      const std::uint32_t f = static_cast<std::uint32_t>(position & 0xFFFF);
      const std::uint32_t g = 0x10000u - f;
      for (int x = 0; x < width; ++x, lower += kChannels, upper += kChannels, out += bytes)
        for (int c = 0; c < bytes; ++c) {
          const std::uint32_t value = (lower[c] * f + upper[c] * g) >> 16;
          out[c] = static_cast<BYTE>(value >= 65280 ? 255 : (value + 128) >> 8);
        }
      continue;
    }
    std::fill(sums.begin(), sums.end(), 0);
    const std::int64_t a = position;
    const std::int64_t b = a + rows.step;
    for (std::int64_t k = a >> 16; (k << 16) < b; ++k) {
      const std::int64_t covered = std::min(b, (k + 1) << 16) - std::max(a, k << 16);
      const std::uint16_t* line = rowOf(rows.Clamp(k));
      for (std::size_t lane = 0; lane < lanes; ++lane) sums[lane] += covered * line[lane];
    }
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < bytes; ++c)
        out[x * bytes + c] = RoundChannel(sums[static_cast<std::size_t>(x) * kChannels + static_cast<std::size_t>(c)] /
                                          rows.step);
  }
}
