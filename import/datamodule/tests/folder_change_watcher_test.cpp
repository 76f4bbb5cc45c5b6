// The folder watch: folders made, renamed and deleted at any depth bring a
// refresh, files none; a burst brings one refresh while the last waits; the
// watched folder removed ends the thread; paths that cannot be watched; the
// breadth-first limit; and many stop/start cycles leave no old watch that
// posts.

#include "import/datamodule/folder_change_watcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "idl/messages.h"
#include "testing/test_support.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"

namespace {

namespace fs = std::filesystem;

class RefreshCounter : public CWindow {
 public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_FOLDERTREE_REFRESH) {
      EXPECT_EQ(wParam, 0u);
      EXPECT_EQ(lParam, 0);
      ++refreshes;
      return 0;
    }
    return CWindow::WindowProc(message, wParam, lParam);
  }
  int refreshes = 0;
};

class FolderWatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_root = corvala::testing::MakeTempDir("watch");
    fs::create_directories(m_root / "a/b/c");
    fs::create_directories(m_root / "other");
    ASSERT_TRUE(window.Create(nullptr, WS_POPUP, RECT{0, 0, 10, 10}));
  }
  void TearDown() override {
    StopFolderWatch();
    PumpPending();
    window.DestroyWindow();
    fs::remove_all(m_root);
  }

  // Starts the watch and waits for its walk to reach every folder.
  void Watch(std::size_t folders) {
    ASSERT_TRUE(StartFolderWatch(window.GetSafeHwnd(), m_root.string()));
    ASSERT_TRUE(PumpUntil([&] { return FolderWatchFolderCount() == folders; }));
  }
  // Runs a change and waits for the refresh it brings.
  void ExpectRefresh(const char* what, const std::function<void()>& change) {
    const int before = window.refreshes;
    change();
    EXPECT_TRUE(PumpUntil([&] { return window.refreshes > before; })) << what;
  }

  fs::path m_root;
  RefreshCounter window;
};

TEST_F(FolderWatchTest, FoldersMadeRenamedAndDeletedAtAnyDepthRefresh) {
  Watch(5);
  ExpectRefresh("made at depth 1", [&] { fs::create_directory(m_root / "new1"); });
  ExpectRefresh("made at depth 4", [&] { fs::create_directory(m_root / "a/b/c/new4"); });
  // The folder made while watching is watched itself.
  ASSERT_TRUE(PumpUntil([&] { return FolderWatchFolderCount() == 7; }));
  ExpectRefresh("made below a new folder", [&] { fs::create_directory(m_root / "new1/inner"); });
  ExpectRefresh("renamed", [&] { fs::rename(m_root / "a/b/c/new4", m_root / "a/b/c/renamed"); });
  ExpectRefresh("moved out of the tree", [&] { fs::rename(m_root / "new1", m_root.parent_path() / "moved-away"); });
  fs::remove_all(m_root.parent_path() / "moved-away");
  ExpectRefresh("deleted", [&] { fs::remove(m_root / "a/b/c/renamed"); });
  EXPECT_TRUE(IsFolderWatchRunning());
}

TEST_F(FolderWatchTest, FilesBringNoRefresh) {
  Watch(5);
  const std::size_t records = FolderWatchRecordCount();
  std::ofstream(m_root / "a/b/file.txt") << "x";
  fs::rename(m_root / "a/b/file.txt", m_root / "a/b/renamed.txt");
  fs::remove(m_root / "a/b/renamed.txt");
  // Create, move from, move to, delete: every record read, none reported.
  ASSERT_TRUE(PumpUntil([&] { return FolderWatchRecordCount() >= records + 4; }));
  PumpPending();
  EXPECT_EQ(window.refreshes, 0);
}

TEST_F(FolderWatchTest, ABurstWaitsAsOneRefresh) {
  Watch(5);
  // The UI thread handles nothing while the folders are made, so every
  // change after the first finds a refresh waiting.
  for (int i = 0; i < 20; ++i) fs::create_directory(m_root / ("burst" + std::to_string(i)));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (FolderWatchRecordCount() < 20 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_GE(FolderWatchRecordCount(), 20u);
  // The thread posts the refresh just after it counts the record that
  // asked for it: wait for it, then for anything else the burst posted.
  ASSERT_TRUE(PumpUntil([&] { return window.refreshes >= 1; }));
  PumpPending();
  EXPECT_EQ(window.refreshes, 1);
  // Once handled, the next change refreshes again.
  ExpectRefresh("after the burst", [&] { fs::create_directory(m_root / "later"); });
}

TEST_F(FolderWatchTest, RemovingTheWatchedFolderEndsTheThread) {
  Watch(5);
  fs::remove_all(m_root);
  EXPECT_TRUE(PumpUntil([] { return !IsFolderWatchRunning(); }));
  fs::create_directories(m_root);
}

TEST_F(FolderWatchTest, PathsThatCannotBeWatched) {
  // A folder that does not exist: the thread ends at once, nothing posted.
  ASSERT_TRUE(StartFolderWatch(window.GetSafeHwnd(), (m_root / "missing").string()));
  EXPECT_TRUE(PumpUntil([] { return !IsFolderWatchRunning(); }));
  // A folder without a native path starts nothing at all.
  EXPECT_FALSE(StartFolderWatch(window.GetSafeHwnd(), "C:\\"));
  EXPECT_FALSE(IsFolderWatchRunning());
  EXPECT_FALSE(StartFolderWatch(window.GetSafeHwnd(), ""));
  PumpPending();
  EXPECT_EQ(window.refreshes, 0);
  EXPECT_TRUE(StopFolderWatch());  // nothing to stop
}

TEST_F(FolderWatchTest, AWatchTakesAtMostTheLimitOfFoldersBreadthFirst) {
  for (std::size_t i = 0; i < kMaxWatchedFolders + 10; ++i) fs::create_directory(m_root / "other" / std::to_string(i));
  ASSERT_TRUE(StartFolderWatch(window.GetSafeHwnd(), m_root.string()));
  ASSERT_TRUE(PumpUntil([&] { return FolderWatchFolderCount() == kMaxWatchedFolders; }));
  // Breadth first: the folders near the top are all watched.
  ExpectRefresh("near the top", [&] { fs::create_directory(m_root / "a/near"); });
}

TEST_F(FolderWatchTest, StopAndStartCyclesLeaveNoOldWatchThatPosts) {
  RefreshCounter second;
  ASSERT_TRUE(second.Create(nullptr, WS_POPUP, RECT{0, 0, 10, 10}));
  for (int i = 0; i < 1000; ++i) {
    ASSERT_TRUE(StartFolderWatch(window.GetSafeHwnd(), (m_root / "a").string()));
    // On a loaded machine a thread just started may not end within the
    // stop's bound and is let go (the stop says false); it must not post
    // either, which is what this test checks.
    StopFolderWatch();
  }
  ASSERT_TRUE(StartFolderWatch(second.GetSafeHwnd(), (m_root / "other").string()));
  ASSERT_TRUE(PumpUntil([] { return FolderWatchFolderCount() == 1; }));
  fs::create_directory(m_root / "a/b/late");
  fs::create_directory(m_root / "other/late");
  ASSERT_TRUE(PumpUntil([&] { return second.refreshes > 0; }));
  PumpPending();
  EXPECT_EQ(window.refreshes, 0);
  StopFolderWatch();
  second.DestroyWindow();
}

}  // namespace
