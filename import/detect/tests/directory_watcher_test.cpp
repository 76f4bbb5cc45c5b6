// The directory watcher on real folders: file operations and the exact
// notices that reach a recording main window, each once; the error codes;
// the replacement of a second watch; unwatching while watched folders
// disappear.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "idl/messages.h"
#include "import/detect/directory_watcher.h"
#include "import/detect/folder_change_poster.h"
#include "import/detect/tests/watch_test_support.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"
#include "platform/ui/window/window.h"
#include "testing/test_support.h"

namespace fs = std::filesystem;

namespace {

// Names of files and of folders both, the filter used for the watches here that are meant to
// succeed.
constexpr DWORD kNames = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME;

using watch_test::FolderChangeWindow;
using watch_test::WriteSampleFile;

class WatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_window.Create(nullptr, WS_POPUP, RECT{0, 0, 10, 10}));
    m_hwnd = m_window.GetSafeHwnd();
  }
  // The watchers are locals of the test bodies, so they are already destroyed when the window
  // goes.
  void TearDown() override { m_window.DestroyWindow(); }

  // Lets the monitor and the window catch up: pumps until `count` notices
  // arrived, then a little more so that a notice given twice shows.
  void Settle(std::size_t count = 0) {
    // The result is ignored on purpose: if notices stay away, the caller's comparison shows which
    // ones. A count of 0 is met at once, which leaves just the quiet time below.
    PumpUntil([&] { return m_window.notices.size() >= count; });
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
    // Pumps through the 250 ms instead of sleeping, because a late or doubled notice is recorded
    // only when the window handles its message.
    PumpUntil([&] { return std::chrono::steady_clock::now() >= until; });
  }

  FolderChangeWindow m_window;
  HWND m_hwnd = nullptr;
  // Reads m_hwnd when called, so the poster can be built before SetUp has created the window.
  CFolderChangePoster m_poster{[this] { return m_hwnd; }};
};

// One row of the table below. `setup` runs before the watch starts, so what it makes gives no
// notices; `act` runs under the watch and may call `settle` to let notices arrive between its
// steps.
struct OperationCase {
  const char* what;
  std::function<void(const fs::path& dir, const fs::path& outside)> setup;
  std::function<void(const fs::path& dir, const fs::path& outside, const std::function<void()>& settle)> act;
  std::vector<std::string> notices;  // paths relative to the watched folder, sorted
};

