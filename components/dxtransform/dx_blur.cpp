#include "components/dxtransform/dx_blur.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "components/dxtransform/dx_pixel_rows.h"

namespace dxtransform {
namespace {

// 2R + 1 weights in 16.16 fixed point summing to 65536, each below 65536.
std::vector<std::uint16_t> GaussianWeights(float radius) {
  const int reach = BlurReach(radius);
  const double sigma = radius / 2.0;
  std::vector<double> exact(static_cast<std::size_t>(2 * reach + 1));
  double sum = 0;
  for (int k = -reach; k <= reach; ++k) {
    const double w = std::exp(-(k * k) / (2 * sigma * sigma));
    exact[static_cast<std::size_t>(k + reach)] = w;
    sum += w;
  }
  std::vector<std::int64_t> fixed(exact.size());
  std::int64_t total = 0;
  for (std::size_t i = 0; i < exact.size(); ++i) {
    fixed[i] = std::lround(exact[i] / sum * 65536);
    total += fixed[i];
  }
  fixed[static_cast<std::size_t>(reach)] += 65536 - total;
  std::vector<std::uint16_t> weights(exact.size());
  for (std::size_t i = 0; i < exact.size(); ++i) {
    weights[i] = static_cast<std::uint16_t>(std::clamp<std::int64_t>(fixed[i], 0, 65535));
  }
  return weights;
}

// Both passes keep 16-bit lanes: each tap adds the high half of a 16-bit
// product, (v * w) >> 16, with weights of 65536 in all (the largest made
// 65535 at most). A term's truncation costs under 1/256 of a level, so the
// result stays within one level of the exact Gaussian.

// Horizontal pass over one row's bytes: out[i] = sum_j ((in[i + 4j] << 8) *
// w[j]) >> 16, a value with 8 fraction bits (at most 65280).
[[gnu::always_inline]] inline void BlurRowBytesBody(const std::uint8_t* in, int count, const std::uint16_t* weights,
                                                    int taps, std::uint16_t* out) {
  std::fill(out, out + count, std::uint16_t{0});
  for (int j = 0; j < taps; ++j) {
    const std::uint32_t w = weights[j];
    const std::uint8_t* from = in + 4 * j;
    for (int i = 0; i < count; ++i) {
      out[i] = static_cast<std::uint16_t>(out[i] + ((static_cast<std::uint32_t>(from[i]) << 8) * w >> 16));
    }
  }
}

// Vertical pass: one output row from the 2R + 1 rows of the horizontal
// pass around it (the `zero` row stands for rows outside the input).
[[gnu::always_inline]] inline void BlurColumnBytesBody(const std::uint16_t* const* rows, const std::uint16_t* weights,
                                                       int taps, int count, std::uint16_t* sums, std::uint8_t* out) {
  std::fill(sums, sums + count, std::uint16_t{0});
  for (int j = 0; j < taps; ++j) {
    const std::uint32_t w = weights[j];
    const std::uint16_t* row = rows[j];
    for (int i = 0; i < count; ++i) sums[i] = static_cast<std::uint16_t>(sums[i] + (row[i] * w >> 16));
  }
  for (int i = 0; i < count; ++i) out[i] = static_cast<std::uint8_t>((sums[i] + 128u) >> 8);
}

// Each pass built for AVX2 and plain, picked at the call (see HasAvx2).
__attribute__((target("avx2"))) void BlurRowBytesAvx2(const std::uint8_t* in, int count,
                                                      const std::uint16_t* weights, int taps, std::uint16_t* out) {
  BlurRowBytesBody(in, count, weights, taps, out);
}

void BlurRowBytes(const std::uint8_t* in, int count, const std::uint16_t* weights, int taps, std::uint16_t* out) {
  if (HasAvx2()) {
    BlurRowBytesAvx2(in, count, weights, taps, out);
  } else {
    BlurRowBytesBody(in, count, weights, taps, out);
  }
}

__attribute__((target("avx2"))) void BlurColumnBytesAvx2(const std::uint16_t* const* rows,
                                                         const std::uint16_t* weights, int taps, int count,
                                                         std::uint16_t* sums, std::uint8_t* out) {
  BlurColumnBytesBody(rows, weights, taps, count, sums, out);
}

void BlurColumnBytes(const std::uint16_t* const* rows, const std::uint16_t* weights, int taps, int count,
                     std::uint16_t* sums, std::uint8_t* out) {
  if (HasAvx2()) {
    BlurColumnBytesAvx2(rows, weights, taps, count, sums, out);
  } else {
    BlurColumnBytesBody(rows, weights, taps, count, sums, out);
  }
}

}  // namespace

int BlurReach(float radius) { return radius > 0 ? static_cast<int>(std::ceil(radius)) : 0; }

void BlurPixels(const PixelRows& source, float radius, const RECT& region, const PixelRowsOut& target,
                const std::atomic<int>* continueFlag) {
  const int reach = BlurReach(radius);
  const int width = region.right - region.left;
  const int height = region.bottom - region.top;
  if (width <= 0 || height <= 0) return;
  for (int y = 0; y < height; ++y) std::fill_n(target.Row(y), width, DXPMSAMPLE{});
  if (source.width <= 0 || source.height <= 0) return;
  if (reach == 0) {
    for (int y = 0; y < height; ++y) std::copy_n(source.Row(region.top + y) + region.left, width, target.Row(y));
    return;
  }
  const std::vector<std::uint16_t> weights = GaussianWeights(radius);
  const int bytes = width * 4;
  // Input rows padded by 2R transparent samples on both sides; output
  // column x reads padded samples x .. x + 2R.
  std::vector<std::uint8_t> padded(static_cast<std::size_t>(source.width + 4 * reach) * 4, 0);
  std::vector<std::uint16_t> sums(static_cast<std::size_t>(bytes));
  // Output row y gathers input rows y - 2R .. y, each blurred across once
  // into a ring of 2R + 1 rows (kept small enough to stay in cache); one
  // more row of zeros stands for rows outside the input.
  const int taps = 2 * reach + 1;
  std::vector<std::uint16_t> ring(static_cast<std::size_t>(bytes) * static_cast<std::size_t>(taps + 1), 0);
  const auto ringRow = [&](int slot) { return ring.data() + static_cast<std::size_t>(slot) * static_cast<std::size_t>(bytes); };
  const std::uint16_t* zero = ringRow(taps);
  int nextInput = std::max(0, region.top - 2 * reach);  // the next input row to blur across
  std::vector<const std::uint16_t*> rows(static_cast<std::size_t>(taps));
  for (int y = 0; y < height; ++y) {
    if (continueFlag && continueFlag->load(std::memory_order_relaxed) == 0) return;
    const int outputRow = region.top + y;
    for (; nextInput <= outputRow && nextInput < source.height; ++nextInput) {
      std::copy_n(reinterpret_cast<const std::uint8_t*>(source.Row(nextInput)), source.width * 4,
                  padded.data() + 4 * 2 * reach);
      BlurRowBytes(padded.data() + 4 * region.left, bytes, weights.data(), taps, ringRow(nextInput % taps));
    }
    for (int j = 0; j < taps; ++j) {
      const int from = outputRow - 2 * reach + j;
      rows[static_cast<std::size_t>(j)] = from >= 0 && from < source.height ? ringRow(from % taps) : zero;
    }
    BlurColumnBytes(rows.data(), weights.data(), taps, bytes, sums.data(),
                    reinterpret_cast<std::uint8_t*>(target.Row(y)));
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
  const auto guard = LockForChange();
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
  CSurfaceReader source;
  if (HRESULT hr = source.Open(Input(0), nullptr); FAILED(hr)) return hr;
  CSurfaceWriter target;
  if (HRESULT hr = target.Open(Output(), info.outputBounds, false); FAILED(hr)) return hr;
  BlurPixels(source.Rows(), radius_, info.doBounds, target.Rows(), continueFlag);
  target.Commit();
  return S_OK;
}

}  // namespace dxtransform
