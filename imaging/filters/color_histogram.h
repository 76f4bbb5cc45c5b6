#pragma once
// CColorHistogram: a 3-D table of 16-bit colour counts over quantised
// channels, with which the video frame sources compare consecutive frames,
// and the 380-value region colour feature table (region_features.h) that
// the media items store with every picture's thumbnail and the similar-image
// search compares. Every caller builds it with 4 x 4 x 4 bins.
//
// Bin of a colour (c0, c1, c2): (c0 >> shift0) + stride1 * (c1 >> shift1) +
// stride2 * (c2 >> shift2), with stride1 = bins0 and stride2 = bins0 * bins1.
// RGB input gives c0, c1, c2 = bytes B, G, R of the pixel; YUV input Y, U, V.
// A channel value whose shifted value would pass the channel's last bin (a
// shift given too small for the bins) counts in the last bin.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "imaging/filters/region_features.h"

class CColorHistogram {
 public:
  // Bins per channel, each taken as 1 to 256. Each channel's shift comes
  // from its bin count: 256 or more -> 0, 128-255 -> 1, 64-127 -> 2, 32-63
  // -> 3, 16-31 -> 4, 8-15 -> 5, 4-7 -> 6, 2-3 -> 7, and one bin -> 8 (every
  // value in bin 0). Both tables start zeroed. Throws std::bad_alloc when
  // the tables cannot be allocated.
  CColorHistogram(int bins0, int bins1, int bins2);
  // The same with explicit shifts (each taken as 0 to 8).
  CColorHistogram(int bins0, int bins1, int bins2, int shift0, int shift1, int shift2);
  ~CColorHistogram();
  CColorHistogram(const CColorHistogram&) = delete;
  CColorHistogram& operator=(const CColorHistogram&) = delete;

  // The shift that maps an 8-bit channel to `bins` bins.
  static int ShiftForBins(int bins);

  // Zeroes all counts and all 380 features.
  void Reset();
  // Copies the counts (when the other has the same bins; false otherwise,
  // nothing copied) and the 380 features.
  bool CopyFrom(const CColorHistogram& other);

  // For every pixel of the block (rows `stride` bytes apart) the counter of
  // the bin of its bytes 0, 1, 2 goes up by one, wrapping at 16 bits.
  // Nothing for fewer than 3 bytes a pixel.
  void AddRgbPixels(const std::uint8_t* pixels, int width, int height, std::int64_t stride,
                    int bytesPerPixel);
  // For each i < count: the bin base from u[i] and v[i] and the counters of
  // the four luminance samples y[4i .. 4i+3]. Samples are clamped to 0..255.
  void AddYuvPixels(const std::int16_t* y, const std::int16_t* u, const std::int16_t* v,
                    int count);

  // Sum of absolute differences between the two count tables, through
  // SumAbsDiffWordsTable[level]; saturated at INT_MAX, and INT_MAX for
  // histograms of different bins.
  int Compare(const CColorHistogram& other, int level) const;

  // Adds the weighted region features of a picture of 3-byte pixels (B, G,
  // R) to the feature table (AddRegionFeatures); the caller resets first.
  void ComputeRegionFeatures(const std::uint8_t* pixels, int width, int height,
                             std::int64_t stride);
  // 1 - sqrt(common) / sqrt(5) between the other's features and this one's
  // (CompareColorFeatures): 0.5528 for identical distributions, 1 for
  // tables with nothing in common; the smaller, the more alike.
  double Similarity(const CColorHistogram& other) const;

  // The stored form of the feature table: 380 little-endian floats.
  void WriteFeatureBytes(std::uint8_t bytes[kColorFeatureBytes]) const;
  void ReadFeatureBytes(const std::uint8_t bytes[kColorFeatureBytes]);

  int GetChannelCount() const { return m_channels; }
  int GetTotalBins() const { return m_totalBins; }
  int GetBins(int channel) const { return m_bins[channel]; }
  int GetShift(int channel) const { return m_shift[channel]; }
  int GetStride1() const { return m_stride1; }
  int GetStride2() const { return m_stride2; }
  // The bin of a colour (c0, c1, c2).
  int BinOf(int c0, int c1, int c2) const;

  const std::uint16_t* GetCounts() const { return m_counts.get(); }
  std::uint16_t* GetCounts() { return m_counts.get(); }
  const float* GetFeatures() const { return m_features.get(); }
  float* GetFeatures() { return m_features.get(); }

 private:
  struct BlockFree {
    void operator()(void* block) const;
  };

  void Init(int bins0, int bins1, int bins2, const int* shifts);

  int m_channels = 3;
  std::unique_ptr<std::uint16_t[], BlockFree> m_counts;
  std::unique_ptr<float[], BlockFree> m_features;
  int m_totalBins = 0;
  int m_bins[3] = {1, 1, 1};
  int m_shift[3] = {8, 8, 8};
  int m_stride1 = 1;
  int m_stride2 = 1;
  // Per channel, the bin offset of every 8-bit value (already times the
  // channel's stride).
  int m_offset[3][256] = {};
};