TEST_F(WatcherTest, FileOperationsGiveTheirNoticesOnce) {
  const std::vector<OperationCase> cases = {
      {"create and close", nullptr, [](const fs::path& dir, const fs::path&, auto&) { WriteSampleFile(dir / "a.jpg"); },
       {"added a.jpg"}},
      {"create and keep writing: reported after the close", nullptr,
       [this](const fs::path& dir, const fs::path&, const std::function<void()>& settle) {
         // The file exists from here on but stays open. Each of the five flushed writes is
         // followed by a settle, so a notice sent on creation or on a write would have time to
         // arrive.
         FILE* file = std::fopen((dir / "slow.jpg").c_str(), "wb");
         ASSERT_NE(file, nullptr);
         for (int i = 0; i < 5; ++i) {
           std::fputs("data", file);
           std::fflush(file);
           settle();
         }
         // Checked while the file is still open; the one expected notice may come only after the
         // fclose below.
         EXPECT_TRUE(m_window.notices.empty());
         std::fclose(file);
       },
       {"added slow.jpg"}},
      {"a large file copied in chunks", nullptr,
       [](const fs::path& dir, const fs::path&, auto&) {
         // Sixteen flushed chunks of 256 KiB make 4 MiB in many separate writes, which must still
         // end in a single notice when the stream closes with the lambda.
         std::ofstream out(dir / "big.png", std::ios::binary);
         const std::string chunk(256 * 1024, 'c');
         for (int i = 0; i < 16; ++i) {
           out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
           out.flush();
         }
       },
       {"added big.png"}},
      {"unsupported and excluded kinds are not added", nullptr,
       [](const fs::path& dir, const fs::path&, auto&) {
         // Neither kind may be announced as added. The filter is for additions: the folder
         // deletion case further down does expect a removal notice for a .txt file.
         WriteSampleFile(dir / "notes.txt");
         WriteSampleFile(dir / "clip.dat");
       },
       {}},
      {"rename", [](const fs::path& dir, const fs::path&) { WriteSampleFile(dir / "a.jpg"); },
       [](const fs::path& dir, const fs::path&, auto&) { fs::rename(dir / "a.jpg", dir / "b.jpg"); },
       {"renamed a.jpg -> b.jpg"}},
      {"a download written under a temporary name", nullptr,
       [](const fs::path& dir, const fs::path&, auto&) {
         // The name ends in .part, so it is not announced itself, and the rename has to appear as
         // an addition. Between two media names, as in the rename case above, it appears as
         // "renamed".
         WriteSampleFile(dir / ".dl.jpg.part");
         fs::rename(dir / ".dl.jpg.part", dir / "dl.jpg");
       },
       {"added dl.jpg"}},
      {"move in", [](const fs::path&, const fs::path& outside) { WriteSampleFile(outside / "in.jpg"); },
       [](const fs::path& dir, const fs::path& outside, auto&) { fs::rename(outside / "in.jpg", dir / "in.jpg"); },
       {"added in.jpg"}},
      {"move out", [](const fs::path& dir, const fs::path&) { WriteSampleFile(dir / "out.jpg"); },
       [](const fs::path& dir, const fs::path& outside, auto&) {
         // The target lies outside the watch, so the move is a removal under the old path.
         fs::rename(dir / "out.jpg", outside / "out.jpg");
       },
       {"removed out.jpg"}},
      {"delete a file", [](const fs::path& dir, const fs::path&) { WriteSampleFile(dir / "gone.bmp"); },
       [](const fs::path& dir, const fs::path&, auto&) { fs::remove(dir / "gone.bmp"); }, {"removed gone.bmp"}},
      {"delete a folder with files",
       [](const fs::path& dir, const fs::path&) {
         // Deleting the tree has to give a notice for the folder and one for each file in it,
         // whatever the file's kind.
         fs::create_directory(dir / "sub");
         WriteSampleFile(dir / "sub" / "a.jpg");
         WriteSampleFile(dir / "sub" / "b.txt");
       },
       [](const fs::path& dir, const fs::path&, auto&) { fs::remove_all(dir / "sub"); },
       {"removed sub", "removed sub/a.jpg", "removed sub/b.txt"}},
      {"a sub-folder created (no notice) and deleted", nullptr,
       [this](const fs::path& dir, const fs::path&, const std::function<void()>& settle) {
         fs::create_directory(dir / "sub");
         // Gives the watcher time to take in the new folder, and shows that creating it alone is
         // not announced, before it is deleted.
         settle();
         EXPECT_TRUE(m_window.notices.empty());
         fs::remove(dir / "sub");
       },
       {"removed sub"}},
      {"a sub-folder created with files at once", nullptr,
       [](const fs::path& dir, const fs::path&, auto&) {
         // The files follow so fast that some may exist before the watcher is watching the new
         // folder. Each must be reported once, whether it was noticed as a change or found by
         // reading the folder, and the same holds one level deeper.
         fs::create_directory(dir / "new");
         WriteSampleFile(dir / "new" / "a.jpg");
         WriteSampleFile(dir / "new" / "b.gif");
         fs::create_directory(dir / "new" / "deeper");
         WriteSampleFile(dir / "new" / "deeper" / "c.tif");
       },
       {"added new/a.jpg", "added new/b.gif", "added new/deeper/c.tif"}},
      {"a folder with files moved in",
       [](const fs::path&, const fs::path& outside) {
         // The tree is filled outside and then arrives by a single rename. Its files are not
         // written under the watch, so they have to be found by looking into the folder.
         fs::create_directories(outside / "trip" / "day1");
         WriteSampleFile(outside / "trip" / "x.jpg");
         WriteSampleFile(outside / "trip" / "day1" / "y.jpg");
       },
       [](const fs::path& dir, const fs::path& outside, auto&) { fs::rename(outside / "trip", dir / "trip"); },
       {"added trip/day1/y.jpg", "added trip/x.jpg"}},
      {"a file two levels down", [](const fs::path& dir, const fs::path&) { fs::create_directories(dir / "d1" / "d2"); },
       [](const fs::path& dir, const fs::path&, auto&) { WriteSampleFile(dir / "d1" / "d2" / "deep.jpg"); },
       {"added d1/d2/deep.jpg"}},
      {"a folder renamed, then a file in it",
       [](const fs::path& dir, const fs::path&) { fs::create_directories(dir / "old" / "inner"); },
       [](const fs::path& dir, const fs::path&, auto&) {
         // The write goes through a sub-folder of the renamed one, so the notice is right only if
         // the paths kept for folders below have followed the rename: new/inner, not old/inner.
         fs::rename(dir / "old", dir / "new");
         WriteSampleFile(dir / "new" / "inner" / "p.jpg");
       },
       {"added new/inner/p.jpg", "renamed old -> new"}},
  };
  for (const OperationCase& test : cases) {
    SCOPED_TRACE(test.what);
    const fs::path dir = corvala::testing::MakeTempDir("watched");
    // fs::rename cannot move between file systems, so both temporary folders have to lie on the
    // same one.
    const fs::path outside = corvala::testing::MakeTempDir("outside");
    if (test.setup) test.setup(dir, outside);
    // Each case gets a watcher and folders of its own, so no watch carries over to the next.
    CDirectoryWatcher watcher(m_poster);
    ASSERT_EQ(watcher.WatchDirectory(dir.string(), kNames, TRUE), 0u);
    // The window is shared by all cases; notices left from an earlier one must not count here.
    m_window.notices.clear();
    test.act(dir, outside, [this] { Settle(); });
    Settle(test.notices.size());
    std::vector<std::string> got = m_window.notices;
    // Both lists are sorted, so a case checks which notices came and how many times, not their
    // order.
    std::sort(got.begin(), got.end());
    std::vector<std::string> expected;
    for (std::string notice : test.notices) {
      // Make every path in the notice absolute.
      std::string absolute;
      std::size_t at = 0;
      const std::size_t space = notice.find(' ');
      // Puts the folder after the verb. With the folder /t, "renamed a.jpg -> b.jpg" becomes
      // "renamed /t/a.jpg -> b.jpg" here.
      absolute = notice.substr(0, space + 1) + dir.string() + "/" + notice.substr(space + 1);
      // Only renames have a second path. Four characters past the start of " -> " is where it
      // begins, so the example ends as "renamed /t/a.jpg -> /t/b.jpg".
      if ((at = absolute.find(" -> ")) != std::string::npos) absolute.insert(at + 4, dir.string() + "/");
      expected.push_back(absolute);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected);
    EXPECT_TRUE(watcher.UnwatchAll());
  }
}

