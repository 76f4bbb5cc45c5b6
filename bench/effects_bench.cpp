// The transitions and image effects against libavfilter on the same frames,
// in the same run: milliseconds per frame of each transition class and each
// effect type at 720 x 576 and 1920 x 1080, 32 bits a pixel, ours at CPU
// levels 0 (plain) and 1 (SSE2), their runs taken in turn (the level that
// goes first changing every run), with L1/L0
// (level 1 against the plain level, the median of the ratios of runs taken
// back to back; a row where level 1 is more than 5 % slower is listed at the
// end of each size as a loss), and the filter that does the nearest work through
// buffersrc and buffersink on one thread, fed the same pictures in the
// lightest format it takes that a show would hand it (converted before the
// timing starts): a show runs in yuv420p, so every filter that takes yuv420p
// is fed yuv420p; xfade of this libavfilter takes no subsampled chroma and
// is fed yuv444p (what a yuv420p show is converted to for it); lutrgb and
// colorchannelmixer take RGB only and are fed BGRA:
// - xfade for the transitions (fade; smooth* for the soft wipes; slide* for
//   slide and push; circleopen; rectcrop; horzopen and vertopen for the
//   splits; diag* for the diagonals; hlslice for the blinds; squeezeh and
//   squeezev for the stretches across and down (the stretches and doors down
//   take the resizer's vertical reduction, those across its row reduction); radial for fan, sweep and spin);
// - zoompan for zoom and pan, hflip, vflip, transpose, hue=s=0, negate,
//   colorchannelmixer (sepia), lutrgb (darken, brighten, threshold), fade,
//   boxblur, unsharp and convolution (emboss); vflip hands on a view of its
//   input with no pixel written, so its row is no like-for-like figure;
// - a show's frame during a transition: run in on one clip, pan right on the
//   next and the fade between them, against zoompan on each input and xfade
//   (fed yuv420p, converted by the graph for xfade as in a show);
// - ZoomRectInto against sws_scale bilinear on the same rectangle.
// The plasma, the fire and the water wave have no counterpart: their time is
// reported alone (above 10 ms a frame at 1080p is a finding). Each figure is
// the median of five runs (ours) or three (theirs); ours / theirs below 1
// means ours is faster.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "bench/bench_support.h"
#include "imaging/core/cpu_info.h"
#include "imaging/model/image_buffer.h"
#include "playback/effects/image_effect.h"
#include "playback/effects/pixels/zoom_rect.h"
#include "playback/effects/transition.h"

