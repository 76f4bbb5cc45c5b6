// A watched folder under churn: whatever happens on disk, and however the
// notices queue up, the library ends equal to the supported files on disk
// (none lost, none stale, none doubled). The whole chain runs: the start-up
// sync (watching from before its walk), the directory watcher, the main
// window's handling of WM_MEDIA_FOLDER_CHANGE and the batches of additions,
// over the real library.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "import/detect/directory_watcher.h"
#include "import/detect/media_scan_settings.h"
#include "import/files/tests/import_test_support.h"
#include "library/helpers/supported_extensions.h"
#include "library/storage/media_record.h"

namespace {

using namespace import_test;

// One picture of the case, made before the start.
struct Seed {
  const char* relative;
  int width;  // 320 or 400 (x 240 or 300): tells which content a record read
  bool held;  // in the library before the start, else the start-up sync adds it
};

// A change on disk made on the UI thread without handling a message, so that
// its notices queue up; then the library settles.
struct Step {
  std::function<void()> change;
  // Widths the records of these paths must read when settled.
  std::map<std::string, int> widths;
};

struct ChurnCase {
  const char* what;
  std::vector<Seed> seeds;
  // Run on the scan worker's thread when the start-up sync's walk is about
  // to read the folder "m" (the folders before it read, those after not).
  std::function<void()> duringSync;
  std::vector<Step> steps;
  // When set, the watcher's walk holds before it lists the folder of that
  // name (and so before it watches the folders in it) until duringSync has
  // run: changes in those folders come before their watch.
  const char* holdWatchAt = nullptr;
};

class WatchChurnTest : public ImportFrameTest {
 protected:
  WatchChurnTest() { attachScanHost = false; }

  std::string W(const std::string& relative) const { return (watched / relative).string(); }

  // A picture of the given width made outside the watched folder.
  std::string Staged(int width) {
    const std::string path = (folder.Folder() / "media" / "staging" / ("s" + std::to_string(++m_made) + ".jpg")).string();
    corvala::testing::CExifJpegSpec spec = Picture(static_cast<std::uint32_t>(m_made), width, width * 3 / 4);
    return folder.Jpeg("staging/s" + std::to_string(m_made) + ".jpg", spec) == path ? path : std::string();
  }
  // A new picture moved into the watched folder.
  void Put(const std::string& relative, int width) {
    fs::create_directories(fs::path(W(relative)).parent_path());
    fs::rename(Staged(width), W(relative));
  }

  // The supported files on disk and the library's records below the
  // case's folder, by path.
  struct Drift {
    std::vector<std::string> lost, stale, doubled;
    bool None() const { return lost.empty() && stale.empty() && doubled.empty(); }
  };
  Drift Compare() const {
    const std::map<std::string, int> records = RecordsBelow(*library, watched);
    std::vector<std::string> disk;
    const MediaTypeMasks masks = GetMediaScanSettings().GetTypeMasks();
    for (const auto& entry : fs::recursive_directory_iterator(watched)) {
      if (entry.is_regular_file() && IsSupportedMediaFile(entry.path().string(), 1, masks) != 0) {
        disk.push_back(entry.path().string());
      }
    }
    Drift drift;
    for (const std::string& path : disk) {
      if (records.count(path) == 0) drift.lost.push_back(path);
    }
    for (const auto& [path, count] : records) {
      if (std::find(disk.begin(), disk.end(), path) == disk.end()) drift.stale.push_back(path);
      if (count > 1) drift.doubled.push_back(path);
    }
    return drift;
  }
  int WidthOf(const std::string& path) const {
    int width = -1;
    library->RunLocked([&] {
      const std::int32_t index = library->FindMedia(path);
      if (const CMediaRecord* record = index >= 0 ? library->GetMediaTable()->GetRecord(index) : nullptr) {
        width = record->m_info.m_width;
      }
    });
    return width;
  }
  bool Idle() const {
    return frame->manager && !frame->manager->HasWorkers() && frame->folderChanges.GetPending().empty() &&
           frame->folderChanges.GetKeptBackCount() == 0 && !frame->folderChanges.IsImporting() &&
           !frame->importer.IsScanActive();
  }
  // Until nothing runs or waits, the library equals the disk and the
  // records read the widths given.
  bool Settle(const std::map<std::string, int>& widths) {
    return PumpUntil([&] {
      if (!Idle() || !Compare().None()) return false;
      for (const auto& [relative, width] : widths) {
        if (WidthOf(W(relative)) != width) return false;
      }
      return true;
    }, 30000);
  }