TEST_F(WatcherTest, AFileMadeEmptyIsReportedAgainWhenALaterOpenWritesIt) {
  const fs::path dir = corvala::testing::MakeTempDir("emptyfirst");
  CDirectoryWatcher watcher(m_poster);
  ASSERT_EQ(watcher.WatchDirectory(dir.string(), kNames, TRUE), 0u);
  const std::string added = "added " + (dir / "late.jpg").string();
  // Made and closed with nothing in it.
  { std::ofstream made(dir / "late.jpg", std::ios::binary); }
  // The notices are not cleared in this test, so the counts given to Settle grow: 1, 2, then 3.
  Settle(1);
  EXPECT_EQ(m_window.notices, std::vector<std::string>{added});
  // Written by a second open: reported again at that close.
  {
    // Append mode opens the existing file without emptying it, so the reports are about the same
    // file and not a new one.
    std::ofstream out(dir / "late.jpg", std::ios::binary | std::ios::app);
    out << std::string(4096, 'p');
  }
  Settle(2);
  EXPECT_EQ(m_window.notices, (std::vector<std::string>{added, added}));
  // Written over once it has content: reported at its close too (the
  // library reads the media of a file written over again).
  {
    std::ofstream out(dir / "late.jpg", std::ios::binary | std::ios::app);
    out << "more";
  }
  Settle(3);
  EXPECT_EQ(m_window.notices, (std::vector<std::string>{added, added, added}));
  EXPECT_TRUE(watcher.UnwatchAll());
}

