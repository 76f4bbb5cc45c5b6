#pragma once
// Paired rounds for the burn benches: ours and the tools on the same input
// one after the other in each round, the order turning from round to round,
// `sync` before each side (outside the timing) so that no side pays for the
// previous one's write-back; wall and CPU time (user + system: for ours this
// process's threads and any children it waited for, for a tool every
// process its command ran), medians, and ours / theirs per round and of the
// medians, with the machine's load.

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"

namespace corvala::bench {

// Times work run in this process: its threads' CPU and that of the
// children it waited for meanwhile; negative times when it failed.
inline STimes TimeOurs(const std::function<bool()>& work) {
  rusage before{};
  getrusage(RUSAGE_CHILDREN, &before);
  const double cpu = ProcessCpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  const bool ok = work();
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double ownCpu = ProcessCpuSeconds() - cpu;
  rusage after{};
  getrusage(RUSAGE_CHILDREN, &after);
  if (!ok) return {};
  return {wall, ownCpu + Seconds(after.ru_utime) + Seconds(after.ru_stime) - Seconds(before.ru_utime) -
                    Seconds(before.ru_stime)};
}

// One side of a comparison: its name and one timed run.
struct SRoundSide {
  std::string name;
  std::function<STimes()> run;
};

// The rounds' times of each side (side 0 is ours) and the per-round ratios
// ours / side for the others.
struct SRounds {
  std::vector<STimeSeries> times;
  std::vector<std::vector<double>> wallRatios, cpuRatios;  // by side (0 unused)
  std::vector<double> loads;                               // 1-minute load after each round
  bool ok = true;
};

// `rounds` rounds over the sides, round r running side (r + step) % n at
// step `step`; `clean` removes a side's output after its run.
inline SRounds RunRounds(int rounds, const std::vector<SRoundSide>& sides, const std::function<void()>& clean) {
  SRounds result;
  const std::size_t count = sides.size();
  result.times.resize(count);
  result.wallRatios.resize(count);
  result.cpuRatios.resize(count);
  for (int round = 0; round < rounds; ++round) {
    std::vector<STimes> took(count);
    for (std::size_t step = 0; step < count; ++step) {
      const std::size_t which = (static_cast<std::size_t>(round) + step) % count;
      Shell("sync");
      took[which] = sides[which].run();
      clean();
      result.ok = result.ok && took[which].Ok();
    }
    for (std::size_t which = 0; which < count; ++which) {
      result.times[which].Add(took[which]);
      if (which == 0) continue;
      result.wallRatios[which].push_back(took[which].wall > 0 ? took[0].wall / took[which].wall : 0);
      result.cpuRatios[which].push_back(took[which].cpu > 0 ? took[0].cpu / took[which].cpu : 0);
    }
    result.loads.push_back(MachineLoad().one);
  }
  return result;
}

// The medians of each side and ours / theirs (lower is better for ours):
// of the medians, and per round.
inline void PrintRounds(const char* what, const std::vector<SRoundSide>& sides, const SRounds& rounds) {
  std::printf("%s%s\n", what, rounds.ok ? "" : "  (a run failed: figures not comparable)");
  for (std::size_t which = 0; which < sides.size(); ++which) {
    const STimes median = rounds.times[which].Medians();
    std::printf("  %-34s wall %7.2f s  cpu %7.2f s", sides[which].name.c_str(), median.wall, median.cpu);
    if (which == 0) {
      std::printf("  (median of %zu)\n", rounds.times[which].wall.size());
      continue;
    }
    const STimes ours = rounds.times[0].Medians();
    std::printf("  ours/theirs wall %.2f cpu %.2f\n", median.wall > 0 ? ours.wall / median.wall : 0.0,
                median.cpu > 0 ? ours.cpu / median.cpu : 0.0);
    std::printf("  %-34s per round ours/theirs wall", "");
    for (const double ratio : rounds.wallRatios[which]) std::printf(" %.2f", ratio);
    std::printf(", cpu");
    for (const double ratio : rounds.cpuRatios[which]) std::printf(" %.2f", ratio);
    std::printf("\n");
  }
  std::printf("  load (1 min) after each round:");
  for (const double load : rounds.loads) std::printf(" %.1f", load);
  std::printf(" on %u cores\n", std::max(1u, std::thread::hardware_concurrency()));
  std::fflush(stdout);
}

}  // namespace corvala::bench
