/*
 * Describes a picture by how its colours spread over a fixed set of reference colours, and
 * compares two such descriptions. AddRegionFeatures smooths a copy of pictures within a size
 * limit, cuts the picture into six regions and packs each without row padding.
 * ComputeColorFeatures then counts the nearest reference colour of each pixel, and the shares are
 * added, weighted by region, to the caller's array. Because they are added, the caller must set
 * that array to a start value first.
 */
#include "imaging/filters/region_features.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// The reference colours, with their squared length kept apart so that the
// distance of a pixel without saturation (x = y = 0) is exactly the same
// for every hue step of a ring and level: the first hue step wins.
struct ReferenceColors {
  std::array<double, kColorFeatureBins> x;
  std::array<double, kColorFeatureBins> y;
  std::array<double, kColorFeatureBins> z;
  std::array<double, kColorFeatureBins> lengthSquared;

  ReferenceColors() {
    // Hue steps of 10 degrees from 0 to 180, four rings of radius 0.173 to 0.923 and five levels
    // from 0 to 1. Step 2, ring 1, level 3 is bin 48; the last bin is 379.
    for (int k = 0; k < 19; ++k) {
      const double a = k * 10.0 * kPi / 180.0;
      for (int j = 0; j < 4; ++j) {
        const double r = 0.25 * j + 0.173;
        for (int l = 0; l < 5; ++l) {
          const double v = 0.25 * l;
          const auto bin = static_cast<std::size_t>(20 * k + 5 * j + l);
          x[bin] = r * std::cos(a);
          y[bin] = r * std::sin(a);
          z[bin] = v;
          lengthSquared[bin] = r * r + v * v;
        }
      }
    }
  }
};

const ReferenceColors& References() {
  // Built once, on the first call, even when several threads arrive together.
  static const ReferenceColors references;
  return references;
}

// Region weights in region order: top-left, top-middle, top-right,
// bottom-left, bottom-middle, bottom-right.
constexpr float kRegionWeights[6] = {0.1f, 0.3f, 0.1f, 0.225f, 0.05f, 0.225f};

}  // namespace

int ColorFeatureBin(std::uint8_t blue, std::uint8_t green, std::uint8_t red) {
  const float b = blue;
  const float g = green;
  const float r = red;
  const float max = std::max({b, g, r});
  const float min = std::min({b, g, r});
  float s = 0.0f;
  float degrees = 0.0f;
  if (max != min) {
    const float range = max - min;
    s = range / max;
    float sixths;
    // Exact comparison works because max is a copy of one of the channels. When two channels tie
    // for the maximum, either branch leads to the same hue.
    if (max == b) {
      sixths = (r - g) / range + 4.0f;
    } else if (max == g) {
      sixths = (b - r) / range + 2.0f;
    } else {
      sixths = (g - b) / range;
    }
    degrees = sixths * 60.0f;
    if (degrees < 0.0f) degrees += 360.0f;
  }
  const float v = max / 255.0f;
  // Dividing by 360 instead of 180 halves the hue angle, so the full circle fits the half circle
  // of the references. Pure green, hue 120, lies at 60 degrees and lands in bin 139.
  const float angle = degrees * static_cast<float>(kPi) / 360.0f;
  const double px = static_cast<double>(s * std::cos(angle));
  const double py = static_cast<double>(s * std::sin(angle));
  const double pz = v;
  const double pointSquared = px * px + py * py + pz * pz;

  const ReferenceColors& ref = References();
  int best = 0;
  // Larger than any squared distance that can occur here, so the first bin always replaces it.
  double bestDistance = 5.0 * 5.0;
  for (int bin = 0; bin < kColorFeatureBins; ++bin) {
    const auto i = static_cast<std::size_t>(bin);
    const double dot = px * ref.x[i] + py * ref.y[i] + pz * ref.z[i];
    // The squared distance in expanded form. For a grey pixel the dot product depends on the level
    // alone, so hue steps tie and the strict comparison keeps the lowest bin: grey 128 gives bin
    // 2.
    const double distance = pointSquared + ref.lengthSquared[i] - 2.0 * dot;
    if (distance < bestDistance) {
      bestDistance = distance;
      best = bin;
    }
  }
  return best;
}

void SmoothRgb3x3(const std::uint8_t* source, std::uint8_t* destination, int width, int height,
                  std::int64_t stride) {
  // Border pixels are not written, nor is anything for pictures under 3 by 3, so the destination
  // must already hold the picture. It must be a separate buffer, since later pixels still read
  // unsmoothed neighbours.
  if (!source || !destination || width < 3 || height < 3) return;
  constexpr float kNinth = 0.11111111f;
  for (int y = 1; y < height - 1; ++y) {
    const std::uint8_t* rows[3] = {source + (y - 1) * stride, source + y * stride,
                                   source + (y + 1) * stride};
    std::uint8_t* out = destination + y * stride;
    for (int x = 1; x < width - 1; ++x) {
      for (int c = 0; c < 3; ++c) {
        float sum = 0.0f;
        for (const std::uint8_t* row : rows) {
          // Points at the left neighbour's channel c; steps of 3 bytes reach the same channel in
          // the next two pixels.
          const std::uint8_t* p = row + static_cast<std::int64_t>(x - 1) * 3 + c;
          sum += p[0] * kNinth;
          sum += p[3] * kNinth;
          sum += p[6] * kNinth;
        }
        sum = std::clamp(sum, 0.0f, 255.0f);
        out[static_cast<std::int64_t>(x) * 3 + c] = static_cast<std::uint8_t>(std::lrint(sum));
      }
    }
  }
}

