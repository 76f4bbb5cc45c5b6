#include "components/dxtransform/dx_blur.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace dxtransform {
namespace {

// 2R + 1 weights in 16.16 fixed point summing to exactly 65536.
std::vector<std::uint32_t> GaussianWeights(float radius) {
  const int reach = BlurReach(radius);
  const double sigma = radius / 2.0;
  std::vector<double> exact(static_cast<std::size_t>(2 * reach + 1));
  double sum = 0;
  for (int k = -reach; k <= reach; ++k) {
    const double w = std::exp(-(k * k) / (2 * sigma * sigma));
    exact[static_cast<std::size_t>(k + reach)] = w;
    sum += w;
  }
  std::vector<std::uint32_t> weights(exact.size());
  std::int64_t total = 0;
  for (std::size_t i = 0; i < exact.size(); ++i) {
    weights[i] = static_cast<std::uint32_t>(std::lround(exact[i] / sum * 65536));
    total += weights[i];
  }
  weights[static_cast<std::size_t>(reach)] += static_cast<std::uint32_t>(65536 - total);
  return weights;
}

// Horizontal pass over one row's bytes: out[i] = sum_j w[j] * in[i + 4j],
// kept with 8 fraction bits (at most 65280).
__attribute__((target_clones("avx2", "default"))) void BlurRowBytes(const std::uint8_t* in, int count,
                                                                    const std::uint32_t* weights, int taps,
                                                                    std::uint32_t* sums, std::uint16_t* out) {
  std::fill(sums, sums + count, 0u);
  for (int j = 0; j < taps; ++j) {
    const std::uint32_t w = weights[j];
    const std::uint8_t* from = in + 4 * j;
    for (int i = 0; i < count; ++i) sums[i] += w * from[i];
  }
  for (int i = 0; i < count; ++i) out[i] = static_cast<std::uint16_t>((sums[i] + 128) >> 8);
}

// Vertical pass: one output row from up to `taps` rows of the horizontal
// pass (null rows lie outside the input).
__attribute__((target_clones("avx2", "default"))) void BlurColumnBytes(const std::uint16_t* const* rows,
                                                                       const std::uint32_t* weights, int taps,
                                                                       int count, std::uint32_t* sums,
                                                                       std::uint8_t* out) {
  std::fill(sums, sums + count, 0u);
  for (int j = 0; j < taps; ++j) {
    const std::uint16_t* row = rows[j];
    if (!row) continue;
    const std::uint32_t w = weights[j];
    for (int i = 0; i < count; ++i) sums[i] += w * row[i];
  }
  for (int i = 0; i < count; ++i) out[i] = static_cast<std::uint8_t>((sums[i] + (1u << 23)) >> 24);
}

}  // namespace

int BlurReach(float radius) { return radius > 0 ? static_cast<int>(std::ceil(radius)) : 0; }

void BlurPixels(const PixelBlock& source, float radius, PixelBlock* result, const std::atomic<int>* continueFlag) {
  const int reach = BlurReach(radius);
  const int width = source.width + 2 * reach;
  const int height = source.height + 2 * reach;
  result->width = width;
  result->height = height;
  result->samples.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), DXPMSAMPLE{});
  if (source.width <= 0 || source.height <= 0) return;
  if (reach == 0) {
    for (int y = 0; y < source.height; ++y) std::copy_n(source.Row(y), source.width, result->Row(y));
    return;
  }
  const std::vector<std::uint32_t> weights = GaussianWeights(radius);
  const int taps = 2 * reach + 1;
  const int bytes = width * 4;
  // Each input row padded by 2R transparent samples on both sides, then
  // blurred across into a row of the grown width.
  std::vector<std::uint8_t> padded(static_cast<std::size_t>(source.width + 4 * reach) * 4, 0);
  std::vector<std::uint32_t> sums(static_cast<std::size_t>(bytes));
  std::vector<std::uint16_t> across(static_cast<std::size_t>(bytes) * static_cast<std::size_t>(source.height));
  for (int y = 0; y < source.height; ++y) {
    std::copy_n(reinterpret_cast<const std::uint8_t*>(source.Row(y)), source.width * 4,
                padded.data() + 4 * 2 * reach);
    BlurRowBytes(padded.data(), bytes, weights.data(), taps, sums.data(),
                 across.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(bytes));
  }
  std::vector<const std::uint16_t*> rows(static_cast<std::size_t>(taps));
  for (int y = 0; y < height; ++y) {
    if (continueFlag && continueFlag->load(std::memory_order_relaxed) == 0) return;
    // Output row y gathers input rows y - 2R .. y.
    for (int j = 0; j < taps; ++j) {
      const int from = y - 2 * reach + j;
      rows[static_cast<std::size_t>(j)] =
          from >= 0 && from < source.height
              ? across.data() + static_cast<std::size_t>(from) * static_cast<std::size_t>(bytes)
              : nullptr;
    }
    BlurColumnBytes(rows.data(), weights.data(), taps, bytes, sums.data(),
                    reinterpret_cast<std::uint8_t*>(result->Row(y)));
  }
}

void* CDXTBlur::QueryOwnInterface(REFIID riid) {
  return riid == IID_IDXTBlur ? static_cast<IDXTBlur*>(this) : nullptr;
}

HRESULT CDXTBlur::get_PixelRadius(float* radius) {
  if (!radius) return E_POINTER;
  *radius = radius_;
  return S_OK;
}

HRESULT CDXTBlur::put_PixelRadius(float radius) {
  if (!(radius >= 0.0f && radius <= 100.0f)) return E_INVALIDARG;
  radius_ = radius;
  Changed();
  return S_OK;
}

HRESULT CDXTBlur::OutputSize(int* width, int* height) {
  int inputWidth = 0;
  int inputHeight = 0;
  if (!SurfaceSize(Input(0), &inputWidth, &inputHeight)) return DXTERR_UNINITIALIZED;
  const int reach = BlurReach(radius_);
  *width = inputWidth + 2 * reach;
  *height = inputHeight + 2 * reach;
  return S_OK;
}

HRESULT CDXTBlur::WorkProc(const CDXTWorkInfo& info, const std::atomic<int>* continueFlag) {
  PixelBlock source;
  if (HRESULT hr = ReadSurface(Input(0), nullptr, &source); FAILED(hr)) return hr;
  PixelBlock blurred;
  BlurPixels(source, radius_, &blurred, continueFlag);
  return WriteSurface(Output(), info.outputBounds, blurred, info.doBounds.left, info.doBounds.top);
}

}  // namespace dxtransform
