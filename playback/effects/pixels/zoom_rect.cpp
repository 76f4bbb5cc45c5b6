#include "playback/effects/pixels/zoom_rect.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "imaging/core/cpu_info.h"
#include "playback/effects/pixels/effect_pixels.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#define CORVALA_HAVE_SSE2 1
#endif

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
  // enlarging, for the vector form: the left pixel of the two neighbours
  // read together (the current one, or the one before it where the last
  // pixel is both current and next), and sixteen 16-bit weights: the high
  // bytes of g = 0xFFFF - f and of f four times each, then their low bytes
  // (0 and 255 for the pair before the last pixel); usable when the source
  // has two pixels or more
  std::vector<std::int32_t> pairLeft;
  std::vector<std::uint16_t> pairWeights;
  bool pairsUsable = false;
  std::vector<std::int32_t> count;   // reducing
  std::vector<std::int32_t> start;   // reducing: index into covered
  std::vector<std::uint32_t> covered;

  explicit ZoomTaps(const ZoomAxis& axis) {
    const auto n = static_cast<std::size_t>(axis.outputs);
    first.resize(n);
    if (axis.enlarge) {
      second.resize(n);
      fraction.resize(n);
      pairsUsable = axis.sourceSize >= 2;
      if (pairsUsable) {
        pairLeft.resize(n);
        pairWeights.resize(n * 16);
      }
      for (int i = 0; i < axis.outputs; ++i) {
        const auto t = static_cast<std::size_t>(i);
        const std::int64_t position = axis.Position(i);
        first[t] = axis.Clamp(position >> 16);
        second[t] = axis.Clamp((position >> 16) + 1);
        const auto f = static_cast<std::uint32_t>(position & 0xFFFF);
        fraction[t] = f;
        if (!pairsUsable) continue;
        const std::uint32_t g = 0xFFFFu - f;
        const bool last = second[t] == first[t];
        pairLeft[t] = last ? first[t] - 1 : first[t];
        const std::uint16_t weights[4] = {
            static_cast<std::uint16_t>(last ? 0 : g >> 8), static_cast<std::uint16_t>(last ? 255 : f >> 8),
            static_cast<std::uint16_t>(last ? 0 : g & 0xFF), static_cast<std::uint16_t>(last ? 255 : f & 0xFF)};
        for (int w = 0; w < 4; ++w)
          for (int c = 0; c < 4; ++c) pairWeights[t * 16 + static_cast<std::size_t>(w * 4 + c)] = weights[w];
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

// ---- the enlarging kernels of 32-bit pictures, by CPU level -----------------
//
// Columns: outputs pixels of a source row into 16-bit channels,
//   out = (next x f + cur x (0xFFFF - f)) >> 8.
// Rows: two resampled rows into bytes, with g = 0x10000 - f,
//   value = (lower x f + upper x g) >> 16, out = 255 from 65280 on, else
//   (value + 128) >> 8.
// Every level gives the plain routine's values.

using ZoomColumnsRoutine = void (*)(std::uint16_t* out, const BYTE* row, const ZoomTaps& taps, int outputs);
using ZoomRowsRoutine = void (*)(BYTE* out, const std::uint16_t* upper, const std::uint16_t* lower, std::uint32_t f,
                                 std::size_t lanes);

void ZoomColumns4C(std::uint16_t* out, const BYTE* row, const ZoomTaps& taps, int outputs) {
  for (int i = 0; i < outputs; ++i, out += kChannels) {
    const auto t = static_cast<std::size_t>(i);
    const BYTE* cur = row + taps.first[t] * 4;
    const BYTE* next = row + taps.second[t] * 4;
    const std::uint32_t f = taps.fraction[t];
    const std::uint32_t g = 0xFFFFu - f;
    for (int c = 0; c < 4; ++c) out[c] = static_cast<std::uint16_t>((next[c] * f + cur[c] * g) >> 8);
  }
}

inline BYTE ZoomRowByte(std::uint16_t upper, std::uint16_t lower, std::uint32_t f, std::uint32_t g) {
  // At most 65280 x 65536 in all: the sum fits 32 unsigned bits.
  const std::uint32_t value = (lower * f + upper * g) >> 16;
  return static_cast<BYTE>(value >= 65280 ? 255 : (value + 128) >> 8);
}

void ZoomRowsC(BYTE* out, const std::uint16_t* upper, const std::uint16_t* lower, std::uint32_t f,
               std::size_t lanes) {
  const std::uint32_t g = 0x10000u - f;
  for (std::size_t lane = 0; lane < lanes; ++lane) out[lane] = ZoomRowByte(upper[lane], lower[lane], f, g);
}

#ifdef CORVALA_HAVE_SSE2
// Two outputs a step. With f = 256 fh + fl and g = 256 gh + gl (all bytes,
// gh + fh = gl + fl = 255) the sum is 256 (next fh + cur gh) +
// (next fl + cur gl), so its value >> 8 is (next fh + cur gh) +
// ((next fl + cur gl) >> 8); each bracket is at most 255 x 255 and the
// result at most 65279, so 16-bit lanes hold them exactly. The two
// neighbours are read with one 8-byte load, current in lanes 0-3, next in
// 4-7, and the halves of the weighted pair are added. Where the last pixel
// is both, the pair before it is read and its first pixel weighted 0.
void ZoomColumns4Sse2(std::uint16_t* out, const BYTE* row, const ZoomTaps& taps, int outputs) {
  if (!taps.pairsUsable) {
    ZoomColumns4C(out, row, taps, outputs);
    return;
  }
  const __m128i zero = _mm_setzero_si128();
  const std::int32_t* left = taps.pairLeft.data();
  const std::uint16_t* weights = taps.pairWeights.data();
  auto weighted = [&](int i, __m128i& high, __m128i& low) {
    const __m128i pair =
        _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + left[i] * 4)), zero);
    const std::uint16_t* w = weights + static_cast<std::size_t>(i) * 16;
    high = _mm_mullo_epi16(pair, _mm_loadu_si128(reinterpret_cast<const __m128i*>(w)));
    low = _mm_mullo_epi16(pair, _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + 8)));
  };
  int i = 0;
  for (; i + 2 <= outputs; i += 2) {
    __m128i high0, low0, high1, low1;
    weighted(i, high0, low0);
    weighted(i + 1, high1, low1);
    const __m128i high = _mm_add_epi16(_mm_unpacklo_epi64(high0, high1), _mm_unpackhi_epi64(high0, high1));
    const __m128i low = _mm_add_epi16(_mm_unpacklo_epi64(low0, low1), _mm_unpackhi_epi64(low0, low1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + static_cast<std::size_t>(i) * kChannels),
                     _mm_add_epi16(high, _mm_srli_epi16(low, 8)));
  }
  if (i < outputs) {
    __m128i high0, low0;
    weighted(i, high0, low0);
    const __m128i value = _mm_add_epi16(_mm_add_epi16(high0, _mm_unpackhi_epi64(high0, high0)),
                                        _mm_srli_epi16(_mm_add_epi16(low0, _mm_unpackhi_epi64(low0, low0)), 8));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + static_cast<std::size_t>(i) * kChannels), value);
  }
}

