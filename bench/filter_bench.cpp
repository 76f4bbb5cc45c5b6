// Speed of the heavier image filters on a one-megapixel 32-bit picture:
// oil paint with the picture editor's radius 4, sharpening with the playback
// effect's amount 256, and equalisation. The picture is one megapixel, so
// the time of one iteration (in milliseconds) is the time per megapixel.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "imaging/filters/image_filters.h"
#include "imaging/filters/sharpen_smooth.h"
#include "imaging/model/image_buffer.h"

namespace {

constexpr int kWidth = 1000;
constexpr int kHeight = 1000;

// A picture with smooth gradients and some noise, like a photograph.
std::unique_ptr<CImageBuffer> MakePicture() {
  auto image = std::make_unique<CImageBuffer>(kWidth, kHeight, 32);
  std::uint32_t state = 12345;
  for (int y = 0; y < kHeight; ++y) {
    BYTE* row = image->GetBits() + static_cast<std::int64_t>(y) * image->GetPitch();
    for (int x = 0; x < kWidth; ++x) {
      state = state * 1664525u + 1013904223u;
      const int noise = static_cast<int>((state >> 24) & 15);
      row[x * 4 + 0] = static_cast<BYTE>((x / 4 + noise) & 0xFF);
      row[x * 4 + 1] = static_cast<BYTE>((y / 4 + noise) & 0xFF);
      row[x * 4 + 2] = static_cast<BYTE>(((x + y) / 8 + noise) & 0xFF);
      row[x * 4 + 3] = 0;
    }
  }
  return image;
}

template <class Filter>
void RunFilter(benchmark::State& state, Filter filter) {
  auto source = MakePicture();
  auto destination = std::make_unique<CImageBuffer>(kWidth, kHeight, 32);
  for (auto _ : state) {
    filter(*source, *destination);
    benchmark::DoNotOptimize(destination->GetBits());
    benchmark::ClobberMemory();
  }
  const double megapixels = kWidth * kHeight / 1e6;
  state.counters["MP/s"] =
      benchmark::Counter(megapixels, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_OilPaintRadius4(benchmark::State& state) {
  RunFilter(state, [](CBaseImage& s, CBaseImage& d) { OilPaintImage(s, d, 4); });
}
BENCHMARK(BM_OilPaintRadius4)->Unit(benchmark::kMillisecond);

void BM_Sharpen256(benchmark::State& state) {
  RunFilter(state, [](CBaseImage& s, CBaseImage& d) { SharpenImage(s, d, 256); });
}
BENCHMARK(BM_Sharpen256)->Unit(benchmark::kMillisecond);

void BM_Equalize(benchmark::State& state) {
  RunFilter(state, [](CBaseImage& s, CBaseImage& d) { EqualizeImage(s, d); });
}
BENCHMARK(BM_Equalize)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
