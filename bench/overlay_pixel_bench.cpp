// The overlay effects' pixel work against libavfilter in process, on the
// same frames in the same run: milliseconds per frame at 720 x 576 and
// 1920 x 1080, the median of five runs each side.
// - colour key (automatic key) vs colorkey, on BGRA;
// - blur 50 (a 7 x 7 box) vs avgblur=sizeX=3 (also 7 x 7), on BGRA;
// - brightness vs eq=brightness and monochrome vs hue=s=0, fed the same
//   BGRA frames (those filters take YUV only, so their graph converts, as
//   it must to do this work on these frames);
// - colour plate (uniform and horizontal gradient, 360 x 240 at half
//   opacity) vs drawbox filled with alpha, on BGRA;
// - the planar fast paths of brightness and monochrome vs eq and hue on
//   yuv420p frames: the pixel work alone, and the whole frame as a host
//   drives it (the effect class of the server module created by id, bound
//   to the host's timeline, SetCurrentTime and Execute on the host's
//   surfaces, which offer their 4:2:0 planes).
// ours / theirs below 1 means ours is faster.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <dlfcn.h>

#include "bench/ffmpeg_filter_frames.h"
#include "components/dxtransform/dx_surface.h"
#include "idl/orlenth.h"
#include "libs/overlay/effects/color_key.h"
#include "libs/overlay/effects/color_plate.h"
#include "libs/overlay/effects/wyv_filter_blur.h"
#include "libs/overlay/effects/wyv_filter_brightness.h"
#include "libs/overlay/effects/wyv_filter_monochrome.h"
#include "libs/overlay/tests/host/test_host.h"
#include "libs/overlay/tests/host/test_surface.h"
#include "platform/com/com_ptr.h"
#include "platform/com/server.h"
#include "testing/build_paths.h"

namespace {

using corvala::bench::FfmpegFilterMsPerFrame;
using corvala::bench::Median;
constexpr int kRuns = 5;


// A picture with a dominant background, shapes and noise.
std::vector<std::uint32_t> MakePicture(int w, int h) {
  std::vector<std::uint32_t> p(static_cast<std::size_t>(w) * h);
  std::mt19937 random(17);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool shape = ((x / 64) + (y / 48)) % 3 == 0;
      p[static_cast<std::size_t>(y) * w + x] =
          shape ? (0xFF000000u | (random() & 0xFFFFFF)) : 0xFF1E9E3Cu + ((random() & 3) << 8);
    }
  return p;
}

// Ours: median over runs of `frames` calls, ms per frame.
double OursMs(int frames, const std::function<void()>& work) {
  return corvala::bench::MedianMsPerFrame(frames, kRuns, [&] {
    work();
    return true;
  });
}

// Theirs: buffer -> filter -> buffersink on one thread, fed the same frame.
double TheirsMs(const std::string& filter, AVFrame* input, int frames) {
  return FfmpegFilterMsPerFrame(filter, input, frames, kRuns, false);
}

AVFrame* BgraFrame(const std::vector<std::uint32_t>& picture, int w, int h) {
  AVFrame* f = av_frame_alloc();
  f->width = w;
  f->height = h;
  f->format = AV_PIX_FMT_BGRA;
  av_frame_get_buffer(f, 32);
  for (int y = 0; y < h; ++y) std::memcpy(f->data[0] + y * f->linesize[0], picture.data() + static_cast<std::size_t>(y) * w, w * 4u);
  return f;
}

AVFrame* Yuv420Frame(const std::vector<std::uint8_t>& planar, int w, int h) {
  AVFrame* f = av_frame_alloc();
  f->width = w;
  f->height = h;
  f->format = AV_PIX_FMT_YUV420P;
  av_frame_get_buffer(f, 32);
  const std::uint8_t* at = planar.data();
  for (int plane = 0; plane < 3; ++plane) {
    const int pw = plane == 0 ? w : w / 2;
    const int ph = plane == 0 ? h : h / 2;
    for (int y = 0; y < ph; ++y) std::memcpy(f->data[plane] + y * f->linesize[plane], at + static_cast<std::size_t>(y) * pw, pw);
    at += static_cast<std::size_t>(pw) * ph;
  }
  return f;
}

