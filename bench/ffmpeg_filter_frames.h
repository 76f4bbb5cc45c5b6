#pragma once
// The reference side of the drawing benchmarks: an FFmpeg filter graph
// ("buffer" -> filter -> "buffersink", one thread) fed the same BGRA picture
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

// The graph fed `input` (any pixel format the filter takes).
inline double FfmpegFilterMsPerFrame(const std::string& filter, const AVFrame* input, int frames, int runs,
                                     bool includeSetUp) {
  using Clock = std::chrono::steady_clock;
  const auto msSince = [](Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  };
  std::vector<double> perFrame;
  for (int run = 0; run < runs; ++run) {
    const auto setUpStart = Clock::now();
    AVFilterGraph* graph = avfilter_graph_alloc();
    graph->nb_threads = 1;
    AVFilterContext* source = nullptr;
    AVFilterContext* sink = nullptr;
    char args[256];
    std::snprintf(args, sizeof args, "video_size=%dx%d:pix_fmt=%d:time_base=1/25:frame_rate=25/1:pixel_aspect=1/1",
                  input->width, input->height, input->format);
    bool ok = avfilter_graph_create_filter(&source, avfilter_get_by_name("buffer"), "in", args, nullptr, graph) >= 0 &&
              avfilter_graph_create_filter(&sink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr,
                                           graph) >= 0;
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
      return -1;
    }
    AVFrame* copy = av_frame_alloc();
    AVFrame* result = av_frame_alloc();
    int produced = 0;
    int failures = 0;
    const auto framesStart = Clock::now();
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
    const double ms = msSince(includeSetUp ? setUpStart : framesStart);
    av_frame_free(&copy);
    av_frame_free(&result);
    avfilter_graph_free(&graph);
    if (produced != frames || failures > 0) return -1;
    perFrame.push_back(ms / frames);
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