  void Run(const ChurnCase& test) {
    SCOPED_TRACE(test.what);
    watched = folder.Folder() / "media" / ("watched" + std::to_string(++m_cases));
    fs::create_directories(watched);
    for (const Seed& seed : test.seeds) {
      Put(seed.relative, seed.width);
      if (seed.held) {
        ASSERT_GE(library->AddMedia(corvala::testing::AddArgs(W(seed.relative))), 0);
      }
    }
    // Started as the program starts: the folder list read from
    // MediaDetect.cfg and the start-up sync.
    frame->MakeManager().SetFolderEntry(kScanWatch, watched.string());
    ASSERT_TRUE(frame->manager->SaveConfig());
    CMediaDetectManager& manager = frame->MakeManager();
    std::atomic<bool> changed{false};
    if (test.holdWatchAt != nullptr) {
      manager.GetWatcher().SetWalkHook([&](const std::string& folder) {
        if (fs::path(folder).filename() != test.holdWatchAt) return;
        // On the monitor thread: no messages to pump, the wait is bounded.
        const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!changed.load() && std::chrono::steady_clock::now() < bound) {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
      });
    }
    if (test.duringSync) {
      manager.SetScanWalkHook([&](const std::string& folder) {
        if (fs::path(folder).filename() == "m" && !changed.exchange(true)) test.duringSync();
      });
    }
    manager.LoadConfig(true, true);
    EXPECT_TRUE(Settle({}));
    EXPECT_EQ(changed.load(), static_cast<bool>(test.duringSync));
    for (std::size_t i = 0; i < test.steps.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "step " << i);
      test.steps[i].change();
      EXPECT_TRUE(Settle(test.steps[i].widths));
      for (const auto& [relative, width] : test.steps[i].widths) {
        EXPECT_EQ(WidthOf(W(relative)), width) << relative;
      }
    }
    const Drift drift = Compare();
    EXPECT_EQ(drift.lost, std::vector<std::string>{});
    EXPECT_EQ(drift.stale, std::vector<std::string>{});
    EXPECT_EQ(drift.doubled, std::vector<std::string>{});
    frame->manager.reset();
  }

  fs::path watched;
  int m_made = 0;
  int m_cases = 0;
};

TEST_F(WatchChurnTest, TheLibraryEndsEqualToTheDisk) {
  auto rename = [this](const std::string& from, const std::string& to) { fs::rename(W(from), W(to)); };
  const ChurnCase cases[] = {
      {"overwrite by rename (mv -f): the target's record reads the new content",
       {{"a.jpg", 320, false}, {"b.jpg", 400, false}},
       {},
       {{[&] { rename("a.jpg", "b.jpg"); }, {{"b.jpg", 320}}}}},
      {"a copy over a picture: its record reads the new content",
       {{"b.jpg", 400, false}},
       {},
       {{[&] { fs::copy_file(Staged(320), W("b.jpg"), fs::copy_options::overwrite_existing); }, {{"b.jpg", 320}}}}},
      {"moved in from outside over a picture",
       {{"b.jpg", 400, false}},
       {},
       {{[&] { fs::rename(Staged(320), W("b.jpg")); }, {{"b.jpg", 320}}}}},
      {"renamed to a name the library does not take, and back",
       {{"x.jpg", 320, false}, {"y.jpg", 320, false}},
       {},
       {{[&] { rename("x.jpg", "x.jpg.txt"); }, {}}, {[&] { rename("x.jpg.txt", "x.jpg"); }, {{"x.jpg", 320}}}}},
      {"a folder renamed twice before a notice is handled",
       {{"d/p.jpg", 320, false}, {"d/q.jpg", 400, false}, {"d/sub/r.jpg", 320, false}},
       {},
       {{[&] {
           rename("d", "d1");
           rename("d1", "d2");
         },
         {{"d2/p.jpg", 320}, {"d2/q.jpg", 400}, {"d2/sub/r.jpg", 320}}}}},
      {"files renamed twice and renamed over one another before a notice is handled",
       {{"e.jpg", 320, false}, {"f.jpg", 400, false}, {"g.jpg", 320, false}},
       {},
       {{[&] {
           rename("e.jpg", "e1.jpg");
           rename("e1.jpg", "e2.jpg");
           rename("f.jpg", "g.jpg");
           rename("e2.jpg", "f.jpg");
         },
         {{"f.jpg", 320}, {"g.jpg", 400}}}}},
      {"changes while the start-up sync walks",
       {{"a/a0.jpg", 320, true},
        {"a/a1.jpg", 320, true},
        {"a/a2.jpg", 320, true},
        {"a/a3.jpg", 320, false},
        {"a/a4.jpg", 400, true},
        {"m/m0.jpg", 320, false},
        {"m/mh.jpg", 320, true},
        {"z/z0.jpg", 320, true},
        {"z/z1.jpg", 320, true},
        {"z/z2.jpg", 320, false},
        {"z/z3.jpg", 320, false},
        {"z/z4.jpg", 400, true}},
       [&] {
         // In the folder walked already and in the one still to come.
         fs::remove(W("a/a0.jpg"));
         rename("a/a1.jpg", "a/a1b.jpg");
         rename("a/a2.jpg", "z/a2.jpg");
         rename("a/a3.jpg", "a/a3.jpg.txt");
         fs::copy_file(Staged(320), W("a/a4.jpg"), fs::copy_options::overwrite_existing);
         Put("a/new.jpg", 320);
         fs::remove(W("z/z0.jpg"));
         rename("z/z1.jpg", "z/z1b.jpg");
         rename("z/z2.jpg", "a/z2.jpg");
         rename("z/z3.jpg", "z/z3.jpg.txt");
         fs::copy_file(Staged(320), W("z/z4.jpg"), fs::copy_options::overwrite_existing);
         Put("z/new.jpg", 320);
         rename("m", "m2");
         rename("m2/mh.jpg", "m2/mh2.jpg");
       },
       {{[] {}, {{"a/a4.jpg", 320}, {"z/z4.jpg", 320}}}}},
      {"a held picture written over before its folder is watched",
       {{"m/m0.jpg", 320, true}, {"n/z/z4.jpg", 400, true}, {"n/z/z5.jpg", 320, true}},
       [&] { fs::copy_file(Staged(320), W("n/z/z4.jpg"), fs::copy_options::overwrite_existing); },
       {{[] {}, {{"n/z/z4.jpg", 320}, {"n/z/z5.jpg", 320}}}},
       "n"},
  };
  for (const ChurnCase& test : cases) Run(test);
}

}  // namespace