// One effect class of the server module on two host surfaces offering
// `planes` (input) and an output of the same size, as a host drives it.
class HostedPlanarEffect {
 public:
  HostedPlanarEffect(PFN_DllGetClassObject classObject, const CLSID& clsid, std::vector<std::uint8_t>& planes, int w,
                     int h) {
    CComPtr<IClassFactory> factory;
    if (FAILED(classObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory.p))) ||
        FAILED(factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&effect_.p)))) {
      return;
    }
    CComPtr<IEffectTimeline> timeline;
    if (SUCCEEDED(effect_->QueryInterface(IID_IEffectTimeline, reinterpret_cast<void**>(&timeline.p)))) {
      timeline->SetTimelineSite(&site_);
    }
    overlay_test::TestHostSurface* in = nullptr;
    overlay_test::TestHostSurface* out = nullptr;
    input_ = Surface(w, h, &in);
    output_ = Surface(w, h, &out);
    in->SetPlanar(w, h);
    in->Descriptor().luma = planes.data();
    out->SetPlanar(w, h);
    out->keepCommittedPlanes = false;
    effect_->QueryInterface(IID_IDXTransform, reinterpret_cast<void**>(&transform_.p));
    IUnknown* inputs[] = {input_.p};
    IUnknown* outputs[] = {output_.p};
    if (transform_ && FAILED(transform_->Setup(inputs, 1, outputs, 1, 0))) transform_.Release();
    calls_ = &out->calls;
  }
  bool Ready() const { return transform_ != nullptr; }
  void Frame() {
    CComPtr<IEffectTimeline> timeline;
    if (SUCCEEDED(effect_->QueryInterface(IID_IEffectTimeline, reinterpret_cast<void**>(&timeline.p)))) {
      timeline->SetCurrentTime(0);
    }
    transform_->Execute(nullptr, nullptr, nullptr);
    calls_->clear();
  }

 private:
  static CComPtr<IDXSurface> Surface(int w, int h, overlay_test::TestHostSurface** host) {
    CComPtr<IDXSurface> inner;
    inner.Attach(dxtransform::CDXSurface::Create(w, h, DXFORMAT_PMARGB32));
    *host = new overlay_test::TestHostSurface(inner);
    CComPtr<IDXSurface> surface;
    surface.Attach(*host);
    return surface;
  }

  overlay_test::TestSite site_;
  CComPtr<IUnknown> effect_;
  CComPtr<IDXTransform> transform_;
  CComPtr<IDXSurface> input_;
  CComPtr<IDXSurface> output_;
  std::vector<int>* calls_ = nullptr;
};

void Row(const char* name, double ours, double theirs) {
  std::printf("  %-44s %8.3f ms  %8.3f ms  %6.2f\n", name, ours, theirs, theirs > 0 ? ours / theirs : -1.0);
}

}  // namespace

