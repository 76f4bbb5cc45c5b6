#include "libs/overlay/effects/wyv_filter_brightness.h"

#include <immintrin.h>

#include <cmath>
#include <cstring>

#include "libs/overlay/effects/single_value_stream.h"

namespace overlay {

namespace {

// c x w / 255, rounded.
inline std::uint32_t ScaleByte(std::uint32_t c, std::uint32_t w) {
  const std::uint32_t t = c * w + 128;
  return (t + (t >> 8)) >> 8;
}

// Y + ((target - Y) x weight) / 100 for every byte (the division
// truncating), with the division done as a multiply and shift in 16-bit
// lanes: the product's high half, the rest of the shift and the truncation
// toward zero; exact for the products here (|v| <= 23,900; the tests check
// every luma at every value).
inline std::uint8_t MoveByte(std::int16_t y, std::int16_t target, std::int16_t weight) {
  const auto v = static_cast<std::int16_t>((target - y) * weight);
  const auto high = static_cast<std::int16_t>((static_cast<std::int32_t>(v) * 5243) >> 16);
  return static_cast<std::uint8_t>(y + ((high >> 3) - (v >> 15)));
}

// Sixteen lumas widened to 16 bits, moved as MoveByte does.
__attribute__((target("avx2"))) inline __m256i MoveLanes(__m256i y, __m256i target, __m256i weight) {
  const __m256i v = _mm256_mullo_epi16(_mm256_sub_epi16(target, y), weight);
  const __m256i high = _mm256_mulhi_epi16(v, _mm256_set1_epi16(5243));
  return _mm256_add_epi16(y, _mm256_sub_epi16(_mm256_srai_epi16(high, 3), _mm256_srai_epi16(v, 15)));
}

// 32 bytes at a time: unpacked to 16-bit lanes and packed back within each
// 128-bit half, which keeps the byte order.
__attribute__((target("avx2"))) std::size_t MoveLumaAvx2(const std::uint8_t* in, std::uint8_t* out, std::size_t n,
                                                         int target, int weight) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i t = _mm256_set1_epi16(static_cast<std::int16_t>(target));
  const __m256i w = _mm256_set1_epi16(static_cast<std::int16_t>(weight));
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
    const __m256i low = MoveLanes(_mm256_unpacklo_epi8(x, zero), t, w);
    const __m256i high = MoveLanes(_mm256_unpackhi_epi8(x, zero), t, w);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_packus_epi16(low, high));
  }
  return i;
}

const bool g_avx2 = __builtin_cpu_supports("avx2");

void MoveLuma(const std::uint8_t* in, std::uint8_t* out, std::size_t n, int target, int weight) {
  std::size_t i = g_avx2 ? MoveLumaAvx2(in, out, n, target, weight) : 0;
  const auto target16 = static_cast<std::int16_t>(target);
  const auto weight16 = static_cast<std::int16_t>(weight);
  for (; i < n; ++i) out[i] = MoveByte(in[i], target16, weight16);
}

}  // namespace

HRESULT CWyvFilterBrightness::get_BR(std::int32_t* value) const {
  if (value == nullptr) return E_POINTER;
  *value = br_;
  return S_OK;
}

HRESULT CWyvFilterBrightness::put_BR(std::int32_t value) {
  if (value < 0 || value > 100) return E_INVALIDARG;
  br_ = value;
  return S_OK;
}

HRESULT CWyvFilterBrightness::Load(IStream* stream) { return LoadSingleValue(stream, &br_); }
HRESULT CWyvFilterBrightness::Save(IStream* stream) const { return SaveSingleValue(stream, br_); }

void CWyvFilterBrightness::Setup(int width, int height) {
  setUp_ = true;
  sizeChanged_ = width != width_ || height != height_;
  width_ = width;
  height_ = height;
}

