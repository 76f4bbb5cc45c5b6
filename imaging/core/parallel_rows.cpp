#include "imaging/core/parallel_rows.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// 0: no forced count.
std::atomic<int> g_forcedThreads{0};

// More threads than this gain nothing on a picture loop (memory bandwidth)
// and cost start-up time.
constexpr int kMaxThreads = 16;

// Bands per thread: enough that a thread slowed by other work on the
// machine leaves little of the picture waiting for it.
constexpr int kBandsPerThread = 4;

int ProcessorsAvailable() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return count;
  }
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

}  // namespace

int ImagingThreadCount() {
  const int forced = g_forcedThreads.load(std::memory_order_relaxed);
  if (forced > 0) return forced;
  static const int available = std::clamp(ProcessorsAvailable(), 1, kMaxThreads);
  return available;
}

void ParallelRows(int count, int minRowsPerThread, const std::function<void(int, int)>& body) {
  if (count <= 0) return;
  const bool forced = g_forcedThreads.load(std::memory_order_relaxed) > 0;
  const int byWork = forced ? count : count / std::max(1, minRowsPerThread);
  const int threads = std::clamp(std::min(ImagingThreadCount(), byWork), 1, kMaxThreads);
  if (threads == 1) {
    body(0, count);
    return;
  }
  const int bands = std::min(count, threads * kBandsPerThread);
  std::atomic<int> next{0};
  std::atomic<bool> stop{false};
  std::exception_ptr failure;
  std::mutex failureLock;
  auto run = [&] {
    while (!stop.load(std::memory_order_relaxed)) {
      const int band = next.fetch_add(1, std::memory_order_relaxed);
      if (band >= bands) return;
      // Band b covers [b * count / bands, (b + 1) * count / bands).
      const int first = static_cast<int>(static_cast<long long>(band) * count / bands);
      const int end = static_cast<int>(static_cast<long long>(band + 1) * count / bands);
      try {
        body(first, end);
      } catch (...) {
        std::lock_guard<std::mutex> hold(failureLock);
        if (!failure) failure = std::current_exception();
        stop.store(true, std::memory_order_relaxed);
      }
    }
  };
  std::vector<std::thread> helpers;
  helpers.reserve(static_cast<std::size_t>(threads - 1));
  for (int t = 1; t < threads; ++t) {
    try {
      helpers.emplace_back(run);
    } catch (const std::system_error&) {
      // No thread to be had: the threads that started share the bands.
      break;
    }
  }
  run();
  for (std::thread& helper : helpers) helper.join();
  if (failure) std::rethrow_exception(failure);
}

CScopedImagingThreads::CScopedImagingThreads(int count)
    : m_previous(g_forcedThreads.exchange(std::max(1, count), std::memory_order_relaxed)) {}

CScopedImagingThreads::~CScopedImagingThreads() {
  g_forcedThreads.store(m_previous, std::memory_order_relaxed);
}
