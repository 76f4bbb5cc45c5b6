// Starting and ending the watch of folder trees: the caller does not wait
// for the walk of the folders below a watched folder (the monitor thread
// watches them afterwards, and changes below are reported once it has),
// restarting the manager's watching returns before that walk, and an
// UnwatchAll made by a message handled while another call waits ends the
// monitor thread once, whatever that message does next.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "import/detect/directory_watcher.h"
#include "import/detect/folder_change_poster.h"
#include "import/detect/tests/detect_test_support.h"
#include "import/detect/tests/watch_test_support.h"
#include "platform/ui/window/window.h"
#include "testing/test_support.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"

namespace {

namespace fs = std::filesystem;
using watch_test::FolderChangeWindow;
using watch_test::WalkGate;
using watch_test::WriteSampleFile;

constexpr DWORD kRestartFilter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME;
// The message whose handler makes a call while another call waits.
constexpr UINT kNestedCallMessage = WM_APP + 0x31;

// A tree below `root`: `width` folders on each of `depth` levels.
void MakeFolderTree(const fs::path& root, int depth, int width) {
  std::vector<fs::path> level{root};
  for (int d = 0; d < depth; ++d) {
    std::vector<fs::path> next;
    for (const fs::path& folder : level) {
      for (int i = 0; i < width; ++i) {
        next.push_back(folder / ("d" + std::to_string(i)));
        fs::create_directories(next.back());
      }
    }
    level = std::move(next);
  }
}

// A window whose handler of one message runs the test's action.
class NestingWindow : public CWindow {
 public:
  std::function<void()> action;

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message != kNestedCallMessage) return CWindow::WindowProc(message, wParam, lParam);
    if (action) action();
    return 0;
  }
};

class WatchRestartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_window.Create(nullptr, WS_POPUP, RECT{0, 0, 10, 10}));
    m_hwnd = m_window.GetSafeHwnd();
  }
  void TearDown() override { m_window.DestroyWindow(); }

  bool WaitNotice(const std::string& notice) {
    return PumpUntil([&] {
      return std::find(m_window.notices.begin(), m_window.notices.end(), notice) != m_window.notices.end();
    });
  }

  FolderChangeWindow m_window;
  HWND m_hwnd = nullptr;
  CFolderChangePoster m_poster{[this] { return m_hwnd; }};
};

TEST_F(WatchRestartTest, TheCallerDoesNotWaitForTheFoldersBelow) {
  const fs::path root = corvala::testing::MakeTempDir("bgwalk");
  MakeFolderTree(root, 3, 3);
  WalkGate gate;
  CDirectoryWatcher watcher(m_poster);
  watcher.SetWalkHook([&gate](const std::string& folder) { gate.Pass(folder); });
  // The call returns while the walk is held at its first folder.
  ASSERT_EQ(watcher.WatchDirectory(root.string(), kRestartFilter, TRUE, CDirectoryWatcher::kWalkInBackground), 0u);
  ASSERT_TRUE(gate.WaitReached());
  EXPECT_TRUE(watcher.IsWalking());
  EXPECT_TRUE(watcher.IsRunning());
  EXPECT_TRUE(watcher.IsWatching(root.string()));
  // The folder itself was watched before the call returned: what happens
  // in it now is reported once the monitor goes on.
  WriteSampleFile(root / "top.jpg");
  gate.Open();
  ASSERT_TRUE(PumpUntil([&] { return !watcher.IsWalking(); }));
  EXPECT_TRUE(WaitNotice("added " + (root / "top.jpg").string()));
  // Once the walk is over, the folders below report too.
  for (const fs::path& deep : {root / "d0" / "d1" / "d2" / "deep.jpg", root / "d2" / "d2" / "d2" / "last.jpg"}) {
    WriteSampleFile(deep);
    EXPECT_TRUE(WaitNotice("added " + deep.string())) << deep;
  }
  EXPECT_TRUE(watcher.UnwatchAll());
  EXPECT_FALSE(watcher.IsWalking());
}

