// Drives taken and freed on several threads at once, as the window's thread
// reads a disc while an engine thread burns another.

#include "components/burnengine/burn_drive_access.h"

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "components/burnengine/tests/engine_test_support.h"

namespace {

class BurnDriveTableTest : public EngineFixture {};

TEST_F(BurnDriveTableTest, DrivesTakenAndFreedOnManyThreadsAtOnceEachKeepTheirOwnDrive) {
  constexpr int kThreads = 6, kRounds = 200;
  std::vector<std::string> addresses;
  for (int index = 0; index < kThreads; ++index) {
    const auto path = m_dir / ("disc" + std::to_string(index) + ".img");
    // One image per thread, so no two threads ask for the same address.
    std::ofstream(path, std::ios::binary) << std::string(64 * 1024, '\0');
    addresses.push_back("stdio:" + path.string());
  }
  std::mutex mutex;
  // A multiset, so that a drive given out twice is held as two entries and each holder can take
  // out its own.
  std::multiset<const void*> held;
  int shared = 0, refused = 0, absent = 0;
  std::vector<std::thread> threads;
  for (int index = 0; index < kThreads; ++index) {
    // `index` is copied because the loop goes on changing it while the threads run.
    threads.emplace_back([&, index] {
      for (int round = 0; round < kRounds; ++round) {
        CBurnDriveHandle handle(addresses[index]);
        if (!handle.Ok()) {
          std::lock_guard<std::mutex> lock(mutex);
          ++refused;
          continue;
        }
        {
          std::lock_guard<std::mutex> lock(mutex);
          if (held.count(handle.Drive()) != 0) ++shared;
          held.insert(handle.Drive());
        }
        // The drive is used while other threads take and free theirs.
        if (!ReadBurnDiscFacts(handle.Drive()).present) {
          std::lock_guard<std::mutex> lock(mutex);
          ++absent;
        }
        std::lock_guard<std::mutex> lock(mutex);
        // The entry goes before the handle is destroyed at the end of the round; the other way
        // round, another thread could be given the freed drive while it is still listed and be
        // counted as sharing it. Erasing by iterator removes one entry, where erasing by value
        // would remove all equal ones.
        held.erase(held.find(handle.Drive()));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(refused, 0);
  EXPECT_EQ(shared, 0) << "two live handles were given the same drive";
  EXPECT_EQ(absent, 0);
}

}  // namespace
