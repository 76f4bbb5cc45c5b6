#include "imaging/core/parallel_rows.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Every row is visited exactly once, whatever the thread count and the
// smallest share of a thread, odd counts included.
TEST(ParallelRowsTest, CoversEveryRowOnce) {
  struct Case {
    int threads;
    int rows;
    int minRowsPerThread;
  };
  const Case cases[] = {{1, 7, 1}, {8, 1, 1}, {8, 7, 1}, {8, 1001, 1}, {3, 1001, 200}, {16, 33, 1}, {8, 5, 100}};
  for (const Case& c : cases) {
    CScopedImagingThreads threads(c.threads);
    std::vector<std::atomic<int>> visits(static_cast<std::size_t>(c.rows));
    ParallelRows(c.rows, c.minRowsPerThread, [&](int first, int end) {
      ASSERT_LE(0, first);
      ASSERT_LT(first, end);
      ASSERT_LE(end, c.rows);
      for (int y = first; y < end; ++y) visits[static_cast<std::size_t>(y)].fetch_add(1);
    });
    for (int y = 0; y < c.rows; ++y) {
      EXPECT_EQ(1, visits[static_cast<std::size_t>(y)].load()) << c.threads << " threads, row " << y << " of " << c.rows;
    }
  }
}

// Without a forced count, work below two threads' share stays on the
// calling thread in one band.
TEST(ParallelRowsTest, SmallWorkStaysOnTheCallingThread) {
  std::vector<std::pair<int, int>> bands;
  std::thread::id where;
  ParallelRows(150, 100, [&](int first, int end) {
    bands.emplace_back(first, end);
    where = std::this_thread::get_id();
  });
  EXPECT_EQ(bands, (std::vector<std::pair<int, int>>{{0, 150}}));
  EXPECT_EQ(where, std::this_thread::get_id());
}

TEST(ParallelRowsTest, NoRowsCallsNothing) {
  bool called = false;
  ParallelRows(0, 1, [&](int, int) { called = true; });
  ParallelRows(-3, 1, [&](int, int) { called = true; });
  EXPECT_FALSE(called);
}

// A band that throws: the exception reaches the caller after every helper
// is joined, and bands not yet started are not run.
TEST(ParallelRowsTest, ExceptionReachesCallerAfterJoin) {
  CScopedImagingThreads threads(4);
  std::atomic<int> bands{0};
  EXPECT_THROW(ParallelRows(1000, 1,
                            [&](int first, int) {
                              bands.fetch_add(1);
                              if (first == 0) throw std::runtime_error("band failed");
                            }),
               std::runtime_error);
  EXPECT_LE(bands.load(), 16);
}

TEST(ParallelRowsTest, ScopedCountNestsAndRestores) {
  const int detected = ImagingThreadCount();
  EXPECT_GE(detected, 1);
  {
    CScopedImagingThreads outer(3);
    EXPECT_EQ(3, ImagingThreadCount());
    {
      CScopedImagingThreads inner(0);
      EXPECT_EQ(1, ImagingThreadCount());
    }
    EXPECT_EQ(3, ImagingThreadCount());
  }
  EXPECT_EQ(detected, ImagingThreadCount());
}

}  // namespace
