#pragma once
// The reference side of the drawing benchmarks: an FFmpeg filter graph
// ("buffer" -> filter -> "buffersink", one thread) fed the same picture
// frame after frame, timed as the median of `runs` runs in milliseconds per
// frame. With `includeSetUp` the graph's construction counts too (a first
// frame's cost). -1 when the graph cannot be built or loses frames.

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
}

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "imaging/model/image_buffer.h"

namespace corvala::bench {

// One run of the graph fed `input` (any pixel format the filter takes)
// `frames` times: wall and CPU time of the frames alone, and the wall time
// of building the graph. Not ok when the graph cannot be built or loses
// frames.
struct SFilterGraphRun {
  STimes frames;
  double setUpWall = 0;
  bool ok = false;
};

inline SFilterGraphRun RunFilterGraph(const std::string& filter, const AVFrame* input, int frames) {
  SFilterGraphRun run;
  const auto setUpStart = std::chrono::steady_clock::now();
  AVFilterGraph* graph = avfilter_graph_alloc();
  if (!graph) return run;
  graph->nb_threads = 1;
  AVFilterContext* source = nullptr;
  AVFilterContext* sink = nullptr;
  char args[256];
  std::snprintf(args, sizeof args, "video_size=%dx%d:pix_fmt=%d:time_base=1/25:frame_rate=25/1:pixel_aspect=1/1",
                input->width, input->height, input->format);
  bool ok = avfilter_graph_create_filter(&source, avfilter_get_by_name("buffer"), "in", args, nullptr, graph) >= 0 &&
            avfilter_graph_create_filter(&sink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr, graph) >= 0;
  AVFilterInOut* outputs = avfilter_inout_alloc();
  outputs->name = av_strdup("in");
  outputs->filter_ctx = source;
  AVFilterInOut* inputs = avfilter_inout_alloc();
  inputs->name = av_strdup("out");
  inputs->filter_ctx = sink;
  const std::string text = "[in]" + filter + "[out]";
  ok = ok && avfilter_graph_parse_ptr(graph, text.c_str(), &inputs, &outputs, nullptr) >= 0 &&
       avfilter_graph_config(graph, nullptr) >= 0;
  avfilter_inout_free(&inputs);
  avfilter_inout_free(&outputs);
  if (!ok) {
    avfilter_graph_free(&graph);
    return run;
  }
  run.setUpWall = std::chrono::duration<double>(std::chrono::steady_clock::now() - setUpStart).count();
  AVFrame* copy = av_frame_alloc();
  AVFrame* result = av_frame_alloc();
  int produced = 0;
  int failures = 0;
  run.frames = TimeInProcess([&] {
    for (int f = 0; f < frames; ++f) {
      av_frame_ref(copy, input);
      copy->pts = f;
      if (av_buffersrc_add_frame_flags(source, copy, 0) < 0) ++failures;
      av_frame_unref(copy);
      while (av_buffersink_get_frame(sink, result) >= 0) {
        ++produced;
        av_frame_unref(result);
      }
    }
    if (av_buffersrc_add_frame_flags(source, nullptr, 0) < 0) ++failures;
    while (av_buffersink_get_frame(sink, result) >= 0) {
      ++produced;
      av_frame_unref(result);
    }
  });
  av_frame_free(&copy);
  av_frame_free(&result);
  avfilter_graph_free(&graph);
  run.ok = produced == frames && failures == 0 && frames > 0;
  return run;
}

// The median over `runs` runs in milliseconds per frame; -1 when a run
// fails.
inline double FfmpegFilterMsPerFrame(const std::string& filter, const AVFrame* input, int frames, int runs,
                                     bool includeSetUp) {
  std::vector<double> perFrame;
  for (int r = 0; r < runs; ++r) {
    const SFilterGraphRun run = RunFilterGraph(filter, input, frames);
    if (!run.ok) return -1;
    perFrame.push_back((run.frames.wall + (includeSetUp ? run.setUpWall : 0)) * 1000 / frames);
  }
  return Median(perFrame);
}

// The graph fed a BGRA copy of `picture`.
inline double FfmpegFilterMsPerFrame(const std::string& filter, const CImageBuffer& picture, int frames, int runs,
                                     bool includeSetUp) {
  AVFrame* input = av_frame_alloc();
  input->width = picture.GetWidth();
  input->height = picture.GetHeight();
  input->format = AV_PIX_FMT_BGRA;
  if (av_frame_get_buffer(input, 32) < 0) {
    av_frame_free(&input);
    return -1;
  }
  for (int y = 0; y < picture.GetHeight(); ++y) {
    std::memcpy(input->data[0] + y * input->linesize[0], picture.GetBits() + y * picture.GetPitch(),
                static_cast<std::size_t>(picture.GetWidth()) * 4);
  }
  const double ms = FfmpegFilterMsPerFrame(filter, input, frames, runs, includeSetUp);
  av_frame_free(&input);
  return ms;
}

}  // namespace corvala::bench