int main() {
  // The module's class objects straight from its export: nothing is
  // registered.
  void* server = dlopen(CORVALA_ORLENTH_SERVER, RTLD_NOW | RTLD_LOCAL);
  const auto classObject =
      server ? reinterpret_cast<PFN_DllGetClassObject>(dlsym(server, "DllGetClassObject")) : nullptr;
  const bool hosted = classObject != nullptr;
  if (!hosted) std::printf("(the server module did not load: no rows through the host's surfaces)\n");
  std::printf("overlay effects, ms per frame (median of %d runs): ours, theirs, ours / theirs\n", kRuns);
  for (const auto& [w, h] : {std::pair{720, 576}, std::pair{1920, 1080}}) {
    const int frames = w > 1000 ? 20 : 50;
    std::printf("%d x %d\n", w, h);
    const std::vector<std::uint32_t> picture = MakePicture(w, h);
    std::vector<std::uint32_t> out(picture.size());
    const overlay::ArgbView in{picture.data(), w, h, w};
    const overlay::ArgbTarget target{out.data(), w, h, w};
    AVFrame* bgra = BgraFrame(picture, w, h);

    overlay::CColorKey key;
    key.Setup(w, h);
    Row("colour key (automatic) / colorkey", OursMs(frames, [&] { key.Work(in, target); }),
        TheirsMs("colorkey=color=0x3C9E1E:similarity=0.1", bgra, frames));

    overlay::CWyvFilterBlur blur;
    blur.Setup(w, h);
    Row("blur 50 (7 x 7) / avgblur=sizeX=3", OursMs(frames, [&] { blur.Work(in, target); }),
        TheirsMs("avgblur=sizeX=3", bgra, frames));

    overlay::CWyvFilterBrightness brightness;
    brightness.put_BR(70);
    brightness.Setup(w, h);
    Row("brightness 70 / eq=brightness=0.4 (BGRA in)", OursMs(frames, [&] { brightness.Work(in, target); }),
        TheirsMs("eq=brightness=0.4", bgra, frames));

    overlay::CWyvFilterMonochrome mono;
    mono.Setup(w, h);
    Row("monochrome / hue=s=0 (BGRA in)", OursMs(frames, [&] { mono.Work(in, target); }),
        TheirsMs("hue=s=0", bgra, frames));

    for (int direction : {0, 1}) {
      overlay::CColorPlate plate;
      plate.Setup(w, h);
      auto& b = plate.block();
      b.posX = 50, b.posY = 50, b.width = 360, b.height = 240, b.alpha1 = 50, b.alpha2 = 50;
      b.gradientDirection = direction;
      std::vector<std::uint32_t> canvas = picture;
      const overlay::ArgbTarget onto{canvas.data(), w, h, w};
      Row(direction == 0 ? "colour plate uniform / drawbox fill @0.5" : "colour plate gradient / drawbox fill @0.5",
          OursMs(frames, [&] { plate.Work(onto); }),
          TheirsMs("drawbox=x=50:y=50:w=360:h=240:color=blue@0.5:t=fill", bgra, frames));
    }
    av_frame_free(&bgra);

    std::vector<std::uint8_t> planar(static_cast<std::size_t>(w) * h * 3 / 2);
    std::mt19937 random(3);
    for (auto& v : planar) v = static_cast<std::uint8_t>(16 + random() % 220);
    std::vector<std::uint8_t> planarOut(planar.size());
    AVFrame* yuv = Yuv420Frame(planar, w, h);
    const overlay::PlanarPicture pin{planar.data(), w, h};
    const overlay::PlanarPicture pout{planarOut.data(), w, h};
    Row("brightness fast path / eq=brightness=0.4", OursMs(frames, [&] { brightness.WorkPlanar(pin, pout); }),
        TheirsMs("eq=brightness=0.4", yuv, frames));
    Row("monochrome fast path / hue=s=0", OursMs(frames, [&] { mono.WorkPlanar(pin, pout); }),
        TheirsMs("hue=s=0", yuv, frames));
    if (hosted) {
      HostedPlanarEffect hostedBrightness(classObject, CLSID_WyvFilterBrightness, planar, w, h);
      HostedPlanarEffect hostedMono(classObject, CLSID_WyvFilterMonochrome, planar, w, h);
      if (hostedBrightness.Ready() && hostedMono.Ready()) {
        Row("brightness 75 via host / eq=brightness=0.5", OursMs(frames, [&] { hostedBrightness.Frame(); }),
            TheirsMs("eq=brightness=0.5", yuv, frames));
        Row("monochrome via host / hue=s=0", OursMs(frames, [&] { hostedMono.Frame(); }),
            TheirsMs("hue=s=0", yuv, frames));
      }
    }
    av_frame_free(&yuv);
  }
  return 0;
}