void ComputeColorFeatures(const std::uint8_t* pixels, int w, int h,
                          float features[kColorFeatureBins]) {
  // Cleared before the input check, so unusable input leaves all zeros. Unlike AddRegionFeatures,
  // this overwrites the array.
  std::fill(features, features + kColorFeatureBins, 0.0f);
  if (!pixels || w <= 0 || h <= 0) return;
  std::array<float, kColorFeatureBins> counts{};
  // Pictures repeat colours a lot: a small direct-mapped cache of colours
  // already placed saves most of the nearest-colour searches.
  constexpr std::size_t kCacheSize = 4096;
  std::array<std::uint32_t, kCacheSize> cachedColor;
  std::array<std::int16_t, kCacheSize> cachedBin{};
  // Colours use only the low 24 bits, so this value matches none of them and every slot starts out
  // as a miss.
  cachedColor.fill(0xFFFFFFFFu);
  const std::int64_t count = static_cast<std::int64_t>(w) * h;
  for (std::int64_t i = 0; i < count; ++i) {
    const std::uint8_t* p = pixels + i * 3;
    const std::uint32_t color = p[0] | (static_cast<std::uint32_t>(p[1]) << 8) |
                                (static_cast<std::uint32_t>(p[2]) << 16);
    // The top 12 bits of the 32-bit product pick one of 4096 slots. Two colours sharing a slot
    // evict each other, which costs a new search but does not change the counts.
    const std::size_t slot = ((color * 2654435761u) >> 20) & (kCacheSize - 1);
    if (cachedColor[slot] != color) {
      cachedColor[slot] = color;
      cachedBin[slot] = static_cast<std::int16_t>(ColorFeatureBin(p[0], p[1], p[2]));
    }
    counts[static_cast<std::size_t>(cachedBin[slot])] += 1.0f;
  }
  const float size = static_cast<float>(count);
  for (int bin = 0; bin < kColorFeatureBins; ++bin) {
    features[bin] = counts[static_cast<std::size_t>(bin)] / size;
  }
}

// False means only that memory ran out; unusable input adds nothing and still returns true.
bool AddRegionFeatures(const std::uint8_t* pixels, int width, int height, std::int64_t stride,
                       float features[kColorFeatureBins]) {
  if (!pixels || !features || width <= 0 || height <= 0) return true;
  const std::int64_t rowBytes = static_cast<std::int64_t>(width) * 3;
  if (stride < rowBytes) return true;
  // Height of the top band and width of the side columns. A picture 100 wide and 50 high gets a =
  // 10 and b = 20, so its bottom-middle region is 60 by 40.
  const int a = static_cast<int>(std::lround(height * 0.2));
  const int b = static_cast<int>(std::lround(width * 0.2));
  try {
    std::vector<std::uint8_t> smoothed;
    const std::uint8_t* picture = pixels;
    if (static_cast<std::int64_t>(width) * height <= kSmoothFeaturePixelLimit) {
      // The last row is counted without its padding, so the copy does not read beyond the final
      // pixel. Copying everything also supplies the border that SmoothRgb3x3 leaves alone.
      const auto bytes = static_cast<std::size_t>((height - 1) * stride + rowBytes);
      smoothed.assign(pixels, pixels + bytes);
      SmoothRgb3x3(pixels, smoothed.data(), width, height, stride);
      picture = smoothed.data();
    }
    struct Region {
      int x, y, w, h;
    };
    const Region regions[6] = {
        {0, 0, b, a},          {b, 0, width - 2 * b, a},          {width - b, 0, b, a},
        {0, a, b, height - a}, {b, a, width - 2 * b, height - a}, {width - b, a, b, height - a},
    };
    // One buffer large enough for every region, allocated before anything
    // is added.
    std::size_t largest = 0;
    for (const Region& region : regions) {
      if (region.w > 0 && region.h > 0) {
        largest = std::max(largest, static_cast<std::size_t>(region.w) * 3 *
                                        static_cast<std::size_t>(region.h));
      }
    }
    std::vector<std::uint8_t> packed(largest);
    std::array<float, kColorFeatureBins> scratch;
    for (int i = 0; i < 6; ++i) {
      const Region& region = regions[i];
      // In a picture 1 or 2 pixels wide b rounds to 0 and the side regions are empty; their
      // weights are then not added.
      if (region.w <= 0 || region.h <= 0) continue;
      const auto packedRow = static_cast<std::size_t>(region.w) * 3;
      for (int row = 0; row < region.h; ++row) {
        const std::uint8_t* from =
            picture + static_cast<std::int64_t>(region.y + row) * stride + region.x * 3;
        // Rows are joined without gaps because ComputeColorFeatures takes no stride.
        std::memcpy(packed.data() + packedRow * static_cast<std::size_t>(row), from, packedRow);
      }
      ComputeColorFeatures(packed.data(), region.w, region.h, scratch.data());
      for (int bin = 0; bin < kColorFeatureBins; ++bin) {
        features[bin] += kRegionWeights[i] * scratch[static_cast<std::size_t>(bin)];
      }
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// Lower means more alike. With nothing in common the result is 1; two equal sets that each total 1
// give 1 - 1 / sqrt(5), about 0.553, and a shared sum of 5 gives 0.
double CompareColorFeatures(const float a[kColorFeatureBins], const float b[kColorFeatureBins]) {
  double sum = 0.0;
  for (int bin = 0; bin < kColorFeatureBins; ++bin) {
    const double x = a[bin];
    const double y = b[bin];
    if (x == 0.0 || y == 0.0) continue;
    const double low = std::min(x, y);
    const double high = std::max(x, y);
    // A bin counts only when its smaller share is over 0.3 of the larger: 0.02 against 0.05 adds
    // 0.02, while 0.01 against 0.05 adds nothing. The zero check above keeps this division
    // defined.
    if (low / high > 0.3) sum += low;
  }
  return 1.0 - std::sqrt(sum) / std::sqrt(5.0);
}
