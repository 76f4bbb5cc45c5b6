// The picture effects against the references on the same frames in the
// same run, milliseconds per frame at 720 x 576 and 1920 x 1080, one thread
// each side:
// - the scale effect (PerspH 60, RotAngle 10; the whole frame warped over
//   the output on the platform's surfaces, as each frame is rendered) vs
//   libavfilter perspective (sense=destination, linear interpolation) and
//   OpenCV warpPerspective (INTER_LINEAR, BORDER_TRANSPARENT);
// - the sub-picture (half size, Border 4, Alpha 80, rectangle: cleared
//   output, scale, border, mask, blend) vs scale, pad and overlay (with a
//   colour channel mixer for the opacity) over the frame, the overlay
//   blending in RGB (format=rgb) as ours does;
// these rows take ours and theirs in turn over five rounds (the side that
// goes first changing every round) and give the medians of wall and CPU
// time;
// - the title (DejaVu Sans 48, 80 % opaque, shadow 2 right and down at
//   half that), the same text every frame and a new text every frame, vs
//   drawtext with the same face file, size, colours and shadow
//   (bench/overlay_title_case.h: wall time, the median of five runs each
//   side).
// ours / theirs below 1 means ours is faster; the machine's load is printed
// before and after.

extern "C" {
#include <libavutil/frame.h>
}

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/overlay_paired_runs.h"
#include "bench/overlay_title_case.h"
#include "components/dxtransform/dx_transform_factory.h"
#include "libs/overlay/effects/picture/sub_picture.h"
#include "libs/overlay/effects/picture/wyv_filter_scale.h"
#include "platform/com/com_ptr.h"
#include "platform/com/com_runtime.h"

namespace {

using corvala::bench::FilterGraphFrames;
using corvala::bench::PairedRuns;
using corvala::bench::TimeFrames;
constexpr int kRuns = 5;
constexpr int kRounds = 5;
constexpr int kNameWidth = 62;

// An opaque picture with blocks of noise over gradients.
std::vector<std::uint32_t> MakePicture(int w, int h, unsigned seed) {
  std::vector<std::uint32_t> p(static_cast<std::size_t>(w) * h);
  std::mt19937 random(seed);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const bool shape = ((x / 64) + (y / 48)) % 3 == 0;
      p[static_cast<std::size_t>(y) * w + x] =
          0xFF000000u | (shape ? (random() & 0xFFFFFFu) : (static_cast<std::uint32_t>(x & 0xFF) |
                                                           static_cast<std::uint32_t>(y & 0xFF) << 8 | 0x3C0000u));
    }
  }
  return p;
}

CComPtr<IDXSurface> NewSurface(IDXSurfaceFactory* factory, int w, int h, const std::vector<std::uint32_t>* fill) {
  CComPtr<IDXSurface> surface;
  const SIZE size{w, h};
  factory->CreateSurface(&size, &DXFORMAT_PMARGB32, IID_IDXSurface, reinterpret_cast<void**>(&surface.p));
  if (surface && fill) {
    CComPtr<IDXARGBReadWritePtr> out;
    surface->LockSurface(nullptr, 0, DXLOCKF_READWRITE, IID_IDXARGBReadWritePtr, reinterpret_cast<void**>(&out.p),
                         nullptr);
    for (int y = 0; y < h; ++y) {
      out->MoveToRow(static_cast<ULONG>(y));
      out->PackPremultAndMove(reinterpret_cast<const DXPMSAMPLE*>(fill->data()) + static_cast<std::size_t>(y) * w,
                              static_cast<ULONG>(w));
    }
  }
  return surface;
}

AVFrame* BgraFrame(const std::vector<std::uint32_t>& picture, int w, int h) {
  AVFrame* f = av_frame_alloc();
  f->width = w;
  f->height = h;
  f->format = AV_PIX_FMT_BGRA;
  av_frame_get_buffer(f, 32);
  for (int y = 0; y < h; ++y)
    std::memcpy(f->data[0] + y * f->linesize[0], picture.data() + static_cast<std::size_t>(y) * w, w * 4u);
  return f;
}

void Row(const char* name, double ours, double theirs) {
  std::printf("  %-*s %8.3f ms  %8.3f ms  %6.2f\n", kNameWidth, name, ours, theirs,
              theirs > 0 && ours > 0 ? ours / theirs : -1.0);
}

}  // namespace