TEST_F(WatcherTest, TheWatchedFolderItselfRemoved) {
  const fs::path dir = corvala::testing::MakeTempDir("doomed");
  WriteSampleFile(dir / "a.jpg");
  CDirectoryWatcher watcher(m_poster);
  ASSERT_EQ(watcher.WatchDirectory(dir.string(), kNames, TRUE), 0u);
  EXPECT_TRUE(watcher.IsWatching(dir.string()));
  fs::remove_all(dir);
  // The comparison after this also shows that the watched folder gets no "removed" notice of its
  // own; only the file in it does.
  Settle(1);
  EXPECT_EQ(m_window.notices, std::vector<std::string>{"removed " + dir.string() + "/a.jpg"});
  // Waited for, not checked at once: the watch may end a little after the file's notice has
  // arrived.
  EXPECT_TRUE(PumpUntil([&] { return !watcher.IsWatching(dir.string()); }));
  EXPECT_TRUE(watcher.IsRunning());
  // The record outlives its folder: IsWatching is already false, yet the first unwatch still finds
  // something to remove and only the second fails.
  EXPECT_TRUE(watcher.UnwatchDirectory(dir.string()));
  EXPECT_FALSE(watcher.UnwatchDirectory(dir.string()));
  EXPECT_TRUE(watcher.UnwatchAll());
}

TEST_F(WatcherTest, ErrorCodesAndTheReplacementOfASecondWatch) {
  const fs::path dir = corvala::testing::MakeTempDir("codes");
  WriteSampleFile(dir / "file.jpg");
  CDirectoryWatcher watcher(m_poster);
  EXPECT_FALSE(watcher.UnwatchAll());  // no thread ran
  EXPECT_FALSE(watcher.IsRunning());
  // 87 answers bad arguments, an empty path or an empty filter; 161 answers a path that is no
  // folder, be it a file or nothing at all.
  EXPECT_EQ(watcher.WatchDirectory("", kNames, TRUE), 87u);
  EXPECT_EQ(watcher.WatchDirectory(dir.string(), 0, TRUE), 87u);
  EXPECT_EQ(watcher.WatchDirectory((dir / "file.jpg").string(), kNames, TRUE), 161u);
  EXPECT_EQ(watcher.WatchDirectory((dir / "missing").string(), kNames, TRUE), 161u);
  // Refused watches must not start the thread; the first accepted one does.
  EXPECT_FALSE(watcher.IsRunning());
  // Root may read a folder whatever its permission bits say, so the refusal with 5 can be tested
  // only as another user.
  if (::geteuid() != 0) {
    fs::create_directory(dir / "locked");
    fs::permissions(dir / "locked", fs::perms::none);
    EXPECT_EQ(watcher.WatchDirectory((dir / "locked").string(), kNames, TRUE), 5u);
    // Given back before the folder above is watched with its subtree, which takes in this one too.
    fs::permissions(dir / "locked", fs::perms::owner_all);
  }

  // Watched twice (the second time with a trailing separator): one record,
  // so one notice per change.
  ASSERT_EQ(watcher.WatchDirectory(dir.string(), kNames, TRUE), 0u);
  EXPECT_TRUE(watcher.IsRunning());
  ASSERT_EQ(watcher.WatchDirectory(dir.string() + "/", kNames, FALSE), 0u);
  m_window.notices.clear();
  WriteSampleFile(dir / "new.jpg");
  // Made under the watch without subtree; the comparison below also shows that this gives no
  // notice.
  fs::create_directory(dir / "sub");
  // Waits for one notice and then for the quiet time, in which a second record for the same folder
  // would show as a doubled notice.
  Settle(1);
  EXPECT_EQ(m_window.notices, std::vector<std::string>{"added " + dir.string() + "/new.jpg"});
  // The replacement watches without subtree: nothing from below.
  m_window.notices.clear();
  WriteSampleFile(dir / "sub" / "below.jpg");
  Settle();
  EXPECT_TRUE(m_window.notices.empty());
  // One unwatch has to be enough, although the folder was watched twice and under two spellings.
  EXPECT_TRUE(watcher.UnwatchDirectory(dir.string()));
  EXPECT_FALSE(watcher.UnwatchDirectory(dir.string()));
  // No records left, but the thread still runs until UnwatchAll.
  EXPECT_TRUE(watcher.IsRunning());
  // True because a thread was running, even with no record left. The next call finds none and
  // returns false, as at the start of the test.
  EXPECT_TRUE(watcher.UnwatchAll());
  EXPECT_FALSE(watcher.IsRunning());
  EXPECT_FALSE(watcher.UnwatchAll());
  // It starts again.
  ASSERT_EQ(watcher.WatchDirectory(dir.string(), kNames, TRUE), 0u);
  // The test ends with this watch active, so here the destructor, not UnwatchAll, has to end a
  // running thread.
  EXPECT_TRUE(watcher.IsRunning());
}