namespace {

using corvala::bench::Median;
using Clock = std::chrono::steady_clock;

constexpr int kRuns = 3;

// A picture with gradients, a grid and some texture, so that every rule has
// varied bytes to work on.
void FillPicture(CImageBuffer& picture, int seed) {
  const int W = picture.GetWidth();
  const int H = picture.GetHeight();
  for (int y = 0; y < H; ++y) {
    BYTE* row = picture.GetBits() + y * picture.GetPitch();
    for (int x = 0; x < W; ++x) {
      const int texture = ((x * 7 + y * 13 + seed * 31) * 2654435761u) >> 28;
      row[x * 4 + 0] = static_cast<BYTE>((x * 255 / W + seed * 40 + texture) & 0xFF);
      row[x * 4 + 1] = static_cast<BYTE>((y * 255 / H + ((x / 32 + y / 32) & 1) * 60) & 0xFF);
      row[x * 4 + 2] = static_cast<BYTE>(128 + 100 * std::sin((x + y + seed * 50) * 0.01));
      row[x * 4 + 3] = 255;
    }
  }
}

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Milliseconds per frame of `frames` calls of work(progress) over the whole
// change, the median of the runs.
double OursPerFrame(int frames, const std::function<void(int)>& work) {
  std::vector<double> runs;
  for (int run = 0; run < kRuns; ++run) {
    const auto start = Clock::now();
    for (int f = 0; f < frames; ++f) work(1 + static_cast<int>((static_cast<std::int64_t>(f) * 0xFFFE) / frames));
    runs.push_back(MsSince(start) / frames);
  }
  return Median(runs);
}

// The same for CPU levels 0 and 1, their runs taken in turn so that both
// see the same load of a busy machine, the level that goes first changing
// every run (0 1, 1 0, 0 1, ...), so that whatever going first or second
// costs does not always fall on the same level; work(level, progress). The
// medians of five runs each into ours[0] and ours[1].
void LevelsPerFrame(int frames, const std::function<void(int, int)>& work, double ours[3]) {
  constexpr int kLevelRuns = 5;
  std::vector<double> runs[2];
  std::vector<double> ratios;
  for (int run = 0; run < kLevelRuns; ++run) {
    for (int turn = 0; turn < 2; ++turn) {
      const int level = run % 2 == 0 ? turn : 1 - turn;
      CScopedCpuLevel forced(level);
      const auto start = Clock::now();
      for (int f = 0; f < frames; ++f)
        work(level, 1 + static_cast<int>((static_cast<std::int64_t>(f) * 0xFFFE) / frames));
      runs[level].push_back(MsSince(start) / frames);
    }
    if (runs[0].back() > 0) ratios.push_back(runs[1].back() / runs[0].back());
  }
  ours[0] = Median(runs[0]);
  ours[1] = Median(runs[1]);
  ours[2] = ratios.empty() ? 0 : Median(ratios);
}

// One picture in the format a filter takes.
struct FilterFrame {
  AVFrame* frame = nullptr;
  ~FilterFrame() { av_frame_free(&frame); }
};

std::unique_ptr<FilterFrame> ConvertFrame(const CImageBuffer& picture, AVPixelFormat format) {
  auto out = std::make_unique<FilterFrame>();
  out->frame = av_frame_alloc();
  out->frame->width = picture.GetWidth();
  out->frame->height = picture.GetHeight();
  out->frame->format = format;
  if (av_frame_get_buffer(out->frame, 32) < 0) return nullptr;
  SwsContext* sws = sws_getContext(picture.GetWidth(), picture.GetHeight(), AV_PIX_FMT_BGRA, picture.GetWidth(),
                                   picture.GetHeight(), format, SWS_POINT, nullptr, nullptr, nullptr);
  if (sws == nullptr) return nullptr;
  const std::uint8_t* planes[1] = {picture.GetBits()};
  const int strides[1] = {static_cast<int>(picture.GetPitch())};
  sws_scale(sws, planes, strides, 0, picture.GetHeight(), out->frame->data, out->frame->linesize);
  sws_freeContext(sws);
  return out;
}

// Milliseconds per output frame of a filter graph fed `frames` frames on
// each of its inputs (one or two), the median of the runs; negative when
// the graph cannot be built.
double TheirsPerFrame(const std::string& description, const std::vector<const AVFrame*>& inputs, int frames) {
  std::vector<double> runs;
  for (int run = 0; run < kRuns; ++run) {
    AVFilterGraph* graph = avfilter_graph_alloc();
    graph->nb_threads = 1;
    std::vector<AVFilterContext*> sources(inputs.size());
    AVFilterInOut* outputs = nullptr;
    bool ok = true;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      const AVFrame* in = inputs[i];
      char args[256];
      std::snprintf(args, sizeof args, "video_size=%dx%d:pix_fmt=%d:time_base=1/25:frame_rate=25/1:pixel_aspect=1/1",
                    in->width, in->height, in->format);
      const std::string name = "in" + std::to_string(i);
      if (avfilter_graph_create_filter(&sources[i], avfilter_get_by_name("buffer"), name.c_str(), args, nullptr,
                                       graph) < 0)
        ok = false;
      AVFilterInOut* link = avfilter_inout_alloc();
      link->name = av_strdup(name.c_str());
      link->filter_ctx = sources[i];
      link->pad_idx = 0;
      link->next = nullptr;
      AVFilterInOut** tail = &outputs;
      while (*tail) tail = &(*tail)->next;
      *tail = link;
    }
    AVFilterContext* sink = nullptr;
    if (avfilter_graph_create_filter(&sink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr, graph) < 0)
      ok = false;
    AVFilterInOut* sinkLink = avfilter_inout_alloc();
    sinkLink->name = av_strdup("out");
    sinkLink->filter_ctx = sink;
    sinkLink->pad_idx = 0;
    sinkLink->next = nullptr;
    std::string text;
    // A description that names its inputs ([in0], [in1]) is taken as it
    // stands; otherwise the inputs feed its first filter in order.
    if (description.empty() || description[0] != '[')
      for (std::size_t i = 0; i < inputs.size(); ++i) text += "[in" + std::to_string(i) + "]";
    text += description + "[out]";
    if (ok && avfilter_graph_parse_ptr(graph, text.c_str(), &sinkLink, &outputs, nullptr) < 0) ok = false;
    if (ok && avfilter_graph_config(graph, nullptr) < 0) ok = false;
    avfilter_inout_free(&sinkLink);
    avfilter_inout_free(&outputs);
    if (!ok) {
      avfilter_graph_free(&graph);
      return -1;
    }
    AVFrame* copy = av_frame_alloc();
    AVFrame* result = av_frame_alloc();
    int produced = 0;
    int failures = 0;
    const auto start = Clock::now();
    for (int f = 0; f < frames; ++f) {
      for (std::size_t i = 0; i < inputs.size(); ++i) {
        av_frame_ref(copy, inputs[i]);
        copy->pts = f;
        if (av_buffersrc_add_frame_flags(sources[i], copy, 0) < 0) ++failures;
        av_frame_unref(copy);
      }
      while (av_buffersink_get_frame(sink, result) >= 0) {
        ++produced;
        av_frame_unref(result);
      }
    }
    for (AVFilterContext* source : sources)
      if (av_buffersrc_add_frame_flags(source, nullptr, 0) < 0) ++failures;
    while (av_buffersink_get_frame(sink, result) >= 0) {
      ++produced;
      av_frame_unref(result);
    }
    const double ms = MsSince(start);
    av_frame_free(&copy);
    av_frame_free(&result);
    avfilter_graph_free(&graph);
    if (produced == 0 || failures > 0) return -1;
    runs.push_back(ms / produced);
  }
  return Median(runs);
}

