// Colour conversion and area resizing of the imaging core, each timed
// against libswscale doing the same job in the same run. After the table,
// the ratio ours / libswscale of every job is printed (below 1: faster).
//
// Our routines run at CPU level 1 (SSE2). libswscale runs twice: with the
// processor's own features ("swscale", SSSE3 and AVX2 paths where it has
// them) and limited to SSE2 ("swscale_sse2").
#include <benchmark/benchmark.h>

extern "C" {
#include <libavutil/cpu.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_support.h"
#include "imaging/core/cpu_info.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/yuv_image.h"
#include "imaging/pixels/resample.h"
#include "imaging/pixels/yuv_convert.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// Smooth gradients with some noise, so that no path is trivially constant.
void FillPicture(BYTE* bits, std::int64_t pitch, std::int64_t rowBytes, int height, unsigned seed) {
  std::uint32_t state = seed;
  for (int y = 0; y < height; ++y) {
    for (std::int64_t b = 0; b < rowBytes; ++b) {
      state = state * 1664525u + 1013904223u;
      bits[y * pitch + b] = static_cast<BYTE>((b / 3 + y / 2) + ((state >> 24) & 15));
    }
  }
}

struct SwsDeleter {
  void operator()(SwsContext* context) const { sws_freeContext(context); }
};
using SwsPtr = std::unique_ptr<SwsContext, SwsDeleter>;

enum class Side { kOurs, kSwscale, kSwscaleSse2 };

// libswscale picks its routines when a context is made, so limiting the
// processor features around that call limits the context.
SwsPtr MakeSws(Side side, int sw, int sh, AVPixelFormat from, int dw, int dh, AVPixelFormat to, int flags) {
  if (side == Side::kSwscaleSse2) {
    av_force_cpu_flags(AV_CPU_FLAG_MMX | AV_CPU_FLAG_MMXEXT | AV_CPU_FLAG_SSE | AV_CPU_FLAG_SSE2 |
                       AV_CPU_FLAG_CMOV);
  }
  SwsPtr context(sws_getContext(sw, sh, from, dw, dh, to, flags, nullptr, nullptr, nullptr));
  av_force_cpu_flags(-1);
  return context;
}

int Stride(const CBaseImage& image) { return static_cast<int>(image.GetPitch()); }

// ---- YUV 4:2:0 to 32- and 24-bit RGB ---------------------------------------------

void Yuv420ToRgb(benchmark::State& state, int bits, Side side) {
  CYuvImage frame(kWidth, kHeight, kLayoutYuv420);
  FillPicture(frame.GetBlock(), frame.GetImageSize(), frame.GetImageSize(), 1, 1);
  CImageBuffer rgb(kWidth, kHeight, bits);
  SwsPtr sws = MakeSws(side, kWidth, kHeight, AV_PIX_FMT_YUV420P, kWidth, kHeight,
                       bits == 32 ? AV_PIX_FMT_BGRA : AV_PIX_FMT_BGR24, SWS_BILINEAR);
  const std::uint8_t* planes[3] = {frame.GetYPlane(), frame.GetUPlane(), frame.GetVPlane()};
  const int strides[3] = {kWidth, kWidth / 2, kWidth / 2};
  std::uint8_t* out[1] = {rgb.GetBits()};
  const int outStride[1] = {Stride(rgb)};
  for (auto _ : state) {
    if (side == Side::kOurs) {
      ConvertYuvToRgb(1, rgb, frame);
    } else {
      sws_scale(sws.get(), planes, strides, 0, kHeight, out, outStride);
    }
    benchmark::DoNotOptimize(rgb.GetBits()[0]);
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

// ---- RGB 32-bit to YUY2 and back -------------------------------------------------

void RgbToYuy2(benchmark::State& state, Side side) {
  CImageBuffer rgb(kWidth, kHeight, 32), yuy2(kWidth, kHeight, 16);
  FillPicture(rgb.GetBits(), rgb.GetPitch(), rgb.GetRowBytes(), kHeight, 2);
  SwsPtr sws = MakeSws(side, kWidth, kHeight, AV_PIX_FMT_BGRA, kWidth, kHeight, AV_PIX_FMT_YUYV422, SWS_BILINEAR);
  const std::uint8_t* in[1] = {rgb.GetBits()};
  const int inStride[1] = {Stride(rgb)};
  std::uint8_t* out[1] = {yuy2.GetBits()};
  const int outStride[1] = {Stride(yuy2)};
  for (auto _ : state) {
    if (side == Side::kOurs) {
      ConvertRgbToYuy2(rgb, yuy2);
    } else {
      sws_scale(sws.get(), in, inStride, 0, kHeight, out, outStride);
    }
    benchmark::DoNotOptimize(yuy2.GetBits()[0]);
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void Yuy2ToRgb(benchmark::State& state, Side side) {
  CImageBuffer yuy2(kWidth, kHeight, 16), rgb(kWidth, kHeight, 32);
  FillPicture(yuy2.GetBits(), yuy2.GetPitch(), yuy2.GetRowBytes(), kHeight, 3);
  SwsPtr sws = MakeSws(side, kWidth, kHeight, AV_PIX_FMT_YUYV422, kWidth, kHeight, AV_PIX_FMT_BGRA, SWS_BILINEAR);
  const std::uint8_t* in[1] = {yuy2.GetBits()};
  const int inStride[1] = {Stride(yuy2)};
  std::uint8_t* out[1] = {rgb.GetBits()};
  const int outStride[1] = {Stride(rgb)};
  for (auto _ : state) {
    if (side == Side::kOurs) {
      ConvertYuy2ToRgb(yuy2, rgb);
    } else {
      sws_scale(sws.get(), in, inStride, 0, kHeight, out, outStride);
    }
    benchmark::DoNotOptimize(rgb.GetBits()[0]);
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

// ---- area reduction 4000 x 3000 -> 160 x 120 ------------------------------------------

void AreaResize(benchmark::State& state, Side side) {
  CImageBuffer source(4000, 3000, 32), target(160, 120, 32);
  FillPicture(source.GetBits(), source.GetPitch(), source.GetRowBytes(), 3000, 4);
  SwsPtr sws = MakeSws(side, 4000, 3000, AV_PIX_FMT_BGRA, 160, 120, AV_PIX_FMT_BGRA, SWS_AREA);
  const std::uint8_t* in[1] = {source.GetBits()};
  const int inStride[1] = {Stride(source)};
  std::uint8_t* out[1] = {target.GetBits()};
  const int outStride[1] = {Stride(target)};
  for (auto _ : state) {
    if (side == Side::kOurs) {
      ResizeImageMmx(target, source);
    } else {
      sws_scale(sws.get(), in, inStride, 0, 3000, out, outStride);
    }
    benchmark::DoNotOptimize(target.GetBits()[0]);
  }
  state.SetItemsProcessed(state.iterations() * 4000 * 3000);
}

// Prints the table as usual and remembers each run's time per iteration.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& reports) override {
    ConsoleReporter::ReportRuns(reports);
    // The median of repeated runs when there is one, else the single run.
    for (const Run& run : reports) {
      const std::string name = run.run_name.str();
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        m_times[name] = run.GetAdjustedCPUTime();
        m_fromMedian[name] = true;
      } else if (run.run_type == Run::RT_Iteration && !m_fromMedian[name]) {
        m_times[name] = run.GetAdjustedCPUTime();
      }
    }
  }
  void PrintRatios() const {
    std::printf("\nratio ours / libswscale (CPU time per iteration; below 1 is faster):\n");
    std::printf("  %-22s %10s %14s\n", "job", "swscale", "swscale_sse2");
    for (const auto& [name, time] : m_times) {
      const std::string suffix = "/ours";
      if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
        continue;
      }
      const std::string job = name.substr(0, name.size() - suffix.size());
      auto ratio = [&](const char* side) {
        const auto other = m_times.find(job + side);
        return other == m_times.end() || other->second <= 0 ? 0.0 : time / other->second;
      };
      std::printf("  %-22s %10.2f %14.2f\n", job.c_str(), ratio("/swscale"), ratio("/swscale_sse2"));
    }
  }

 private:
  std::map<std::string, double> m_times;
  std::map<std::string, bool> m_fromMedian;
};

}  // namespace

int main(int argc, char** argv) {
  corvala::bench::PrintMachineLoad("start");
  CScopedCpuLevel sse2(1);
  // The runs of one job follow each other (ours, then libswscale), so that
  // they see the same conditions.
  struct Job {
    const char* name;
    void (*run)(benchmark::State&, Side);
  };
  const Job jobs[] = {
      {"yuv420_to_bgra", [](benchmark::State& s, Side side) { Yuv420ToRgb(s, 32, side); }},
      {"yuv420_to_bgr24", [](benchmark::State& s, Side side) { Yuv420ToRgb(s, 24, side); }},
      {"bgra_to_yuy2", RgbToYuy2},
      {"yuy2_to_bgra", Yuy2ToRgb},
      {"area_4000x3000_to_160", AreaResize},
  };
  const std::pair<Side, const char*> sides[] = {
      {Side::kOurs, "/ours"}, {Side::kSwscale, "/swscale"}, {Side::kSwscaleSse2, "/swscale_sse2"}};
  for (const Job& job : jobs) {
    for (const auto& [side, suffix] : sides) {
      const std::string name = std::string(job.name) + suffix;
      benchmark::RegisterBenchmark(name.c_str(), [run = job.run, side = side](benchmark::State& s) { run(s, side); })
          ->Unit(benchmark::kMillisecond);
    }
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
