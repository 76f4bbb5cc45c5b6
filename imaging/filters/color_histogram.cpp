/*
 * Counts pixels into a three-channel colour histogram and keeps a separate table of float colour
 * features beside it. Init turns each channel value into a ready-made offset, so finding a pixel's
 * counter takes three lookups and two additions. RGB and YUV pixels go through the same tables
 * into the same 16-bit counters, which accumulate until Reset. Compare works on the counters,
 * while Similarity and the byte conversions use the features alone.
 */
#include "imaging/filters/color_histogram.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <new>

#include "imaging/core/memory_blocks.h"
#include "imaging/core/sum_abs_diff.h"

namespace {

inline int ClampSample(std::int16_t value) { return std::clamp<int>(value, 0, 255); }

}  // namespace

// The blocks come from the aligned allocator, so they have to go back through its own free
// function.
void CColorHistogram::BlockFree::operator()(void* block) const { AlignedFree(block); }

// Picks the smallest shift that keeps 255 >> shift below the bin count. A count that is not a
// power of two leaves its upper bins empty: 100 bins get shift 2, which reaches bins 0 to 63.
int CColorHistogram::ShiftForBins(int bins) {
  if (bins >= 256) return 0;
  if (bins >= 128) return 1;
  if (bins >= 64) return 2;
  if (bins >= 32) return 3;
  if (bins >= 16) return 4;
  if (bins >= 8) return 5;
  if (bins >= 4) return 6;
  if (bins >= 2) return 7;
  return 8;
}

CColorHistogram::CColorHistogram(int bins0, int bins1, int bins2) {
  Init(bins0, bins1, bins2, nullptr);
}

CColorHistogram::CColorHistogram(int bins0, int bins1, int bins2, int shift0, int shift1,
                                 int shift2) {
  const int shifts[3] = {shift0, shift1, shift2};
  Init(bins0, bins1, bins2, shifts);
}

CColorHistogram::~CColorHistogram() = default;

void CColorHistogram::Init(int bins0, int bins1, int bins2, const int* shifts) {
  const int bins[3] = {bins0, bins1, bins2};
  for (int c = 0; c < 3; ++c) {
    m_bins[c] = std::clamp(bins[c], 1, 256);
    m_shift[c] = shifts ? std::clamp(shifts[c], 0, 8) : ShiftForBins(m_bins[c]);
  }
  m_stride1 = m_bins[0];
  m_stride2 = m_bins[0] * m_bins[1];
  // With 256 bins per channel this is 16,777,216, which still fits an int.
  m_totalBins = m_stride2 * m_bins[2];
  const int strides[3] = {1, m_stride1, m_stride2};
  for (int c = 0; c < 3; ++c) {
    for (int value = 0; value < 256; ++value) {
      // The cap matters for shifts given by the caller: with 16 bins and shift 3, value 255 gives
      // 31 and is held at 15, so values 120 to 255 share the last bin. The stride is multiplied in
      // here to spare the pixel loops.
      m_offset[c][value] = std::min(value >> m_shift[c], m_bins[c] - 1) * strides[c];
    }
  }
  m_counts.reset(static_cast<std::uint16_t*>(
      AlignedAllocZero(static_cast<std::size_t>(m_totalBins) * sizeof(std::uint16_t), true)));
  m_features.reset(
      static_cast<float*>(AlignedAllocZero(kColorFeatureBins * sizeof(float), true)));
  if (!m_counts || !m_features) throw std::bad_alloc();
}

int CColorHistogram::BinOf(int c0, int c1, int c2) const {
  return m_offset[0][std::clamp(c0, 0, 255)] + m_offset[1][std::clamp(c1, 0, 255)] +
         m_offset[2][std::clamp(c2, 0, 255)];
}

void CColorHistogram::Reset() {
  std::memset(m_counts.get(), 0, static_cast<std::size_t>(m_totalBins) * sizeof(std::uint16_t));
  std::memset(m_features.get(), 0, kColorFeatureBins * sizeof(float));
}

