#pragma once
// Paired runs of the overlay benchmarks: our work and a libavfilter graph
// (or any other in-process reference) taken in turn round by round, the
// side that goes first changing every round, so that both see the same load
// of a shared machine. Each side's round gives wall and CPU time (this
// process's user + system time; every side here runs on one thread) in
// milliseconds per frame; the figures are the medians over the rounds.

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/ffmpeg_filter_frames.h"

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
  const SFilterGraphRun run = RunFilterGraph(filter, input, frames);
  if (!run.ok) return {};
  return {run.frames.wall * 1000 / frames, run.frames.cpu * 1000 / frames};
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
