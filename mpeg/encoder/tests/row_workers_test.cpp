#include "mpeg/encoder/row_workers.h"

#include <atomic>
#include <chrono>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

// Every row runs exactly once per run, on the owner and the kept threads,
// over many runs of one set of workers (stale wake-ups of an earlier run
// must not run or skip rows of a later one), and the workers stop and join
// when they go.
TEST(RowWorkers, EveryRowRunsOnceInEveryRun) {
  struct SCase {
    int threads;
    int rows;
  };
  const SCase cases[] = {{1, 5}, {2, 1}, {4, 36}, {8, 3}, {8, 0}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.threads << " threads, " << c.rows << " rows");
    CRowWorkers workers(c.threads);
    EXPECT_EQ(workers.Threads(), c.threads);
    for (int run = 0; run < 50; ++run) {
      std::vector<std::atomic<int>> calls(static_cast<std::size_t>(c.rows));
      workers.Run(c.rows, [&](int r) { calls[static_cast<std::size_t>(r)].fetch_add(1); });
      for (int r = 0; r < c.rows; ++r) {
        ASSERT_EQ(calls[static_cast<std::size_t>(r)].load(), 1) << "run " << run << " row " << r;
      }
    }
  }
}

// A run returns only after its slowest row has returned, so the rows may
// write the owner's per-row state without further waiting.
TEST(RowWorkers, RunWaitsForItsSlowestRow) {
  CRowWorkers workers(4);
  std::vector<int> results(8, 0);
  workers.Run(8, [&](int r) {
    if (r == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    results[static_cast<std::size_t>(r)] = r + 1;
  });
  for (int r = 0; r < 8; ++r) EXPECT_EQ(results[static_cast<std::size_t>(r)], r + 1);
}

// Rows are handed out in increasing order: a row that waits for the row
// above it to finish (as the motion search waits for the macroblock above
// right) always sees it finish, with any number of threads. Each wait has a
// deadline; a row handed out before the one above it would miss it.
TEST(RowWorkers, ARowWaitingForTheRowAboveSeesItFinish) {
  for (const int threads : {1, 2, 4, 8}) {
    SCOPED_TRACE(testing::Message() << threads << " threads");
    CRowWorkers workers(threads);
    for (int run = 0; run < 20; ++run) {
      constexpr int kRows = 24;
      std::vector<std::atomic<int>> done(kRows);
      std::atomic<int> missed{0};
      workers.Run(kRows, [&](int r) {
        if (r > 0) {
          const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
          while (done[static_cast<std::size_t>(r - 1)].load() == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
              missed.fetch_add(1);
              break;
            }
            std::this_thread::yield();
          }
        }
        done[static_cast<std::size_t>(r)].store(1);
      });
      ASSERT_EQ(missed.load(), 0) << "run " << run;
    }
  }
}