struct Pair {
  const char* name;
  int type;
  const char* filter;     // null: no counterpart
  AVPixelFormat format;   // what the filter is fed
};

// Only the rows whose name holds this text (all when empty).
std::string g_only;
bool Wanted(const char* name) { return g_only.empty() || std::string(name).find(g_only) != std::string::npos; }

// The rows of one size where level 1 is slower than the plain level.
std::vector<std::string> g_losses;

// `ours` as LevelsPerFrame gives it: the two levels' medians and the median
// of the two levels' ratios run by run (a pair taken back to back sees the
// same load of the machine).
void PrintRow(const char* name, const double ours[3], double theirs) {
  const double level0 = ours[0], level1 = ours[1], levels = ours[2];
  if (theirs > 0) {
    std::printf("  %-28s %9.2f %9.2f %7.2f %9.2f %9.2f\n", name, level0, level1, levels, theirs, level1 / theirs);
  } else {
    std::printf("  %-28s %9.2f %9.2f %7.2f %9s %9s\n", name, level0, level1, levels, "-", "-");
  }
  if (levels > 1.05) g_losses.push_back(name);
}

void RunSize(int W, int H) {
  const int frames = W > 1000 ? 10 : 20;
  CImageBuffer from(W, H, 32), to(W, H, 32), out(W, H, 32);
  FillPicture(from, 1);
  FillPicture(to, 2);
  out.Clear();
  const double seconds = frames / 25.0;
  char fade[160];
  std::snprintf(fade, sizeof fade, "duration=%.2f:offset=0", seconds);
  const std::string x = std::string(":") + fade;
  struct TransitionPair {
    const char* name;
    int type;
    const char* xfade;  // null: no counterpart
  };
  const TransitionPair transitions[] = {
      {"fade (20)", 20, "fade"},           {"wipe (0)", 0, "smoothup"},
      {"slide (8)", 8, "slideup"},         {"push (37)", 37, "slideright"},
      {"split horizontal (12)", 12, "horzopen"}, {"split vertical (13)", 13, "vertopen"},
      {"blinds (23)", 23, "hlslice"},      {"stretch (41)", 41, "squeezeh"},
      {"stretch down (43)", 43, "squeezev"}, {"stretch door (45)", 45, nullptr},
      {"stretch door down (47)", 47, nullptr}, {"diagonal (49)", 49, "diagbl"},
      {"lens (53)", 53, nullptr},          {"lens split (55)", 55, nullptr},
      {"circle (21)", 21, "circleopen"},   {"circles (22)", 22, nullptr},
      {"rectangle (19)", 19, "rectcrop"},  {"cross (14)", 14, nullptr},
      {"diamond (15)", 15, nullptr},       {"rectangle fade (17)", 17, nullptr},
      {"fan (34)", 34, "radial"},          {"sweep (28)", 28, "radial"},
      {"spin (36)", 36, "radial"},
  };
  g_losses.clear();
  std::printf("\n%d x %d, 32 bits, ms a frame      level 0   level 1   L1/L0    theirs  L1/theirs\n", W, H);
  std::printf(" transitions (theirs: xfade on yuv444p)\n");
  auto fromPlanar = ConvertFrame(from, AV_PIX_FMT_YUV444P);
  auto toPlanar = ConvertFrame(to, AV_PIX_FMT_YUV444P);
  for (const TransitionPair& pair : transitions) {
    if (!Wanted(pair.name)) continue;
    auto transition = CreateTransition(pair.type);
    double ours[3];
    LevelsPerFrame(frames, [&](int, int p) { transition->Apply(&from, &to, &out, p); }, ours);
    double theirs = -1;
    if (pair.xfade != nullptr && fromPlanar && toPlanar)
      theirs = TheirsPerFrame(std::string("xfade=transition=") + pair.xfade + x, {fromPlanar->frame, toPlanar->frame},
                              frames);
    PrintRow(pair.name, ours, theirs);
  }

  char zoom[256];
  std::snprintf(zoom, sizeof zoom,
                "zoompan=z='1+0.25*on/%d':x='iw/2-(iw/zoom/2)':y='ih/2-(ih/zoom/2)':d=1:s=%dx%d:fps=25", frames, W,
                H);
  char pan[256];
  std::snprintf(pan, sizeof pan, "zoompan=z='8/7':x='(iw-iw/zoom)*on/%d':y='ih/16':d=1:s=%dx%d:fps=25", frames, W,
                H);
  char fadeIn[64];
  std::snprintf(fadeIn, sizeof fadeIn, "fade=t=in:st=0:d=%.2f", seconds);
  char fadeOut[64];
  std::snprintf(fadeOut, sizeof fadeOut, "fade=t=out:st=0:d=%.2f", seconds);
  char fadeInWhite[80];
  std::snprintf(fadeInWhite, sizeof fadeInWhite, "fade=t=in:st=0:d=%.2f:c=white", seconds);
  char fadeOutWhite[80];
  std::snprintf(fadeOutWhite, sizeof fadeOutWhite, "fade=t=out:st=0:d=%.2f:c=white", seconds);
  const Pair effects[] = {
      {"run in (0)", 0, zoom, AV_PIX_FMT_YUV420P},
      {"run out (1)", 1, zoom, AV_PIX_FMT_YUV420P},
      {"darken (2)", 2, "lutrgb=r='val*0.8':g='val*0.8':b='val*0.8'", AV_PIX_FMT_BGRA},
      {"brighten (3)", 3, "lutrgb=r='clipval*1.2':g='clipval*1.2':b='clipval*1.2'", AV_PIX_FMT_BGRA},
      {"threshold (4)", 4, "lutrgb=r='if(gte(val,128),255,0)':g='if(gte(val,128),255,0)':b='if(gte(val,128),255,0)'",
       AV_PIX_FMT_BGRA},
      {"gray (5)", 5, "hue=s=0", AV_PIX_FMT_YUV420P},
      {"water wave (6)", 6, nullptr, AV_PIX_FMT_NONE},
      {"fire (7)", 7, nullptr, AV_PIX_FMT_NONE},
      {"plasma (8)", 8, nullptr, AV_PIX_FMT_NONE},
      {"fade in from black (9)", 9, fadeIn, AV_PIX_FMT_YUV420P},
      {"fade in from white (10)", 10, fadeInWhite, AV_PIX_FMT_YUV420P},
      {"fade out to black (11)", 11, fadeOut, AV_PIX_FMT_YUV420P},
      {"fade out to white (12)", 12, fadeOutWhite, AV_PIX_FMT_YUV420P},
      {"mirror horizontal (13)", 13, "hflip", AV_PIX_FMT_YUV420P},
      {"mirror vertical (14)", 14, "vflip", AV_PIX_FMT_YUV420P},
      {"rotate 180 (15)", 15, "hflip,vflip", AV_PIX_FMT_YUV420P},
      {"rotate 90 (16)", 16, "transpose=clock", AV_PIX_FMT_YUV420P},
      {"rotate 270 (17)", 17, "transpose=cclock", AV_PIX_FMT_YUV420P},
      {"emboss (18)", 18, "convolution='-2 -1 0 -1 1 1 0 1 2:-2 -1 0 -1 1 1 0 1 2:-2 -1 0 -1 1 1 0 1 2:0 0 0 0 1 0 0 0 0'",
       AV_PIX_FMT_YUV420P},
      {"blur (19)", 19, "boxblur=2:1", AV_PIX_FMT_YUV420P},
      {"negative (20)", 20, "negate", AV_PIX_FMT_YUV420P},
      {"sepia (21)", 21, "colorchannelmixer=.393:.769:.189:0:.349:.686:.168:0:.272:.534:.131", AV_PIX_FMT_BGRA},
      {"sharpen (22)", 22, "unsharp", AV_PIX_FMT_YUV420P},
      {"pan right (23)", 23, pan, AV_PIX_FMT_YUV420P},
      {"pan down (24)", 24, pan, AV_PIX_FMT_YUV420P},
      {"pan left (25)", 25, pan, AV_PIX_FMT_YUV420P},
      {"pan up (26)", 26, pan, AV_PIX_FMT_YUV420P},
  };
  std::printf(" image effects\n");
  for (const Pair& pair : effects) {
    if (!Wanted(pair.name)) continue;
    // One effect a level: the animated ones keep their state between frames.
    std::unique_ptr<CImageEffect> effects[2] = {CreateImageEffect(static_cast<unsigned>(pair.type)),
                                                CreateImageEffect(static_cast<unsigned>(pair.type))};
    double ours[3];
    LevelsPerFrame(frames, [&](int level, int p) { effects[level]->Apply(&from, &out, p); }, ours);
    double theirs = -1;
    if (pair.filter != nullptr) {
      auto input = ConvertFrame(from, pair.format);
      if (input) theirs = TheirsPerFrame(pair.filter, {input->frame}, frames);
    }
    PrintRow(pair.name, ours, theirs);
    if (pair.type == 14 && theirs > 0) std::printf("    (vflip: a view of its input, no pixel written)\n");
    if (pair.filter == nullptr && W > 1000 && ours[1] > 10.0)
      std::printf("    finding: %s takes %.1f ms a frame at 1080p\n", pair.name, ours[1]);
  }

  // A show's frame during a transition: the clip going out runs in, the
  // clip coming in pans right, and the fade joins them.
  std::printf(" show (theirs: zoompan on each clip and xfade, fed yuv420p)\n");
  if (Wanted("run in + pan right + fade")) {
    CImageBuffer zoomed(W, H, 32), panned(W, H, 32);
    auto runIn = CreateImageEffect(0);
    auto panRight = CreateImageEffect(23);
    auto fadeThrough = CreateTransition(20);
    double ours[3];
    LevelsPerFrame(frames, [&](int, int p) {
      runIn->Apply(&from, &zoomed, p);
      panRight->Apply(&to, &panned, p);
      fadeThrough->Apply(&zoomed, &panned, &out, p);
    }, ours);
    double theirs = -1;
    auto fromYuv = ConvertFrame(from, AV_PIX_FMT_YUV420P);
    auto toYuv = ConvertFrame(to, AV_PIX_FMT_YUV420P);
    if (fromYuv && toYuv) {
      // The two inputs arrive as [in0] and [in1]; each is zoomed or panned,
      // then faded.
      const std::string graph =
          std::string("[in0]") + zoom + "[a];[in1]" + pan + "[b];[a][b]xfade=transition=fade" + x;
      theirs = TheirsPerFrame(graph, {fromYuv->frame, toYuv->frame}, frames);
    }
    PrintRow("run in + pan right + fade", ours, theirs);
  }

  // ZoomRectInto against sws_scale bilinear on the same rectangle: the
  // middle 7/8 of the picture enlarged to the whole frame.
  std::printf(" resampling\n");
  if (Wanted("ZoomRectInto / sws bilinear")) {
    const RECT rect{W * 16, H * 16, W * 240, H * 240};
    double ours[3];
    LevelsPerFrame(frames, [&](int, int) { ZoomRectInto(out, from, rect); }, ours);
    const int cw = W * 7 / 8;
    const int ch = H * 7 / 8;
    SwsContext* sws = sws_getContext(cw, ch, AV_PIX_FMT_BGRA, W, H, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr,
                                     nullptr);
    double theirs = -1;
    if (sws != nullptr) {
      const std::uint8_t* planes[1] = {from.GetBits() + (H / 16) * from.GetPitch() + (W / 16) * 4};
      const int strides[1] = {static_cast<int>(from.GetPitch())};
      std::uint8_t* outPlanes[1] = {out.GetBits()};
      const int outStrides[1] = {static_cast<int>(out.GetPitch())};
      theirs = OursPerFrame(frames, [&](int) { sws_scale(sws, planes, strides, 0, ch, outPlanes, outStrides); });
      sws_freeContext(sws);
    }
    PrintRow("ZoomRectInto / sws bilinear", ours, theirs);
  }
  if (g_losses.empty()) {
    std::printf(" level 1 at least as fast as the plain level everywhere (within 5 %%)\n");
  } else {
    std::printf(" level 1 slower than the plain level (more than 5 %%):");
    for (const std::string& name : g_losses) std::printf(" %s;", name.c_str());
    std::printf("\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  // effects_bench [name]: only the rows whose name holds `name`.
  if (argc > 1) g_only = argv[1];
  corvala::bench::PrintMachineLoad("before");
  RunSize(720, 576);
  RunSize(1920, 1080);
  corvala::bench::PrintMachineLoad("after");
  return 0;
}
