// The image transform platform (components/dxtransform) against FFmpeg in
// process, on the same frames in the same run: milliseconds per frame at
// 720 x 576 and 1920 x 1080, the median of five runs each side. Ours is
// driven through the platform's interfaces as the effects drive it (surfaces
// from the surface factory, a transform set up once, Execute per frame).
// - blur radius 8 (Gaussian sigma 4, output grown by 8) vs gblur=sigma=4;
// - half size vs libswscale SWS_AREA, double size vs SWS_BILINEAR (BGRA to
//   BGRA, one context made before the timing);
// - alpha-mask composition (a surface modifier: the picture times a mask's
//   alpha, blended over a background with BitBlt) vs alphamerge + overlay
//   (picture, gray mask and background fed as three inputs).
// ours / theirs below 1 means ours is faster.

extern "C" {
#include <libswscale/swscale.h>
}

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench/ffmpeg_filter_frames.h"
#include "components/dxtransform/dx_transform_factory.h"
#include "platform/com/com_ptr.h"
#include "platform/com/com_runtime.h"

namespace {

using corvala::bench::FfmpegFilterMsPerFrame;
using corvala::bench::Median;
using Clock = std::chrono::steady_clock;
// Used for both sides, so each median rests on the same number of runs.
constexpr int kRuns = 5;

double MsSince(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

// Times work, which does one frame and returns whether it succeeded. SwscaleMs goes through it as
// well, so that reference is measured by the same loop as our transforms.
double OursMs(int frames, const std::function<bool()>& work) {
  return corvala::bench::MedianMsPerFrame(frames, kRuns, work);
}

// A premultiplied picture with shapes, gradients and noise.
std::vector<DXPMSAMPLE> MakePicture(int w, int h, unsigned seed) {
  std::vector<DXPMSAMPLE> p(static_cast<std::size_t>(w) * h);
  // A fixed seed gives the same noise on every start, so results can be compared between runs of
  // the program.
  std::mt19937 random(seed);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Tiles of 64 x 48 pixels; those whose column plus row is a multiple of 3 get noise, the
      // others a gradient. Pixel (64, 96) is in column 1, row 2, so it gets noise.
      const bool shape = ((x / 64) + (y / 48)) % 3 == 0;
      // With alpha at 255 any colour value is valid premultiplied data, so the random bytes need
      // no scaling.
      p[static_cast<std::size_t>(y) * w + x] =
          shape ? DXPMSAMPLE{static_cast<BYTE>(random()), static_cast<BYTE>(random()), static_cast<BYTE>(random()), 255}
                : DXPMSAMPLE{static_cast<BYTE>(x), static_cast<BYTE>(y), 60, 255};
    }
  }
  return p;
}

// Returns a null pointer when the surface cannot be created. A null fill leaves the pixels
// unwritten, which suits output surfaces; otherwise fill must hold w * h samples, row after row
// without padding.
CComPtr<IDXSurface> NewSurface(IDXSurfaceFactory* factory, int w, int h, const std::vector<DXPMSAMPLE>* fill) {
  CComPtr<IDXSurface> surface;
  const SIZE size{w, h};
  factory->CreateSurface(&size, &DXFORMAT_PMARGB32, IID_IDXSurface, reinterpret_cast<void**>(&surface.p));
  if (surface && fill) {
    // Declared inside this block so that the write access is released before the surface is handed
    // back.
    CComPtr<IDXARGBReadWritePtr> out;
    surface->LockSurface(nullptr, 0, DXLOCKF_READWRITE, IID_IDXARGBReadWritePtr, reinterpret_cast<void**>(&out.p),
                         nullptr);
    for (int y = 0; y < h; ++y) {
      // Each row is positioned explicitly, so the packing does not depend on where the previous
      // row left the pointer.
      out->MoveToRow(static_cast<ULONG>(y));
      out->PackPremultAndMove(fill->data() + static_cast<std::size_t>(y) * w, static_cast<ULONG>(w));
    }
  }
  return surface;
}

// Allocates a frame and lets paint fill it. The caller owns the result and must free it with
// av_frame_free.
AVFrame* Frame(int w, int h, AVPixelFormat format, const std::function<void(AVFrame*)>& paint) {
  AVFrame* f = av_frame_alloc();
  f->width = w;
  f->height = h;
  f->format = format;
  // Needs the size and format set above to lay out the planes. Rows are padded to a multiple of 32
  // bytes, so 720 gray pixels take at least 736 bytes; painters must therefore step by linesize
  // and not by width.
  av_frame_get_buffer(f, 32);
  paint(f);
  return f;
}

