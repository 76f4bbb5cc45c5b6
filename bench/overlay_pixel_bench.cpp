// The overlay effects' pixel work against libavfilter in process, on the
// same frames in the same run: milliseconds per frame at 720 x 576 and
// 1920 x 1080, wall and CPU time, ours and theirs taken in turn over five
// rounds (the side that goes first changing every round), medians.
// - colour key (automatic key) vs colorkey, on BGRA;
// - blur 50 (a 7 x 7 box) vs avgblur=sizeX=3 (also 7 x 7), on BGRA;
// - brightness vs lutrgb (a table per colour channel, in RGB as ours is)
//   and vs eq=brightness, and monochrome vs colorchannelmixer (each output
//   channel the weighted sum of the three, in RGB) and vs hue=s=0, all fed
//   the same BGRA frames (eq and hue take YUV only, so their graphs
//   convert, as they must to do this work on these frames);
// - colour plate (uniform and horizontal gradient, 360 x 240 at half
//   opacity) vs drawbox filled with alpha, on BGRA;
// - the planar fast paths of brightness and monochrome vs eq and hue on
//   yuv420p frames: the pixel work alone, and the whole frame as a host
//   drives it (the effect class of the server module created by id, bound
//   to the host's timeline, SetCurrentTime and Execute on the host's
//   surfaces, which offer their 4:2:0 planes).
// ours / theirs below 1 means ours is faster; the machine's load is printed
// before and after.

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

#include "bench/bench_support.h"
#include "bench/overlay_paired_runs.h"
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

using corvala::bench::FilterGraphFrames;
using corvala::bench::PairedRuns;
using corvala::bench::SFrameTimes;
using corvala::bench::TimeFrames;
constexpr int kRounds = 5;
constexpr int kNameWidth = 46;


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

// Our `work` against the filter graph `filter` fed `input`, in turn.
void Compare(const char* name, int frames, const std::function<void()>& work, const std::string& filter,
             const AVFrame* input) {
  const auto figures = PairedRuns(
      kRounds,
      [&] {
        return TimeFrames(frames, [&] {
          work();
          return true;
        });
      },
      [&] { return FilterGraphFrames(filter, input, frames); });
  corvala::bench::PrintPairedRow(name, kNameWidth, figures);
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

}  // namespace

int main() {
  // The module's class objects straight from its export: nothing is
  // registered.
  void* server = dlopen(CORVALA_ORLENTH_SERVER, RTLD_NOW | RTLD_LOCAL);
  const auto classObject =
      server ? reinterpret_cast<PFN_DllGetClassObject>(dlsym(server, "DllGetClassObject")) : nullptr;
  const bool hosted = classObject != nullptr;
  if (!hosted) std::printf("(the server module did not load: no rows through the host's surfaces)\n");
  corvala::bench::PrintMachineLoad("before");
  std::printf("overlay effects: ours and theirs in turn, medians of %d rounds\n", kRounds);
  for (const auto& [w, h] : {std::pair{720, 576}, std::pair{1920, 1080}}) {
    const int frames = w > 1000 ? 20 : 50;
    std::printf("%d x %d\n", w, h);
    corvala::bench::PrintPairedHeading(kNameWidth);
    const std::vector<std::uint32_t> picture = MakePicture(w, h);
    std::vector<std::uint32_t> out(picture.size());
    const overlay::ArgbView in{picture.data(), w, h, w};
    const overlay::ArgbTarget target{out.data(), w, h, w};
    AVFrame* bgra = BgraFrame(picture, w, h);

    overlay::CColorKey key;
    key.Setup(w, h);
    Compare("colour key (automatic) / colorkey", frames, [&] { key.Work(in, target); },
            "colorkey=color=0x3C9E1E:similarity=0.1", bgra);

    overlay::CWyvFilterBlur blur;
    blur.Setup(w, h);
    Compare("blur 50 (7 x 7) / avgblur=sizeX=3", frames, [&] { blur.Work(in, target); }, "avgblur=sizeX=3", bgra);

    overlay::CWyvFilterBrightness brightness;
    brightness.put_BR(70);
    brightness.Setup(w, h);
    // BR 70 takes each colour byte c to round(c x 155 / 255) + 100.
    Compare("brightness 70 / lutrgb (RGB)", frames, [&] { brightness.Work(in, target); },
            "lutrgb=r='val*155/255+100':g='val*155/255+100':b='val*155/255+100'", bgra);
    Compare("brightness 70 / eq=brightness=0.4 (BGRA in)", frames, [&] { brightness.Work(in, target); },
            "eq=brightness=0.4", bgra);

    overlay::CWyvFilterMonochrome mono;
    mono.Setup(w, h);
    Compare("monochrome / colorchannelmixer (RGB)", frames, [&] { mono.Work(in, target); },
            "colorchannelmixer=rr=0.299:rg=0.587:rb=0.114:gr=0.299:gg=0.587:gb=0.114:br=0.299:bg=0.587:bb=0.114",
            bgra);
    Compare("monochrome / hue=s=0 (BGRA in)", frames, [&] { mono.Work(in, target); }, "hue=s=0", bgra);

    for (int direction : {0, 1}) {
      overlay::CColorPlate plate;
      plate.Setup(w, h);
      auto& b = plate.block();
      b.posX = 50, b.posY = 50, b.width = 360, b.height = 240, b.alpha1 = 50, b.alpha2 = 50;
      b.gradientDirection = direction;
      std::vector<std::uint32_t> canvas = picture;
      const overlay::ArgbTarget onto{canvas.data(), w, h, w};
      Compare(direction == 0 ? "colour plate uniform / drawbox fill @0.5" : "colour plate gradient / drawbox fill @0.5",
              frames, [&] { plate.Work(onto); }, "drawbox=x=50:y=50:w=360:h=240:color=blue@0.5:t=fill", bgra);
    }
    av_frame_free(&bgra);

    std::vector<std::uint8_t> planar(static_cast<std::size_t>(w) * h * 3 / 2);
    std::mt19937 random(3);
    for (auto& v : planar) v = static_cast<std::uint8_t>(16 + random() % 220);
    std::vector<std::uint8_t> planarOut(planar.size());
    AVFrame* yuv = Yuv420Frame(planar, w, h);
    const overlay::PlanarPicture pin{planar.data(), w, h};
    const overlay::PlanarPicture pout{planarOut.data(), w, h};
    Compare("brightness fast path / eq=brightness=0.4", frames, [&] { brightness.WorkPlanar(pin, pout); },
            "eq=brightness=0.4", yuv);
    Compare("monochrome fast path / hue=s=0", frames, [&] { mono.WorkPlanar(pin, pout); }, "hue=s=0", yuv);
    if (hosted) {
      HostedPlanarEffect hostedBrightness(classObject, CLSID_WyvFilterBrightness, planar, w, h);
      HostedPlanarEffect hostedMono(classObject, CLSID_WyvFilterMonochrome, planar, w, h);
      if (hostedBrightness.Ready() && hostedMono.Ready()) {
        Compare("brightness 75 via host / eq=brightness=0.5", frames, [&] { hostedBrightness.Frame(); },
                "eq=brightness=0.5", yuv);
        Compare("monochrome via host / hue=s=0", frames, [&] { hostedMono.Frame(); }, "hue=s=0", yuv);
      }
    }
    av_frame_free(&yuv);
  }
  corvala::bench::PrintMachineLoad("after");
  return 0;
}