TEST(WatchRestart, RestartingTheManagersWatchingReturnsBeforeTheWalk) {
  WalkGate gate;  // outlives the watcher that may wait in it
  detect_test::DetectFixture f;
  CMediaDetectManager& manager = f.Make();
  const fs::path watched = f.root / "w";
  MakeFolderTree(watched, 3, 4);
  manager.SetFolderEntry(kScanWatch, watched.string());
  manager.StartWatching();
  ASSERT_TRUE(PumpUntil([&] { return !manager.GetWatcher().IsWalking(); }));
  // Stopped and started again, as around an import; the walk is held.
  manager.StopWatching();
  manager.GetWatcher().SetWalkHook([&gate](const std::string& folder) { gate.Pass(folder); });
  manager.StartWatching();
  ASSERT_TRUE(gate.WaitReached());
  EXPECT_TRUE(manager.IsWatching());
  EXPECT_TRUE(manager.GetWatcher().IsWalking());
  gate.Open();
  ASSERT_TRUE(PumpUntil([&] { return !manager.GetWatcher().IsWalking(); }));
  detect_test::WriteFile(watched / "d3" / "d3" / "d3" / "new.jpg", std::chrono::seconds(0));
  ASSERT_TRUE(PumpUntil([&] { return !f.window.messages.empty(); }));
  EXPECT_EQ(f.window.messages, std::vector<std::string>{"change 0"});
  manager.StopWatching();
}

TEST(WatchRestart, AWatchLimitReachedOnTheWayDownEndsTheRecord) {
  const fs::path root = corvala::testing::MakeTempDir("bglimit");
  MakeFolderTree(root, 2, 2);
  watch_test::RecordingSink sink;
  watch_test::FakeBackend backend;
  backend.failures[(root / "d1" / "d0").string()] = ENOSPC;
  CWatchMonitor monitor(backend, sink);
  CWatchRecord record(root.string(), kRestartFilter, TRUE);
  // Only the folder itself is watched when the start is answered.
  ASSERT_EQ(monitor.StartRecord(record), 0u);
  EXPECT_EQ(monitor.GetWatchCount(), 1u);
  EXPECT_TRUE(monitor.IsWalking());
  for (int slice = 0; slice < 100 && monitor.IsWalking(); ++slice) monitor.ContinueWalks(1);
  EXPECT_FALSE(monitor.IsWalking());
  EXPECT_TRUE(record.failed);
  EXPECT_EQ(monitor.GetWatchCount(), 0u);
  EXPECT_TRUE(backend.watches.empty());
  // At the folder itself the start says so.
  CWatchRecord top(root.string(), kRestartFilter, TRUE);
  backend.failures[root.string()] = ENOSPC;
  EXPECT_EQ(monitor.StartRecord(top), kWatchLimitError);
  EXPECT_FALSE(monitor.IsWalking());
}

TEST_F(WatchRestartTest, AnUnwatchAllMadeWhileAnotherWaitsEndsTheThreadOnce) {
  struct Case {
    const char* what;
    bool watchAgain;  // the handler watches again after its stop
  };
  for (const Case& test : {Case{"stopped meanwhile", false}, Case{"stopped and watched again meanwhile", true}}) {
    SCOPED_TRACE(test.what);
    const fs::path root = corvala::testing::MakeTempDir("nested");
    MakeFolderTree(root, 2, 2);
    NestingWindow nesting;
    ASSERT_TRUE(nesting.Create(nullptr, WS_POPUP, RECT{0, 0, 10, 10}));
    WalkGate gate;
    CDirectoryWatcher watcher(m_poster);
    watcher.SetWalkHook([&gate](const std::string& folder) { gate.Pass(folder); });
    ASSERT_EQ(watcher.WatchDirectory(root.string(), kRestartFilter, TRUE, CDirectoryWatcher::kWalkInBackground),
              0u);
    ASSERT_TRUE(gate.WaitReached());
    // The outer call waits for the monitor (held at the gate) and handles
    // messages meanwhile; the handler lets the monitor go and stops
    // watching itself.
    bool nested = false;
    DWORD again = 0xFFFF;
    nesting.action = [&] {
      gate.Open();
      nested = watcher.UnwatchAll();
      if (test.watchAgain) again = watcher.WatchDirectory(root.string(), kRestartFilter, TRUE);
    };
    ASSERT_TRUE(::PostMessage(nesting.GetSafeHwnd(), kNestedCallMessage, 0, 0));
    bool outer = false;
    EXPECT_NO_THROW(outer = watcher.UnwatchAll());
    EXPECT_TRUE(outer);
    EXPECT_TRUE(nested);
    // The latest call wins: a watch made after the nested stop stands.
    EXPECT_EQ(watcher.IsRunning(), test.watchAgain);
    if (test.watchAgain) {
      EXPECT_EQ(again, 0u);
      m_window.notices.clear();
      WriteSampleFile(root / "d1" / "d1" / "after.jpg");
      EXPECT_TRUE(WaitNotice("added " + (root / "d1" / "d1" / "after.jpg").string()));
      EXPECT_TRUE(watcher.UnwatchAll());
    }
    EXPECT_FALSE(watcher.UnwatchAll());
    nesting.action = nullptr;
    nesting.DestroyWindow();
  }
}

}  // namespace