AVFrame* BgraFrame(const std::vector<DXPMSAMPLE>& picture, int w, int h) {
  return Frame(w, h, AV_PIX_FMT_BGRA, [&](AVFrame* f) {
    for (int y = 0; y < h; ++y) {
      // Copies samples as raw bytes, which relies on DXPMSAMPLE being four bytes in BGRA order.
      // Both sides then start from identical pixels.
      std::memcpy(f->data[0] + y * f->linesize[0], picture.data() + static_cast<std::size_t>(y) * w, w * 4u);
    }
  });
}

// libswscale BGRA to BGRA at (ow, oh) with `flags`.
double SwscaleMs(AVFrame* input, int ow, int oh, int flags, int frames) {
  SwsContext* sws = sws_getContext(input->width, input->height, AV_PIX_FMT_BGRA, ow, oh, AV_PIX_FMT_BGRA, flags,
                                   nullptr, nullptr, nullptr);
  // A negative time marks a failed measurement; Row then prints -1 as the ratio.
  if (!sws) return -1;
  std::vector<std::uint8_t> out(static_cast<std::size_t>(ow) * oh * 4);
  std::uint8_t* planes[4] = {out.data(), nullptr, nullptr, nullptr};
  int strides[4] = {ow * 4, 0, 0, 0};
  const double ms = OursMs(frames, [&] {
    // sws_scale returns the number of rows written, so anything but the full output height counts
    // as a failure.
    return sws_scale(sws, input->data, input->linesize, 0, input->height, planes, strides) == oh;
  });
  sws_freeContext(sws);
  return ms;
}

// [picture][mask]alphamerge[m];[background][m]overlay, three buffer sources
// fed the same frames each time, one thread.
double AlphaMergeOverlayMs(AVFrame* picture, AVFrame* mask, AVFrame* background, int frames) {
  std::vector<double> perFrame;
  // The graph is built anew for each run, because the end-of-stream sent at the end of a run
  // leaves it unable to take more frames.
  for (int run = 0; run < kRuns; ++run) {
    AVFilterGraph* graph = avfilter_graph_alloc();
    // Has to be set before filters are added to the graph.
    graph->nb_threads = 1;
    // The order of inputs must match names, whose entries are the link labels in the graph text
    // below.
    AVFrame* inputs[3] = {picture, mask, background};
    const char* names[3] = {"pic", "mask", "bg"};
    AVFilterContext* sources[3] = {};
    AVFilterContext* sink = nullptr;
    bool ok = true;
    for (int i = 0; i < 3; ++i) {
      char args[256];
      // A time base of 1/25 at 25 frames a second makes the frame number usable directly as pts.
      std::snprintf(args, sizeof args, "video_size=%dx%d:pix_fmt=%d:time_base=1/25:frame_rate=25/1:pixel_aspect=1/1",
                    inputs[i]->width, inputs[i]->height, inputs[i]->format);
      // Once ok is false, the calls chained behind it are skipped, so a failed step is not built
      // upon.
      ok = ok && avfilter_graph_create_filter(&sources[i], avfilter_get_by_name("buffer"), names[i], args, nullptr,
                                              graph) >= 0;
    }
    ok = ok && avfilter_graph_create_filter(&sink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr, graph) >= 0;
    AVFilterInOut* outs = nullptr;
    // Going backwards and prepending leaves the list in the order pic, mask, bg.
    for (int i = 2; i >= 0 && ok; --i) {
      AVFilterInOut* io = avfilter_inout_alloc();
      io->name = av_strdup(names[i]);
      io->filter_ctx = sources[i];
      io->next = outs;
      outs = io;
    }
    // The names are seen from the graph text: its open output [out] connects to the sink's input,
    // so the sink goes in ins and the sources in outs.
    AVFilterInOut* ins = avfilter_inout_alloc();
    ins->name = av_strdup("out");
    ins->filter_ctx = sink;
    // alphamerge puts the gray mask into the picture's alpha, and overlay blends the result over
    // the background. Parsing takes the linked entries off both lists; what is left is freed
    // below, where null is fine.
    ok = ok && avfilter_graph_parse_ptr(graph, "[pic][mask]alphamerge[m];[bg][m]overlay=format=auto[out]", &ins, &outs,
                                        nullptr) >= 0 &&
         avfilter_graph_config(graph, nullptr) >= 0;
    avfilter_inout_free(&ins);
    avfilter_inout_free(&outs);
    if (!ok) {
      // Frees the filters with the graph, so sources and sink need no cleanup of their own.
      avfilter_graph_free(&graph);
      return -1;
    }
    AVFrame* copy = av_frame_alloc();
    AVFrame* result = av_frame_alloc();
    int produced = 0;
    // Starts after the graph is configured, so setup is not part of the time per frame.
    const auto start = Clock::now();
    for (int f = 0; f < frames; ++f) {
      for (int i = 0; i < 3; ++i) {
        // Takes a new reference without copying pixels. The source filter consumes that reference,
        // while the input frame stays intact for the next round.
        av_frame_ref(copy, inputs[i]);
        // The three inputs carry the same pts, which is how overlay pairs them.
        copy->pts = f;
        if (av_buffersrc_add_frame_flags(sources[i], copy, 0) < 0) ok = false;
        av_frame_unref(copy);
      }
      // Takes whatever is ready; overlay may hold a frame back until it has seen later input, so a
      // round can yield none.
      while (av_buffersink_get_frame(sink, result) >= 0) {
        ++produced;
        av_frame_unref(result);
      }
    }
    for (int i = 0; i < 3; ++i) {
      // A null frame signals end of stream, which makes the graph release held frames for the
      // drain that follows. That work is still inside the timed part.
      if (av_buffersrc_add_frame_flags(sources[i], nullptr, 0) < 0) ok = false;
    }
    while (av_buffersink_get_frame(sink, result) >= 0) {
      ++produced;
      av_frame_unref(result);
    }
    const double ms = MsSince(start);
    av_frame_free(&copy);
    av_frame_free(&result);
    avfilter_graph_free(&graph);
    // The time is divided by frames, so a run that lost or added a frame would give a false figure
    // and the whole measurement is given up.
    if (produced != frames || !ok) return -1;
    perFrame.push_back(ms / frames);
  }
  return Median(perFrame);
}

