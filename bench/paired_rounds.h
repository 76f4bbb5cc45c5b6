#pragma once
// Paired runs for benchmarks whose sides do the same work on the same files:
// every round runs each side once, each after a sync (so that no side pays
// for writing back what the side before it left dirty), and each round
// starts one side further along, so that no side always takes the slot
// after the same other (the page cache and the machine's load differ from
// slot to slot). The sides keep their own times; the caller prints medians.

#include <unistd.h>

#include <cstddef>
#include <functional>
#include <vector>

namespace corvala::bench {

inline void RunPairedRounds(const std::vector<std::function<void()>>& sides, int rounds) {
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t i = 0; i < sides.size(); ++i) {
      ::sync();
      sides[(i + static_cast<std::size_t>(round)) % sides.size()]();
    }
  }
}

}  // namespace corvala::bench
