#pragma once
// Paired runs of the overlay benchmarks: our work and a libavfilter graph
// (or any other in-process reference) taken in turn round by round, the
// side that goes first changing every round, so that both see the same load
// of a shared machine. Each side's round gives wall and CPU time (this
// process's user + system time; every side here runs on one thread) in
// milliseconds per frame; the figures are the medians over the rounds.

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
}

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "bench/bench_support.h"

namespace corvala::bench {

// Wall and CPU milliseconds per frame; negative when the work failed.
struct SFrameTimes {
  double wall = -1;
  double cpu = -1;
  bool Ok() const { return wall >= 0 && cpu >= 0; }
};

// `frames` calls of `work` timed together.
inline SFrameTimes TimeFrames(int frames, const std::function<bool()>& work) {
  bool ok = true;
  const STimes t = TimeInProcess([&] {
    for (int f = 0; f < frames && ok; ++f) ok = work();
  });
  if (!ok || frames <= 0) return {};
  return {t.wall * 1000 / frames, t.cpu * 1000 / frames};
}

// One run of a filter graph ("buffer" -> filter -> "buffersink", one thread)
// fed `input` `frames` times; the graph is built before the timing starts.
inline SFrameTimes FilterGraphFrames(const std::string& filter, const AVFrame* input, int frames) {
  AVFilterGraph* graph = avfilter_graph_alloc();
  if (!graph) return {};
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
    return {};
  }
  AVFrame* copy = av_frame_alloc();
  AVFrame* result = av_frame_alloc();
  int produced = 0;
  int failures = 0;
  const STimes t = TimeInProcess([&] {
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
  if (produced != frames || failures > 0 || frames <= 0) return {};
  return {t.wall * 1000 / frames, t.cpu * 1000 / frames};
}

struct SPairedFigures {
  SFrameTimes ours;
  SFrameTimes theirs;
  bool Ok() const { return ours.Ok() && theirs.Ok(); }
};

// `rounds` rounds of one run each side (ours first in even rounds, theirs
// first in odd ones); each side is warmed once before the first round. A
// side that fails in any round fails as a whole.
inline SPairedFigures PairedRuns(int rounds, const std::function<SFrameTimes()>& ours,
                                 const std::function<SFrameTimes()>& theirs) {
  SPairedFigures result;
  if (!ours().Ok() || !theirs().Ok()) return result;
  std::vector<double> oursWall, oursCpu, theirsWall, theirsCpu;
  bool oursOk = true;
  bool theirsOk = true;
  for (int round = 0; round < rounds; ++round) {
    for (int turn = 0; turn < 2; ++turn) {
      const bool oursTurn = (turn == 0) == (round % 2 == 0);
      const SFrameTimes t = oursTurn ? ours() : theirs();
      bool& ok = oursTurn ? oursOk : theirsOk;
      ok = ok && t.Ok();
      (oursTurn ? oursWall : theirsWall).push_back(t.wall);
      (oursTurn ? oursCpu : theirsCpu).push_back(t.cpu);
    }
  }
  if (oursOk) result.ours = {Median(oursWall), Median(oursCpu)};
  if (theirsOk) result.theirs = {Median(theirsWall), Median(theirsCpu)};
  return result;
}

// One row: each side's wall and CPU milliseconds per frame and ours /
// theirs of both (lower is better); a failed side is named.
inline void PrintPairedRow(const char* name, int width, const SPairedFigures& f) {
  if (!f.Ok()) {
    std::printf("  %-*s failed (ours %s, theirs %s)\n", width, name, f.ours.Ok() ? "ok" : "failed",
                f.theirs.Ok() ? "ok" : "failed");
    return;
  }
  const auto ratio = [](double a, double b) { return b > 0 ? a / b : -1.0; };
  std::printf("  %-*s %8.3f %8.3f  %8.3f %8.3f  %6.2f %6.2f\n", width, name, f.ours.wall, f.ours.cpu, f.theirs.wall,
              f.theirs.cpu, ratio(f.ours.wall, f.theirs.wall), ratio(f.ours.cpu, f.theirs.cpu));
}

// The heading of PrintPairedRow's columns.
inline void PrintPairedHeading(int width) {
  std::printf("  %-*s %8s %8s  %8s %8s  %6s %6s\n", width, "ms per frame", "ours", "ours", "theirs", "theirs", "o/t",
              "o/t");
  std::printf("  %-*s %8s %8s  %8s %8s  %6s %6s\n", width, "", "wall", "CPU", "wall", "CPU", "wall", "CPU");
}

}  // namespace corvala::bench