// Sixteen channels a step. The 32-bit sum lower x f + upper x g is built
// from the low and high halves of the 16-bit products, the carry of the low
// halves found by an unsigned compare; f = 0 (g = 0x10000) takes the upper
// row as it is. The rounding add saturates, which gives 255 from 65280 on.
void ZoomRowsSse2(BYTE* out, const std::uint16_t* upper, const std::uint16_t* lower, std::uint32_t f,
                  std::size_t lanes) {
  const std::uint32_t g = 0x10000u - f;
  const __m128i vf = _mm_set1_epi16(static_cast<short>(f));
  const __m128i vg = _mm_set1_epi16(static_cast<short>(g & 0xFFFF));
  const __m128i bias = _mm_set1_epi16(static_cast<short>(0x8000));
  const __m128i half = _mm_set1_epi16(128);
  auto value = [&](std::size_t lane) {
    const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(upper + lane));
    if (f == 0) return _mm_srli_epi16(_mm_adds_epu16(u, half), 8);
    const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lower + lane));
    const __m128i lowF = _mm_mullo_epi16(l, vf);
    const __m128i sumLow = _mm_add_epi16(lowF, _mm_mullo_epi16(u, vg));
    const __m128i carry = _mm_cmpgt_epi16(_mm_xor_si128(lowF, bias), _mm_xor_si128(sumLow, bias));
    const __m128i high = _mm_sub_epi16(_mm_add_epi16(_mm_mulhi_epu16(l, vf), _mm_mulhi_epu16(u, vg)), carry);
    return _mm_srli_epi16(_mm_adds_epu16(high, half), 8);
  };
  std::size_t lane = 0;
  for (; lane + 16 <= lanes; lane += 16)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + lane), _mm_packus_epi16(value(lane), value(lane + 8)));
  for (; lane < lanes; ++lane) out[lane] = ZoomRowByte(upper[lane], lower[lane], f, g);
}
#define CORVALA_SSE2_OR(plain, sse2) sse2
#else
#define CORVALA_SSE2_OR(plain, sse2) plain
#endif