int main() {
  if (RegisterDxTransformClasses() != S_OK) return 1;
  CComPtr<IDXTransformFactory> transforms;
  if (FAILED(CoCreateInstance(CLSID_DXTransformFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IDXTransformFactory,
                              reinterpret_cast<void**>(&transforms.p)))) {
    return 1;
  }
  CComPtr<IDXSurfaceFactory> surfaces;
  transforms->QueryInterface(IID_IDXSurfaceFactory, reinterpret_cast<void**>(&surfaces.p));
  cv::setNumThreads(1);
  overlay::CSharedTransforms shared;
  corvala::bench::PrintMachineLoad("before");
  std::printf("overlay composition: ours and theirs in turn, medians of %d rounds\n", kRounds);
  for (const auto& [w, h] : {std::pair{720, 576}, std::pair{1920, 1080}}) {
    const int frames = w > 1000 ? 10 : 30;
    std::printf("%d x %d\n", w, h);
    corvala::bench::PrintPairedHeading(kNameWidth);
    const auto picture = MakePicture(w, h, 7);
    const auto backPicture = MakePicture(w, h, 9);
    auto input = NewSurface(surfaces, w, h, &picture);
    AVFrame* bgra = BgraFrame(picture, w, h);

    {
      overlay::CWyvFilterScale scale;
      scale.block().perspH = 60;
      scale.block().rotAngle = 10;
      auto output = NewSurface(surfaces, w, h, &backPicture);
      const auto ours = [&] { return TimeFrames(frames, [&] { return scale.WarpSurfaces(input, output, w, h) == S_OK; }); };
      const overlay::WarpQuad q = scale.Corners(w, h);
      // perspective takes top-left, top-right, bottom-left, bottom-right.
      char filter[256];
      std::snprintf(filter, sizeof filter, "perspective=%g:%g:%g:%g:%g:%g:%g:%g:sense=destination:interpolation=linear",
                    q.p[0].x, q.p[0].y, q.p[1].x, q.p[1].y, q.p[3].x, q.p[3].y, q.p[2].x, q.p[2].y);
      corvala::bench::PrintPairedRow("scale PerspH 60, RotAngle 10 / perspective", kNameWidth,
                                     PairedRuns(kRounds, ours, [&] { return FilterGraphFrames(filter, bgra, frames); }));
      cv::Point2f from[4] = {{0, 0}, {static_cast<float>(w), 0}, {static_cast<float>(w), static_cast<float>(h)},
                             {0, static_cast<float>(h)}};
      cv::Point2f to[4];
      for (int i = 0; i < 4; ++i) to[i] = cv::Point2f(static_cast<float>(q.p[i].x), static_cast<float>(q.p[i].y));
      const cv::Mat m = cv::getPerspectiveTransform(from, to);
      cv::Mat src(h, w, CV_8UC4, const_cast<std::uint32_t*>(picture.data()));
      std::vector<std::uint32_t> target = backPicture;
      cv::Mat dst(h, w, CV_8UC4, target.data());
      const auto opencv = [&] {
        return TimeFrames(frames, [&] {
          cv::warpPerspective(src, dst, m, dst.size(), cv::INTER_LINEAR, cv::BORDER_TRANSPARENT);
          return true;
        });
      };
      corvala::bench::PrintPairedRow("scale PerspH 60, RotAngle 10 / OpenCV warpPerspective", kNameWidth,
                                     PairedRuns(kRounds, ours, opencv));
    }
    {
      overlay::CSubPicture sub;
      sub.Place(w, h);
      sub.put_Border(4);
      sub.put_Alpha(80);
      auto output = NewSurface(surfaces, w, h, nullptr);
      char filter[512];
      std::snprintf(filter, sizeof filter,
                    "split[bg][fg];[fg]scale=%d:%d,pad=%d:%d:4:4:color=blue,format=bgra,colorchannelmixer=aa=0.8[s];"
                    "[bg][s]overlay=%d:%d:format=rgb",
                    w / 2, h / 2, w / 2 + 8, h / 2 + 8, w / 4 - 4, h / 4 - 4);
      corvala::bench::PrintPairedRow(
          "sub-picture half, Border 4, Alpha 80 / scale,pad,overlay rgb", kNameWidth,
          PairedRuns(
              kRounds,
              [&] { return TimeFrames(frames, [&] { return sub.Render(input, output, surfaces, shared) == S_OK; }); },
              [&] { return FilterGraphFrames(filter, bgra, frames); }));
    }
    std::printf("  title rows (wall time, median of %d runs each side): ours, theirs, ours / theirs\n", kRuns);
    for (const auto& title : corvala::bench::RunTitleCases(picture, bgra, frames, kRuns)) {
      const std::string name = std::string(title.name) + " / drawtext";
      Row(name.c_str(), title.ours, title.theirs);
    }
    av_frame_free(&bgra);
  }
  corvala::bench::PrintMachineLoad("after");
  return 0;
}