namespace {

// The blend of a `BR`: c becomes ScaleByte(c, keep) + added.
struct BlendWeights {
  std::uint32_t keep;
  std::uint32_t added;
};

BlendWeights WeightsOf(std::int32_t br) {
  // b = the low byte of floor(BR x 255 / 100), 0 taken as 1: BR 50 → 127.
  std::uint32_t b = static_cast<std::uint32_t>(static_cast<long long>(std::floor(br * 255.0 / 100.0))) & 0xFF;
  if (b == 0) b = 1;
  std::uint32_t keepWeight;
  std::uint32_t toward;  // the byte of opaque black or white
  std::uint32_t towardWeight;
  if (b < 128) {
    keepWeight = 2 * b - 1;
    toward = 0;
    towardWeight = 256 - 2 * b;
  } else {
    keepWeight = 511 - 2 * b;
    toward = 0xFF;
    towardWeight = 2 * b - 256;
  }
  return {keepWeight, ScaleByte(toward, towardWeight)};
}

// Eight samples at a time, each colour byte as ScaleByte does it in 16-bit
// lanes (c x keep + 128 stays below 65,281 and t + (t >> 8) below 65,536
// since keep is at most 255), the added byte after (the two weights add up
// to 255, so no byte passes 255); alpha kept. Returns the samples done.
__attribute__((target("avx2"))) inline __m256i BlendLanes(__m256i c, __m256i keep, __m256i added) {
  const __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(c, keep), _mm256_set1_epi16(128));
  return _mm256_add_epi16(_mm256_srli_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), 8), added);
}

__attribute__((target("avx2"))) int BlendSamplesAvx2(const std::uint32_t* in, std::uint32_t* out, int count,
                                                     BlendWeights weights) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i keep = _mm256_set1_epi16(static_cast<std::int16_t>(weights.keep));
  const __m256i added = _mm256_set1_epi16(static_cast<std::int16_t>(weights.added));
  const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  int x = 0;
  for (; x + 8 <= count; x += 8) {
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + x));
    const __m256i blended = _mm256_packus_epi16(BlendLanes(_mm256_unpacklo_epi8(s, zero), keep, added),
                                                BlendLanes(_mm256_unpackhi_epi8(s, zero), keep, added));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), _mm256_blendv_epi8(blended, s, alpha));
  }
  return x;
}

}  // namespace

std::array<std::uint8_t, 256> CWyvFilterBrightness::BlendTable(std::int32_t br) {
  const BlendWeights weights = WeightsOf(br);
  std::array<std::uint8_t, 256> table{};
  for (std::uint32_t c = 0; c < 256; ++c) table[c] = static_cast<std::uint8_t>(ScaleByte(c, weights.keep) + weights.added);
  return table;
}

HRESULT CWyvFilterBrightness::Work(const ArgbView& input, const ArgbTarget& output, ContinueFlag keepGoing) {
  if (!setUp_) return S_OK;
  if (input.pixels == nullptr || output.pixels == nullptr) return E_POINTER;
  if (input.width < width_ || input.height < height_ || output.width < width_ || output.height < height_)
    return E_INVALIDARG;
  const BlendWeights weights = WeightsOf(br_);
  const std::array<std::uint8_t, 256> table = BlendTable(br_);
  for (int y = 0; y < height_ && KeepGoing(keepGoing); ++y) {
    const std::uint32_t* in = input.Row(y);
    std::uint32_t* out = output.Row(y);
    int x = g_avx2 ? BlendSamplesAvx2(in, out, width_, weights) : 0;
    for (; x < width_; ++x) {
      const std::uint32_t s = in[x];
      out[x] = table[s & 0xFF] | (table[(s >> 8) & 0xFF] << 8) | (table[(s >> 16) & 0xFF] << 16) | (s & 0xFF000000u);
    }
  }
  return S_OK;
}

HRESULT CWyvFilterBrightness::WorkPlanar(const PlanarPicture& input, const PlanarPicture& output) const {
  if (input.luma == nullptr || output.luma == nullptr) return E_POINTER;
  const std::size_t n = output.LumaBytes();
  if (input.LumaBytes() != n) return E_INVALIDARG;
  const int h = 2 * br_ - 100;
  MoveLuma(input.luma, output.luma, n, h >= 0 ? 235 : 16, h >= 0 ? h : -h);
  std::memcpy(output.luma + n, input.luma + n, output.ChromaBytes());
  return S_OK;
}

}  // namespace overlay
