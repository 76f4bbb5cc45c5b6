// The threads a call started: found among the process's threads, waited for
// until they end, and the wait bounded while one still runs.

#include "platform/win/started_threads.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <memory>
#include <thread>

namespace {

TEST(StartedThreads, TheThreadsACallStartedAreWaitedForUntilTheyEnd) {
  // The worker's state is shared with it: it may outlive a failed test.
  struct Shared {
    std::mutex lock;
    std::condition_variable changed;
    bool release = false;
    std::atomic<pid_t> started{0};
  };
  const auto shared = std::make_shared<Shared>();
  // A runtime may start a thread of its own beside a process's first (the
  // thread sanitizer does, and it never ends): one started and joined first
  // leaves only the worker new to the snapshot.
  std::thread([] {}).join();
  CStartedThreads threads;
  // A detached worker, as a library starts one: nothing joins it.
  std::thread([shared] {
    shared->started = ::gettid();
    std::unique_lock<std::mutex> guard(shared->lock);
    shared->changed.wait(guard, [&] { return shared->release; });
  }).detach();
  while (shared->started.load() == 0) std::this_thread::yield();
  threads.TakeStarted();
  const pid_t started = shared->started.load();
  EXPECT_EQ(threads.Started(), std::set<pid_t>{started});
  EXPECT_EQ(ThreadIdsOfProcess().count(::gettid()), 1u);
  // Still running: the bounded wait gives up.
  EXPECT_FALSE(threads.WaitEnded(std::chrono::milliseconds(20)));
  {
    std::lock_guard<std::mutex> guard(shared->lock);
    shared->release = true;
  }
  shared->changed.notify_all();
  EXPECT_TRUE(threads.WaitEnded(std::chrono::seconds(120)));
  // A call that started none waits for nothing.
  CStartedThreads none;
  none.TakeStarted();
  EXPECT_TRUE(none.Started().empty());
  EXPECT_TRUE(none.WaitEnded(std::chrono::milliseconds(0)));
}

}  // namespace