TEST_F(WatcherTest, NoticesGoOnlyToALiveMainWindow) {
  const fs::path dir = corvala::testing::MakeTempDir("nowindow");
  // Atomic because the test thread changes it while the watcher may be asking for the window from
  // its own thread. It is declared before the poster and the watcher, so it outlives both.
  std::atomic<HWND> shown{nullptr};
  CFolderChangePoster poster([&shown] { return shown.load(); });
  CDirectoryWatcher watcher(poster);
  ASSERT_EQ(watcher.WatchDirectory(dir.string(), kNames, TRUE), 0u);
  WriteSampleFile(dir / "a.jpg");
  // Gives the notice for a.jpg time to be dropped. Were the window shown earlier, that notice
  // might still reach it.
  Settle();
  EXPECT_TRUE(m_window.notices.empty());
  // The window appears: later changes reach it.
  shown = m_hwnd;
  WriteSampleFile(dir / "b.jpg");
  // Only b.jpg may arrive: a notice that found no window is not kept for later.
  Settle(1);
  EXPECT_EQ(m_window.notices, std::vector<std::string>{"added " + dir.string() + "/b.jpg"});
}

TEST_F(WatcherTest, UnwatchAllWhileWatchedFoldersDisappearEnds) {
  const fs::path base = corvala::testing::MakeTempDir("race");
  std::vector<fs::path> folders;
  // Twelve folders with six sub-folders each give 84 folders to watch, enough for the removal and
  // the unwatching to overlap.
  for (int i = 0; i < 12; ++i) {
    const fs::path folder = base / ("f" + std::to_string(i));
    for (int j = 0; j < 6; ++j) {
      fs::create_directories(folder / ("s" + std::to_string(j)));
      WriteSampleFile(folder / ("s" + std::to_string(j)) / "p.jpg");
    }
    folders.push_back(folder);
  }
  for (int round = 0; round < 3; ++round) {
    CDirectoryWatcher watcher(m_poster);
    for (const fs::path& folder : folders) {
      // Makes sure the folder exists when it is watched, since the round before removed it.
      fs::create_directories(folder / "s0");
      ASSERT_EQ(watcher.WatchDirectory(folder.string(), kNames, TRUE), 0u);
    }
    // Removes the folders while UnwatchAll is at work on the same ones, so that both sides meet
    // folders in every state.
    std::thread remover([&folders] {
      for (const fs::path& folder : folders) {
        // The error code form is needed: an exception leaving a thread's function would end the
        // whole test program.
        std::error_code ec;
        fs::remove_all(folder, ec);
      }
    });
    // Runs on a thread of its own so that the wait below can give up after its bound. Without the
    // async policy the call could be deferred, and the wait would not start it.
    auto done = std::async(std::launch::async, [&watcher] { return watcher.UnwatchAll(); });
    // A bound, not a speed check: a deadlock never ends.
    const bool ended = done.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    // Joined before the assertion, which leaves the test when it fails; destroying a thread that
    // is still joinable ends the program.
    remover.join();
    ASSERT_TRUE(ended);
    EXPECT_TRUE(done.get());
    for (const fs::path& folder : folders) {
      // Rebuilds the folders for the next round without their files, so only the first round
      // removes files as well.
      for (int j = 0; j < 6; ++j) fs::create_directories(folder / ("s" + std::to_string(j)));
    }
  }
  // Lets the window take what the rounds have posted before it is destroyed. The notices are not
  // compared, since which ones come depends on timing.
  PumpPending();
}

}  // namespace
