// The scan worker with a fake library and a recording main window: the
// exact messages of import and sync scans, what reaches the library, the
// excluded list, pausing and stopping.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <thread>

#include "platform/win/trace_file.h"
#include "import/detect/directory_watcher.h"
#include "import/detect/media_scan_settings.h"
#include "import/detect/media_scan_worker.h"
#include "import/detect/tests/detect_test_support.h"
#include "import/detect/tests/watch_test_support.h"
#include "testing/ui/gui_test_environment.h"

namespace {

using namespace detect_test;
using Strings = std::vector<std::string>;

class ScanWorkerTest : public ::testing::Test {
 protected:
  // A scan-once folder "pics" with the given files.
  fs::path Folder(const Strings& files, std::uint8_t state = kScanOnce) {
    const fs::path folder = f.root / "pics";
    fs::create_directories(folder);
    for (const std::string& name : files) WriteFile(folder / name);
    f.manager->SetFolderEntry(state, folder.string());
    return folder;
  }
  void SetUp() override { f.Make(); }
  DetectFixture f;
};

Strings Pictures(int count) {
  Strings names;
  char name[32];
  for (int i = 0; i < count; ++i) {
    std::snprintf(name, sizeof name, "p%02d.jpg", i);
    names.push_back(name);
  }
  return names;
}

TEST_F(ScanWorkerTest, TwentyFivePicturesPostExactlyTheseMessages) {
  Folder(Pictures(25));
  f.manager->StartImportScan(3);
  ASSERT_TRUE(f.WaitScans());
  EXPECT_EQ(f.window.messages, (Strings{"started", "progress pics 0", "progress pics 10", "progress pics 20",
                                        "batch done", "finished 25 0"}));
  Strings calls = f.library.Calls();
  ASSERT_EQ(calls.size(), 26u);
  EXPECT_EQ(calls[0], "batch");
  EXPECT_EQ(calls[1], "add p00.jpg");
  EXPECT_EQ(calls[25], "add p24.jpg");
}

TEST_F(ScanWorkerTest, OnlySupportedPicturesAndVideosReachTheLibrary) {
  Folder({"a.jpg", "clip.DAT", "clip.dat", "song.mp3", "letter.pdf", "notes.txt", "movie.mpg", "noext",
          ".secret.png"});
  f.manager->StartImportScan(3);
  ASSERT_TRUE(f.WaitScans());
  EXPECT_EQ(f.library.Added(), (Strings{".secret.png", "a.jpg", "movie.mpg"}));
  // The hidden picture is imported and marked hidden.
  EXPECT_EQ(f.library.Hidden(), (std::set<std::int32_t>{f.library.IndexOf((f.root / "pics" / ".secret.png").string())}));
  EXPECT_EQ(f.window.messages.back(), "finished 3 0");
}

TEST_F(ScanWorkerTest, SubfoldersAreBatchesOfTheirOwnAndKnownFilesAreSkipped) {
  const fs::path folder = Folder({"a.jpg", "b.jpg"});
  WriteFile(folder / "sub" / "c.jpg");
  WriteFile(folder / "sub" / "deeper" / "d.jpg");
  WriteFile(folder / "z.jpg");
  f.library.Hold((folder / "b.jpg").string());
  f.manager->StartImportScan(1);
  ASSERT_TRUE(f.WaitScans());
  EXPECT_EQ(f.library.Calls(), (Strings{"batch", "add a.jpg", "batch", "add c.jpg", "batch", "add d.jpg", "batch",
                                        "add z.jpg"}));
  EXPECT_EQ(std::count(f.window.messages.begin(), f.window.messages.end(), "batch done"), 4);
}

TEST_F(ScanWorkerTest, LinksToFoldersAndSpecialFilesAreNotTakenAndNoFolderTwice) {
  const fs::path folder = Folder({"a.jpg"});
  WriteFile(f.root / "outside" / "o.jpg");
  fs::create_directory_symlink(f.root / "outside", folder / "link");     // not followed
  fs::create_directory_symlink(folder, folder / "loop");                  // not followed
  fs::create_symlink(f.root / "outside" / "o.jpg", folder / "file.jpg");  // a link to a file is the file
  ASSERT_EQ(::mkfifo((folder / "pipe.jpg").c_str(), 0600), 0);
  WriteFile(folder / "sub" / "s.jpg");
  f.manager->SetFolderEntry(kScanWatch, (folder / "sub").string());  // covered by its parent's walk
  std::atomic<int> looks{0};
  f.library.onFind = [&](const std::string&) { ++looks; };
  f.manager->StartImportScan(3);
  ASSERT_TRUE(f.WaitScans());
  EXPECT_EQ(f.library.Added(), (Strings{"a.jpg", "file.jpg", "s.jpg"}));
  EXPECT_EQ(looks.load(), 3);
  EXPECT_EQ(f.window.messages.back(), "finished 3 0");
}

TEST_F(ScanWorkerTest, SpecialFoldersAndOtherMasksAreNotScanned) {
  WriteFile(f.root / "home" / ".local" / "share" / "x.jpg");
  WriteFile(f.root / "home" / ".cache" / "y.jpg");
  WriteFile(f.root / "home" / "pic.jpg");
  f.manager->SetFolderEntry(kScanOnce, (f.root / "home").string());
  WriteFile(f.root / "watched" / "w.jpg");
  f.manager->SetFolderEntry(kScanWatch, (f.root / "watched").string());
  // A scan folder inside a skipped one gives nothing either.
  WriteFile(f.root / "home" / ".cache" / "photos" / "z.jpg");
  f.manager->SetFolderEntry(kScanOnce, (f.root / "home" / ".cache" / "photos").string());
  f.manager->StartImportScan(1);
  ASSERT_TRUE(f.WaitScans());
  EXPECT_EQ(f.library.Added(), (Strings{"pic.jpg"}));
}

TEST_F(ScanWorkerTest, AFolderThatCannotBeReadIsPassedOver) {
  const fs::path folder = Folder({});
  for (const char* sub : {"a", "b", "c"}) WriteFile(folder / sub / (std::string(sub) + ".jpg"));
  // Gone between the read of its parent and its own.
  f.manager->SetScanWalkHook([&](const std::string& path) {
    if (fs::path(path).filename() == "b") fs::remove_all(path);
  });
  f.manager->StartImportScan(1);
  ASSERT_TRUE(f.WaitScans());
  EXPECT_EQ(f.library.Added(), (Strings{"a.jpg", "c.jpg"}));
}

TEST_F(ScanWorkerTest, ACorruptPictureIsExcludedOnceAndNeverOfferedAgain) {
  const fs::path folder = Folder({"bad.jpg", "good.jpg"});
  f.library.addResult = [](const std::string& path) { return Name(path) == "bad.jpg" ? -2 : 0; };
  f.manager->StartImportScan(3);
  ASSERT_TRUE(f.WaitScans());
  EXPECT_EQ(f.window.messages.back(), "finished 1 0");
  EXPECT_TRUE(f.host.excluded.Contains((folder / "bad.jpg").string()));
  // On disk before the scan ended.
  CExcludedMediaList reread(f.host.excluded.GetFilePath());
  EXPECT_TRUE(reread.Contains((folder / "bad.jpg").string()));

  f.window.messages.clear();
  WriteFile(folder / "new.jpg");
  f.manager->StartImportScan(3);
  ASSERT_TRUE(f.WaitScans());
  EXPECT_EQ(f.library.Added(), (Strings{"bad.jpg", "good.jpg", "new.jpg"}));
}

TEST_F(ScanWorkerTest, AFileStillBeingWrittenIsCountedFailedNotExcluded) {
  enum Change { kNone, kGrow, kRewriteKeepingSizeAndTime };
  const struct {
    const char* what;
    Change duringAdd;
    std::chrono::seconds age;
  } cases[] = {
      {"grows while the library reads it", kGrow, std::chrono::hours(1)},
      {"changed a moment ago", kNone, std::chrono::seconds(0)},
      // The walk reads no file's size or time: the change shows in the
      // file's status change time.
      {"written over with its size and time put back", kRewriteKeepingSizeAndTime, std::chrono::hours(1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DetectFixture local;
    local.Make();
    const fs::path folder = local.root / "in";
    WriteFile(folder / "copying.jpg", c.age);
    local.manager->SetFolderEntry(kScanOnce, folder.string());
    local.library.addResult = [&](const std::string& path) {
      if (c.duringAdd == kGrow) std::ofstream(path, std::ios::app) << "more";
      if (c.duringAdd == kRewriteKeepingSizeAndTime) {
        // Past the step of the clock that file times are taken from, so
        // that the change is later than the walk's look by that clock too.
        timespec step {};
        ::clock_getres(CLOCK_REALTIME_COARSE, &step);
        std::this_thread::sleep_for(2 * std::chrono::seconds(step.tv_sec) + 2 * std::chrono::nanoseconds(step.tv_nsec));
        const auto time = fs::last_write_time(path);
        const auto size = fs::file_size(path);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << std::string(size, 'y');
        fs::last_write_time(path, time);
      }
      return -2;
    };
    local.manager->StartImportScan(1);
    ASSERT_TRUE(local.WaitScans());
    EXPECT_EQ(local.window.messages.back(), "finished 0 1");
    EXPECT_FALSE(local.host.excluded.Contains((folder / "copying.jpg").string()));
  }
}

TEST_F(ScanWorkerTest, OtherRefusalsAreCountedAndTriedAgain) {
  Folder({"small.jpg", "ok.jpg"});
  f.library.addResult = [](const std::string& path) { return Name(path) == "small.jpg" ? -1 : 0; };
  f.manager->StartImportScan(3);
  ASSERT_TRUE(f.WaitScans());
  EXPECT_EQ(f.window.messages.back(), "finished 1 1");
  f.manager->StartImportScan(3);
  ASSERT_TRUE(f.WaitScans());
  EXPECT_EQ(f.library.Added(), (Strings{"ok.jpg", "small.jpg", "small.jpg"}));
}

TEST_F(ScanWorkerTest, PauseHoldsBeforeTheNextFileAndResumesWithIt) {
  Folder(Pictures(6));
  std::atomic<int> adds{0};
  f.library.onAdd = [&](const std::string&) {
    // The pause is set before the count shows, so the test resumes only a
    // paused scan.
    if (adds.load() == 2) f.manager->PauseScan(true);
    ++adds;
  };
  f.manager->StartImportScan(3);
  ASSERT_TRUE(PumpUntil([&] { return adds.load() == 3; }));
  // Paused: the fourth file waits, and a paused scan does not count as
  // running.
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  EXPECT_EQ(adds.load(), 3);
  EXPECT_FALSE(f.manager->IsScanRunning());
  EXPECT_TRUE(f.manager->HasWorkers());
  f.manager->PauseScan(false);
  ASSERT_TRUE(f.WaitScans());
  EXPECT_EQ(f.library.Added(), Pictures(6));
  EXPECT_EQ(f.window.messages.back(), "finished 6 0");
}

TEST_F(ScanWorkerTest, AStopMidWalkLeavesTheFolderPendingFiles) {
  Folder(Pictures(8));
  std::atomic<int> finds{0};
  std::atomic<bool> reached{false};
  f.library.onFind = [&](const std::string&) {
    if (++finds != 5) return;
    reached = true;
    while (f.manager->IsScanRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  f.manager->StartImportScan(3);
  ASSERT_TRUE(PumpUntil([&] { return reached.load(); }));
  f.manager->StopScan();
  EXPECT_FALSE(f.manager->IsScanRunning());
  ASSERT_TRUE(f.WaitScans());
  EXPECT_TRUE(f.library.Added().empty());
  EXPECT_EQ(finds.load(), 5);
  EXPECT_EQ(f.window.messages, (Strings{"started", "progress pics 0", "finished 0 0"}));
}

TEST_F(ScanWorkerTest, AWorkerBusyPastTheStopWaitFinishesOnItsOwn) {
  Folder({"a.jpg", "b.jpg"});
  std::mutex gate;
  std::unique_lock hold(gate);
  std::atomic<bool> entered{false};
  f.library.onAdd = [&](const std::string&) {
    entered = true;
    std::lock_guard wait(gate);  // a library call that takes its time
  };
  f.manager->SetStopWaitMs(200);
  f.manager->StartImportScan(3);
  ASSERT_TRUE(PumpUntil([&] { return entered.load(); }));
  f.manager->StopScan();
  // Given up on, not killed: no longer the running scan, still alive.
  EXPECT_FALSE(f.manager->IsScanRunning());
  EXPECT_TRUE(f.manager->HasWorkers());
  std::ifstream trace(GetTraceFilePath());
  const std::string traced((std::istreambuf_iterator<char>(trace)), std::istreambuf_iterator<char>());
  EXPECT_NE(traced.find("did not stop within 200 ms"), std::string::npos);
  hold.unlock();
  ASSERT_TRUE(f.WaitScans());
  // The file inside the library is added; the next one is not offered.
  EXPECT_EQ(f.library.Added(), (Strings{"a.jpg"}));
  EXPECT_EQ(f.window.messages.back(), "finished 1 0");
}

TEST_F(ScanWorkerTest, TheManagerEndsOnlyAfterItsWorkers) {
  Folder(Pictures(5));
  std::atomic<bool> entered{false};
  std::atomic<bool> returned{false};
  f.library.onAdd = [&](const std::string&) {
    if (entered.exchange(true)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // inside the library
    returned = true;
  };
  f.manager->StartImportScan(3);
  ASSERT_TRUE(PumpUntil([&] { return entered.load(); }));
  f.manager.reset();  // stops the worker and waits for it
  EXPECT_TRUE(returned.load());
  EXPECT_EQ(f.library.Added().size(), 1u);
}

TEST_F(ScanWorkerTest, StopScanWithoutAWorkerReturnsAtOnce) {
  f.manager->StopScan();
  EXPECT_FALSE(f.manager->IsScanRunning());
  EXPECT_TRUE(f.window.messages.empty());
}

TEST_F(ScanWorkerTest, AnUnchangedSyncPostsNothing) {
  const fs::path folder = Folder({"a.jpg", "b.png"}, kScanWatch);
  f.library.Hold((folder / "a.jpg").string());
  f.library.Hold((folder / "b.png").string());
  f.manager->SaveConfig();
  f.Make();
  f.manager->LoadConfig(true, true);
  ASSERT_TRUE(f.WaitScans());
  EXPECT_TRUE(f.window.messages.empty());
  EXPECT_TRUE(f.library.Added().empty());
  // The sync set the import minimums from the settings.
  EXPECT_EQ(f.library.limits.minPictureWidth, 320);
  EXPECT_EQ(f.library.limits.minAudioDuration, 10);
  // Watching runs once the sync is over.
  EXPECT_TRUE(f.manager->IsWatching());
}

TEST_F(ScanWorkerTest, ASyncReadsAFolderOnlyOnceItIsWatched) {
  // Watched: "w"; the watcher's thread watches the folders below it while
  // the sync walks. Its walk is held before it lists "w/a", so "w/a/b" is
  // not watched yet; the sync may read "w" and "w/a", not "w/a/b".
  const fs::path watched = f.root / "w";
  WriteFile(watched / "a" / "b" / "deep.jpg");
  WriteFile(watched / "top.jpg");
  f.manager->SetFolderEntry(kScanWatch, watched.string());
  f.manager->SaveConfig();
  f.Make();
  watch_test::WalkGate gate;
  std::atomic<bool> opened{false};
  f.manager->GetWatcher().SetWalkHook([&](const std::string& folder) {
    if (fs::path(folder).filename() == "a") gate.Pass(folder);
  });
  std::mutex lock;
  std::vector<std::pair<std::string, bool>> reads;  // folder, whether the gate was open
  f.manager->SetScanWalkHook([&](const std::string& folder) {
    std::lock_guard guard(lock);
    reads.emplace_back(fs::path(folder).filename().string(), opened.load());
  });
  f.manager->LoadConfig(true, true);
  ASSERT_TRUE(gate.WaitReached());
  const auto readSoFar = [&] {
    std::lock_guard guard(lock);
    return reads.size();
  };
  ASSERT_TRUE(PumpUntil([&] { return readSoFar() >= 2; }));
  // A sync that did not wait would read "b" now.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  opened = true;
  gate.Open();
  ASSERT_TRUE(f.WaitScans());
  const std::vector<std::pair<std::string, bool>> expected{{"w", false}, {"a", false}, {"b", true}};
  EXPECT_EQ(reads, expected);
  EXPECT_EQ(f.library.Added(), (Strings{"deep.jpg", "top.jpg"}));
  EXPECT_FALSE(f.manager->GetWatcher().IsWalking());
}

TEST_F(ScanWorkerTest, ASyncAddsNewFilesAndReportsMissingMedia) {
  const fs::path folder = Folder({"kept.jpg", "new.jpg", "refused.jpg", "bad.jpg"}, kScanWatch);
  f.library.Hold((folder / "kept.jpg").string());
  f.library.Hold((folder / "gone.jpg").string());
  f.library.Hold((f.root / "elsewhere" / "other.jpg").string());  // not under a watched folder
  f.host.excluded.Add((folder / "refused.jpg").string(), false);
  f.library.addResult = [](const std::string& path) { return Name(path) == "bad.jpg" ? -2 : 0; };
  f.manager->SaveConfig();
  f.Make();
  f.manager->LoadConfig(true, true);
  ASSERT_TRUE(f.WaitScans());
  EXPECT_EQ(f.library.Calls(), (Strings{"batch", "add bad.jpg", "add new.jpg"}));
  EXPECT_EQ(f.window.messages, (Strings{"started", "missing 1", "finished 0 0"}));
  EXPECT_TRUE(f.host.excluded.Contains((folder / "bad.jpg").string()));
}

// Media a restore brought back without their thumbnails get them from the
// start-up sync, made as its new files are.
TEST_F(ScanWorkerTest, ASyncMakesTheThumbnailsTheLibraryQueued) {
  const fs::path folder = Folder({"kept.jpg", "new.jpg"}, kScanWatch);
  f.library.Hold((folder / "kept.jpg").string());
  f.library.queuedRemakes = 3;
  f.manager->SaveConfig();
  f.Make();
  f.manager->LoadConfig(true, true);
  ASSERT_TRUE(f.WaitScans());
  EXPECT_EQ(f.library.Calls(), (Strings{"remake 3", "batch", "add new.jpg"}));
  EXPECT_EQ(f.library.queuedRemakes, 0);
}

TEST(ScanWorkerSync, TheMediaOfAWatchedFolderThatIsNotThereAreKept) {
  struct Case {
    const char* what;
    bool removeFolder;  // else the folder stays, empty, below a mount point that is not mounted
  };
  for (const Case& test : {Case{"the folder is gone (a drive not plugged in)", true},
                           Case{"an empty mount point of a share not mounted", false}}) {
    SCOPED_TRACE(test.what);
    DetectFixture g;
    DetectEnvironment env = MakeEnvironment(g.root);
    env.mountsFile = (g.root / "mounts").string();  // written by MakeEnvironment: "/" alone
    env.fstabFile = (g.root / "fstab").string();
    const fs::path present = g.root / "present";
    const fs::path share = g.root / "share";
    WriteFile(present / "here.jpg");
    fs::create_directories(share / "photos");
    std::ofstream(env.fstabFile) << "# the system's table\n/dev/sda1 / ext4 defaults 0 1\n"
                                 << "server:/photos " << share.string() << " nfs defaults 0 0\n";
    g.library.Hold((present / "here.jpg").string());            // 0
    g.library.Hold((present / "gone.jpg").string());            // 1
    g.library.Hold((share / "photos" / "a.jpg").string());      // 2
    g.library.Hold((share / "photos" / "sub" / "b.jpg").string());  // 3
    g.Make(env);
    g.manager->SetFolderEntry(kScanWatch, present.string());
    g.manager->SetFolderEntry(kScanWatch, (share / "photos").string());
    g.manager->SaveConfig();
    if (test.removeFolder) fs::remove_all(share);
    g.Make(env);
    g.manager->LoadConfig(true, true);
    ASSERT_TRUE(g.WaitScans());
    // Only the file gone from a folder that is there is missing.
    EXPECT_EQ(g.window.messages, (Strings{"started", "missing 1", "finished 0 0"}));
  }
}

TEST_F(ScanWorkerTest, ChangesLostDuringAScanStartASyncAfterIt) {
  const fs::path folder = Folder(Pictures(3), kScanWatch);
  std::atomic<int> adds{0};
  f.library.onAdd = [&](const std::string&) {
    if (adds.load() == 0) f.manager->PauseScan(true);
    ++adds;
  };
  f.manager->StartImportScan(3);
  ASSERT_TRUE(PumpUntil([&] { return adds.load() == 1; }));
  f.manager->OnChangesLost();  // the import runs: the sync waits for it
  WriteFile(folder / "late.jpg");
  f.manager->PauseScan(false);
  ASSERT_TRUE(f.WaitScans());
  // The import added the three pictures; the sync that followed found the
  // new one (the fake library has no watched folder list of its own).
  EXPECT_EQ(f.library.Added(), (Strings{"p00.jpg", "p01.jpg", "p02.jpg", "late.jpg"}));
}

}  // namespace
