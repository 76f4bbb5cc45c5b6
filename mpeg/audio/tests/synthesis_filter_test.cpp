// The synthesis filter bank against the standard's filter computed directly
// in double precision (matrixing by its cosine formula, the 1024-value V
// vector, windowing with D), negated.
#include "mpeg/audio/synthesis_filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// Keeps the newest matrixing result and the 15 before it in v_, 64 values each, so one instance
// must see the steps of one channel in order.
class CStandardSynthesis {
 public:
  // 32 outputs of the standard filter (not rounded).
  std::vector<double> Step(const float* samples) {
    const double pi = std::acos(-1.0);
    // Runs downwards so that each value is moved before it is overwritten; upwards, the first 64
    // would be copied through the whole array.
    for (int i = 1023; i >= 64; --i) v_[i] = v_[i - 64];
    for (int i = 0; i < 64; ++i) {
      double sum = 0.0;
      for (int k = 0; k < 32; ++k) sum += std::cos((16 + i) * (2 * k + 1) * pi / 64) * samples[k];
      v_[i] = sum;
    }
    const double* d = CSynthesisFilter::StandardWindow();
    std::vector<double> out(32, 0.0);
    for (int j = 0; j < 32; ++j) {
      for (int i = 0; i < 8; ++i) {
        // Picks the first half of each even block of 64 and the second half of each odd one; the
        // last indexes are 1023 in v_ and 511 in the window.
        out[j] += v_[128 * i + j] * d[64 * i + j] + v_[128 * i + 96 + j] * d[64 * i + 32 + j];
      }
    }
    return out;
  }

 private:
  double v_[1024] = {};
};

TEST(SynthesisFilterTest, EqualsTheNegatedStandardFilter) {
  std::mt19937 random(4);
  std::uniform_real_distribution<float> sample(-6000.0f, 6000.0f);
  CSynthesisFilter filter;
  CStandardSynthesis reference;
  double worst = 0.0;
  for (int step = 0; step < 60; ++step) {
    float s[32];
    for (float& v : s) v = sample(random);
    std::int16_t out[32];
    filter.Step(s, nullptr, out);
    const std::vector<double> expected = reference.Step(s);
    for (int j = 0; j < 32; ++j) {
      // Near the 16-bit limits the filter may saturate while the reference does not, so such
      // outputs are left out.
      if (std::abs(expected[j]) > 32000) continue;
      // The signs are opposite, hence the sum: 100.3 expected and -100 received differ by 0.3.
      worst = std::max(worst, std::abs(out[j] + expected[j]));
    }
  }
  // Rounding (0.5) plus single precision.
  EXPECT_LT(worst, 0.52);
}

TEST(SynthesisFilterTest, SilenceSaturationAndChannels) {
  CSynthesisFilter filter;
  const float zeros[32] = {};
  std::int16_t out[64];
  filter.Step(zeros, nullptr, out);
  for (int j = 0; j < 32; ++j) EXPECT_EQ(out[j], 0);

  float loud[32];
  for (int k = 0; k < 32; ++k) loud[k] = (k % 2 ? -1.0f : 1.0f) * 1e6f;
  for (int step = 0; step < 20; ++step) {
    filter.Step(loud, loud, out);
    for (int j = 0; j < 64; j += 2) EXPECT_EQ(out[j], out[j + 1]);
  }
  bool saturated = false;
  for (int j = 0; j < 64; ++j) saturated = saturated || out[j] == 32767 || out[j] == -32768;
  EXPECT_TRUE(saturated);

  filter.Reset();
  // Zeros come out here only if Reset has cleared what the loud steps left behind.
  filter.Step(zeros, zeros, out);
  for (int j = 0; j < 64; ++j) EXPECT_EQ(out[j], 0);
}

}  // namespace