// Level 2 repeats level 1.
const std::array<ZoomColumnsRoutine, kCpuLevelCount> kZoomColumnsTable = {
    ZoomColumns4C, CORVALA_SSE2_OR(ZoomColumns4C, ZoomColumns4Sse2), CORVALA_SSE2_OR(ZoomColumns4C, ZoomColumns4Sse2)};
const std::array<ZoomRowsRoutine, kCpuLevelCount> kZoomRowsTable = {
    ZoomRowsC, CORVALA_SSE2_OR(ZoomRowsC, ZoomRowsSse2), CORVALA_SSE2_OR(ZoomRowsC, ZoomRowsSse2)};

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
  // The whole source at its own size: every output averages exactly its
  // own pixel, which is the pixel. A zoom starts and ends there (its first
  // and last steps round to the whole picture), so the rows are copied
  // instead of resampled.
  if (left == 0 && top == 0 && right == std::int64_t{sourceWidth} << 8 &&
      bottom == std::int64_t{sourceHeight} << 8 && width == sourceWidth && height == sourceHeight) {
    for (int j = 0; j < height; ++j)
      std::memcpy(to.Row(j), from.Row(j), static_cast<std::size_t>(width) * static_cast<std::size_t>(bytes));
    return;
  }
  const auto lanes = static_cast<std::size_t>(width) * kChannels;
  const ZoomTaps taps(columns);

  const ZoomColumnsRoutine columnsRoutine = SelectRoutine(kZoomColumnsTable);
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
    if (bytes == 4 && columns.enlarge) columnsRoutine(buffers[b].data(), from.Row(k), taps, width);
    else if (bytes == 4) ResampleRow<4>(buffers[b].data(), from.Row(k), columns, taps);
    else ResampleRow<3>(buffers[b].data(), from.Row(k), columns, taps);
    held[b] = k;
    older = 1 - b;
    return buffers[b].data();
  };

  const ZoomRowsRoutine rowsRoutine = SelectRoutine(kZoomRowsTable);
  std::vector<std::int64_t> sums(rows.enlarge ? 0 : lanes);
  for (int j = 0; j < height; ++j) {
    BYTE* out = to.Row(j);
    const std::int64_t position = rows.Position(j);
    if (rows.enlarge) {
      const int k = rows.Clamp(position >> 16);
      const int k1 = rows.Clamp((position >> 16) + 1);
      const std::uint16_t* upper = rowOf(k);
      const std::uint16_t* lower = rowOf(k1);
      const std::uint32_t f = static_cast<std::uint32_t>(position & 0xFFFF);
      if (bytes == 4) {
        rowsRoutine(out, upper, lower, f, lanes);
        continue;
      }
      const std::uint32_t g = 0x10000u - f;
      for (int x = 0; x < width; ++x, lower += kChannels, upper += kChannels, out += bytes)
        for (int c = 0; c < bytes; ++c) out[c] = ZoomRowByte(upper[c], lower[c], f, g);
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