// The features are copied before the layouts are compared, so they have changed even when the
// result is false. Equal totals and strides mean equal bin counts in each channel.
bool CColorHistogram::CopyFrom(const CColorHistogram& other) {
  if (&other == this) return true;
  std::memcpy(m_features.get(), other.m_features.get(), kColorFeatureBins * sizeof(float));
  if (other.m_totalBins != m_totalBins || other.m_stride1 != m_stride1 ||
      other.m_stride2 != m_stride2) {
    return false;
  }
  std::memcpy(m_counts.get(), other.m_counts.get(),
              static_cast<std::size_t>(m_totalBins) * sizeof(std::uint16_t));
  return true;
}

// Channels 0, 1 and 2 are the first three bytes of a pixel in memory order; a fourth is skipped.
// The signed stride also allows rows that run upwards in memory.
void CColorHistogram::AddRgbPixels(const std::uint8_t* pixels, int width, int height,
                                   std::int64_t stride, int bytesPerPixel) {
  if (!pixels || width <= 0 || height <= 0 || bytesPerPixel < 3) return;
  std::uint16_t* counts = m_counts.get();
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* p = pixels + static_cast<std::int64_t>(y) * stride;
    for (int x = 0; x < width; ++x, p += bytesPerPixel) {
      std::uint16_t& counter = counts[m_offset[0][p[0]] + m_offset[1][p[1]] + m_offset[2][p[2]]];
      counter = static_cast<std::uint16_t>(counter + 1);
    }
  }
}

// Each chroma pair serves four consecutive luma samples, so y must hold 4 x count values and each
// pair adds four counts. Samples are clamped because a 16-bit value outside 0 to 255 would index
// past the offset tables.
void CColorHistogram::AddYuvPixels(const std::int16_t* y, const std::int16_t* u,
                                   const std::int16_t* v, int count) {
  if (!y || !u || !v) return;
  std::uint16_t* counts = m_counts.get();
  for (int i = 0; i < count; ++i) {
    const int base = m_offset[1][ClampSample(u[i])] + m_offset[2][ClampSample(v[i])];
    const std::int16_t* luma = y + static_cast<std::int64_t>(i) * 4;
    for (int k = 0; k < 4; ++k) {
      std::uint16_t& counter = counts[base + m_offset[0][ClampSample(luma[k])]];
      counter = static_cast<std::uint16_t>(counter + 1);
    }
  }
}

int CColorHistogram::Compare(const CColorHistogram& other, int level) const {
  if (other.m_totalBins != m_totalBins) return INT_MAX;
  const SumAbsDiffWordsRoutine routine = SelectRoutine(SumAbsDiffWordsTable, level);
  const std::uint64_t sum =
      routine(other.m_counts.get(), m_counts.get(), static_cast<std::size_t>(m_totalBins));
  // The sum can reach 16,777,216 x 65,535, far beyond an int, so it is held at INT_MAX, the same
  // value that reports different sizes.
  return sum > static_cast<std::uint64_t>(INT_MAX) ? INT_MAX : static_cast<int>(sum);
}

void CColorHistogram::ComputeRegionFeatures(const std::uint8_t* pixels, int width, int height,
                                            std::int64_t stride) {
  AddRegionFeatures(pixels, width, height, stride, m_features.get());
}

double CColorHistogram::Similarity(const CColorHistogram& other) const {
  return CompareColorFeatures(other.m_features.get(), m_features.get());
}

// Writes the exact bits of each float, low byte first whatever the machine's byte order: 1.0f is
// 0x3F800000 and becomes 00 00 80 3F.
void CColorHistogram::WriteFeatureBytes(std::uint8_t bytes[kColorFeatureBytes]) const {
  for (int i = 0; i < kColorFeatureBins; ++i) {
    const auto word = std::bit_cast<std::uint32_t>(m_features[static_cast<std::size_t>(i)]);
    for (int k = 0; k < 4; ++k) bytes[i * 4 + k] = static_cast<std::uint8_t>(word >> (8 * k));
  }
}

void CColorHistogram::ReadFeatureBytes(const std::uint8_t bytes[kColorFeatureBytes]) {
  for (int i = 0; i < kColorFeatureBins; ++i) {
    std::uint32_t word = 0;
    // Each byte is widened to 32 unsigned bits before the shift, since moving a promoted int by 24
    // could reach the sign bit.
    for (int k = 0; k < 4; ++k) word |= static_cast<std::uint32_t>(bytes[i * 4 + k]) << (8 * k);
    m_features[static_cast<std::size_t>(i)] = std::bit_cast<float>(word);
  }
}