// Prints -1 as the ratio unless both times are positive. For example, 2 ms against 4 ms gives
// 0.50.
void Row(const char* name, double ours, double theirs) {
  std::printf("  %-46s %8.3f ms  %8.3f ms  %6.2f\n", name, ours, theirs, theirs > 0 && ours > 0 ? ours / theirs : -1.0);
}

}  // namespace

int main() {
  // Comes before the first CoCreateInstance, which looks the classes up by their CLSID.
  if (RegisterDxTransformClasses() != S_OK) return 1;
  CComPtr<IDXTransformFactory> transforms;
  if (FAILED(CoCreateInstance(CLSID_DXTransformFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IDXTransformFactory,
                              reinterpret_cast<void**>(&transforms.p)))) {
    return 1;
  }
  CComPtr<IDXSurfaceFactory> surfaces;
  // The transform factory object also serves as the surface factory, so no second object is
  // created.
  transforms->QueryInterface(IID_IDXSurfaceFactory, reinterpret_cast<void**>(&surfaces.p));
  const auto newTransform = [&](REFCLSID clsid) {
    CComPtr<IDXTransform> t;
    transforms->CreateTransform(nullptr, 0, nullptr, 0, nullptr, nullptr, clsid, IID_IDXTransform,
                                reinterpret_cast<void**>(&t.p));
    return t;
  };
  std::printf("image transform platform, ms per frame (median of %d runs): ours, theirs, ours / theirs\n", kRuns);
  for (const auto& [w, h] : {std::pair{720, 576}, std::pair{1920, 1080}}) {
    // The larger size has five times the pixels (2,073,600 against 414,720), so fewer frames keep
    // the run short.
    const int frames = w > 1000 ? 10 : 30;
    std::printf("%d x %d\n", w, h);
    const auto picture = MakePicture(w, h, 7);
    auto input = NewSurface(surfaces, w, h, &picture);
    AVFrame* bgra = BgraFrame(picture, w, h);

    {
      auto blur = newTransform(CLSID_DXTBlur);
      CComPtr<IDXTBlur> radius;
      blur->QueryInterface(IID_IDXTBlur, reinterpret_cast<void**>(&radius.p));
      radius->put_PixelRadius(8.0f);
      // The blur spreads 8 pixels past each edge, so the output grows by 16 both ways: 720 x 576
      // becomes 736 x 592.
      auto output = NewSurface(surfaces, w + 16, h + 16, nullptr);
      IUnknown* in[] = {input.p};
      IUnknown* out[] = {output.p};
      // Done once outside the timing, so the loop below measures Execute alone. The arrays hold
      // borrowed pointers; input and output keep the references.
      blur->Setup(in, 1, out, 1, 0);
      Row("blur radius 8 / gblur=sigma=4", OursMs(frames, [&] { return blur->Execute(nullptr, nullptr, nullptr) == S_OK; }),
          FfmpegFilterMsPerFrame("gblur=sigma=4", bgra, frames, kRuns, false));
    }
    // From 720 x 576 these give 360 x 288 and 1440 x 1152.
    for (const auto& [ow, oh, flags, name] :
         {std::tuple{w / 2, h / 2, SWS_AREA, "half size / swscale SWS_AREA"},
          std::tuple{w * 2, h * 2, SWS_BILINEAR, "double size / swscale SWS_BILINEAR"}}) {
      auto scale = newTransform(CLSID_DXTScale);
      auto output = NewSurface(surfaces, ow, oh, nullptr);
      IUnknown* in[] = {input.p};
      IUnknown* out[] = {output.p};
      scale->Setup(in, 1, out, 1, 0);
      CComPtr<IDXTScale> fit;
      scale->QueryInterface(IID_IDXTScale, reinterpret_cast<void**>(&fit.p));
      // The target size is set on the transform after Setup and before the first Execute, so it is
      // not timed.
      fit->ScaleFitToSize(nullptr, SIZE{ow, oh}, FALSE);
      Row(name, OursMs(frames, [&] { return scale->Execute(nullptr, nullptr, nullptr) == S_OK; }),
          SwscaleMs(bgra, ow, oh, flags, frames));
    }
    {
      // The mask: alpha falling off from the centre; the background a second picture.
      std::vector<DXPMSAMPLE> maskSamples(picture.size());
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          // Adds the horizontal and vertical distance from the centre, each scaled to 0..255. At
          // the centre d is 0 and alpha 255; halfway down the left edge d is 255 and alpha 128; in
          // the top left corner d is 510 and alpha 0.
          const int d = std::abs(x - w / 2) * 255 / (w / 2) + std::abs(y - h / 2) * 255 / (h / 2);
          const auto a = static_cast<BYTE>(std::max(0, 255 - d / 2));
          // Zero colour is valid premultiplied data at any alpha.
          maskSamples[static_cast<std::size_t>(y) * w + x] = {0, 0, 0, a};
        }
      }
      const auto backSamples = MakePicture(w, h, 9);
      auto mask = NewSurface(surfaces, w, h, &maskSamples);
      auto background = NewSurface(surfaces, w, h, &backSamples);
      auto output = NewSurface(surfaces, w, h, nullptr);
      CComPtr<IDXSurfaceModifier> modifier;
      CoCreateInstance(CLSID_DXSurfaceModifier, nullptr, CLSCTX_INPROC_SERVER, IID_IDXSurfaceModifier,
                       reinterpret_cast<void**>(&modifier.p));
      // The mask goes in as the background and the picture as the foreground. Their roles matter:
      // the picture's own alpha is 255 throughout and would mask nothing.
      modifier->SetBackground(mask);
      modifier->SetForeground(input, FALSE, nullptr);
      modifier->SetCompositeOperation(DXSURFMOD_COMP_ALPHA_MASK);
      CComPtr<IDXSurface> masked;
      // The modifier is itself readable as a surface, which lets BitBlt take the masked picture as
      // its source.
      modifier->QueryInterface(IID_IDXSurface, reinterpret_cast<void**>(&masked.p));
      const double ours = OursMs(frames, [&] {
        // The background is copied afresh for each frame because the second call blends onto
        // output; without it, every frame would pile onto the one before.
        return surfaces->BitBlt(output, nullptr, background, nullptr, 0) == S_OK &&
               surfaces->BitBlt(output, nullptr, masked, nullptr, DXBOF_DO_OVER) == S_OK;
      });
      AVFrame* grayMask = Frame(w, h, AV_PIX_FMT_GRAY8, [&](AVFrame* f) {
        for (int y = 0; y < h; ++y) {
          // Uses the same alpha values as our mask surface, so both sides blend with equal
          // weights.
          for (int x = 0; x < w; ++x) f->data[0][y * f->linesize[0] + x] = maskSamples[static_cast<std::size_t>(y) * w + x].Alpha;
        }
      });
      AVFrame* back = BgraFrame(backSamples, w, h);
      Row("alpha-mask composition / alphamerge + overlay", ours, AlphaMergeOverlayMs(bgra, grayMask, back, frames));
      av_frame_free(&grayMask);
      av_frame_free(&back);
    }
    // Freed last, since the blur, scale and mask comparisons all read this frame.
    av_frame_free(&bgra);
  }
  return 0;
}
