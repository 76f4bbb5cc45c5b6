// The watched folders' changes end to end: the real directory watcher posts
// to a main window that hands WM_MEDIA_FOLDER_CHANGE to the importer, over
// the real library. New pictures (one, a burst of 200, files the library
// refuses), renames (a file, a temporary name, a folder), removals (a file,
// a folder deleted, a folder moved away), an overflow, additions waiting
// for a scan, the payloads freed, and changes that find the library busy.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "import/detect/folder_change_poster.h"
#include "import/files/tests/import_test_support.h"
#include "library/storage/media_record.h"

namespace {

using namespace import_test;

class FolderChangeTest : public ImportFrameTest {
 protected:
  FolderChangeTest() { attachScanHost = false; }
  void SetUp() override {
    ImportFrameTest::SetUp();
    if (HasFatalFailure()) return;
    watched = folder.Folder() / "media" / "watched";
    staging = folder.Folder() / "media" / "staging";
    fs::create_directories(watched);
    fs::create_directories(staging);
    CMediaDetectManager& manager = frame->MakeManager();
    manager.SetFolderEntry(kScanWatch, watched.string());
    manager.StartWatching();
    ASSERT_TRUE(manager.IsWatching());
  }
  std::string W(const std::string& relative) const { return (watched / relative).string(); }
  // A picture made outside the watched folder (so that nothing reports it
  // half written).
  std::string Staged(const std::string& name, std::uint32_t seed) {
    return folder.Jpeg("staging/" + name, Picture(seed));
  }
  bool Held(const std::string& path) const { return library->FindMedia(path) >= 0; }
  // Until the library holds every path and the batch that brought them in
  // has ended (the worker adds them before its end reaches the window).
  // Bounds for a slow machine: a sanitized import of a 200-picture burst
  // beside other work took over 30 s.
  bool WaitHeld(const std::vector<std::string>& paths) {
    return PumpUntil([&] {
      for (const std::string& path : paths) {
        if (!Held(path)) return false;
      }
      return !frame->folderChanges.IsImporting();
    }, 120000);
  }
  bool WaitGone(const std::vector<std::string>& paths) {
    return PumpUntil([&] {
      for (const std::string& path : paths) {
        if (Held(path)) return false;
      }
      return true;
    }, 120000);
  }
  // Pictures put into the watched folder and taken into the library.
  void Seed(const std::vector<std::string>& relatives) {
    std::vector<std::string> paths;
    std::uint32_t seed = 500;
    for (const std::string& relative : relatives) {
      const std::string staged = Staged("seed" + std::to_string(seed) + ".jpg", seed);
      ++seed;
      fs::create_directories(fs::path(W(relative)).parent_path());
      fs::rename(staged, W(relative));
      paths.push_back(W(relative));
    }
    ASSERT_TRUE(WaitHeld(paths));
    ASSERT_TRUE(PumpUntil([&] { return frame->folderChanges.GetPending().empty(); }));
  }

  fs::path watched;
  fs::path staging;
};

TEST_F(FolderChangeTest, NewPicturesGoInOneBatchOnceTheChangesAreQuiet) {
  // One picture written in place.
  const std::string a = folder.Jpeg("watched/a.jpg", Picture(1));
  ASSERT_TRUE(WaitHeld({a}));
  EXPECT_EQ(frame->folderChanges.GetBatchCount(), 1);
  EXPECT_FALSE(library->IsModified());
  EXPECT_EQ(frame->treeRefreshes, (std::vector<int>{0}));
  EXPECT_EQ(library->GetImportHistoryValue(), -1);

  // A burst of 200 moved in: one batch, one write, one rebuild.
  std::vector<std::string> staged;
  for (int i = 0; i < 200; ++i) staged.push_back(Staged("b" + std::to_string(i) + ".jpg", 10 + i));
  std::vector<std::string> burst;
  for (int i = 0; i < 200; ++i) {
    burst.push_back(W("b" + std::to_string(i) + ".jpg"));
    fs::rename(staged[i], burst.back());
  }
  ASSERT_TRUE(WaitHeld(burst));
  EXPECT_EQ(frame->folderChanges.GetBatchCount(), 2);
  EXPECT_EQ(frame->treeRefreshes, (std::vector<int>{0, 0}));
  EXPECT_FALSE(library->IsModified());
  EXPECT_TRUE(frame->folderChanges.GetPending().empty());

  // A picture on the excluded media list is left alone; a file the
  // library refuses is passed over.
  const std::string listed = Staged("listed.jpg", 300);
  frame->Excluded().Add(W("listed.jpg"), false);
  const std::string junk = WriteJunk(staging / "junk.jpg");
  fs::rename(listed, W("listed.jpg"));
  fs::rename(junk, W("junk.jpg"));
  const std::string c = Staged("c.jpg", 301);
  fs::rename(c, W("c.jpg"));
  ASSERT_TRUE(WaitHeld({W("c.jpg")}));
  ASSERT_TRUE(PumpUntil([&] { return frame->folderChanges.GetPending().empty(); }));
  EXPECT_FALSE(Held(W("listed.jpg")));
  EXPECT_FALSE(Held(W("junk.jpg")));
  EXPECT_EQ(frame->folderChanges.GetBatchCount(), 3);
}

TEST_F(FolderChangeTest, RenamesFollowTheLibraryAndATemporaryNameBecomesAnAddition) {
  Seed({"a.jpg", "sub/x.jpg", "sub/y.jpg"});
  const std::int32_t media = library->FindMedia(W("a.jpg"));

  // A file renamed: the same media under its new name.
  fs::rename(W("a.jpg"), W("renamed.jpg"));
  ASSERT_TRUE(WaitHeld({W("renamed.jpg")}));
  EXPECT_EQ(library->FindMedia(W("renamed.jpg")), media);
  EXPECT_FALSE(Held(W("a.jpg")));

  // Written under a name that is no media file, then renamed.
  const std::string part = Staged("c.jpg", 30);
  fs::rename(part, W("c.jpg.part"));
  fs::rename(W("c.jpg.part"), W("c.jpg"));
  ASSERT_TRUE(WaitHeld({W("c.jpg")}));
  EXPECT_FALSE(Held(W("c.jpg.part")));

  // Written under a temporary picture name, renamed before it went in.
  fs::rename(Staged("tmp.jpg", 31), W("~tmp1.jpg"));
  fs::rename(W("~tmp1.jpg"), W("d.jpg"));
  ASSERT_TRUE(WaitHeld({W("d.jpg")}));
  ASSERT_TRUE(PumpUntil([&] { return frame->folderChanges.GetPending().empty(); }));
  EXPECT_FALSE(Held(W("~tmp1.jpg")));

  // A folder renamed: its media follow.
  const std::int32_t x = library->FindMedia(W("sub/x.jpg"));
  fs::rename(W("sub"), W("sub2"));
  ASSERT_TRUE(WaitHeld({W("sub2/x.jpg"), W("sub2/y.jpg")}));
  EXPECT_EQ(library->FindMedia(W("sub2/x.jpg")), x);
  EXPECT_FALSE(Held(W("sub/x.jpg")));
  EXPECT_FALSE(Held(W("sub/y.jpg")));
}

TEST_F(FolderChangeTest, RemovalsTakeTheirMediaAlongAndNoFileIsDeleted) {
  Seed({"a.jpg", "gone/p.jpg", "gone/q.jpg", "away/r.jpg", "away/deep/s.jpg"});
  const std::string outside = (staging / "away").string();

  fs::remove(W("a.jpg"));
  ASSERT_TRUE(WaitGone({W("a.jpg")}));

  fs::remove_all(W("gone"));
  ASSERT_TRUE(WaitGone({W("gone/p.jpg"), W("gone/q.jpg")}));

  // Moved out of the watched folders: only the folder is reported.
  fs::rename(W("away"), outside);
  ASSERT_TRUE(WaitGone({W("away/r.jpg"), W("away/deep/s.jpg")}));
  EXPECT_TRUE(fs::exists(fs::path(outside) / "r.jpg"));
  EXPECT_TRUE(fs::exists(fs::path(outside) / "deep" / "s.jpg"));
}

TEST_F(FolderChangeTest, AnOverflowComparesTheWatchedFoldersWithTheLibraryAgain) {
  CMediaDetectManager& manager = *frame->manager;
  manager.StopWatching();
  // Unreported: watching is off.
  const std::string late = folder.Jpeg("watched/late.jpg", Picture(40));
  frame->messages.clear();
  CFolderChangePoster poster([this] { return frame->GetSafeHwnd(); });
  poster.NotifyChangesLost();
  ASSERT_TRUE(WaitHeld({late}));
  ASSERT_TRUE(frame->WaitScans());
  EXPECT_EQ(frame->messages, (std::vector<std::string>{"started 0", "finished 0 0"}));
  // The sync started watching again at its end.
  EXPECT_TRUE(manager.IsWatching());
}

TEST_F(FolderChangeTest, AdditionsWaitForARunningScan) {
  // A scan of another folder, held paused.
  CMediaDetectManager& manager = *frame->manager;
  const std::string first = folder.Jpeg("once/o0.jpg", Picture(50, 48, 32));
  for (int i = 1; i < 50; ++i) fs::copy_file(first, folder.Media("once/o" + std::to_string(i) + ".jpg"));
  manager.SetFolderEntry(kScanOnce, (folder.Folder() / "media" / "once").string());
  manager.StartImportScan(1);
  manager.PauseScan(true);

  const std::string path = Staged("wait.jpg", 51);
  auto change = std::make_unique<MediaFolderChange>();
  change->path = W("wait.jpg");
  fs::rename(path, change->path);
  ASSERT_TRUE(PostPayloadMessage(frame->GetSafeHwnd(), WM_MEDIA_FOLDER_CHANGE, MEDIA_FOLDER_ADDED, std::move(change)));
  // The timer comes and goes while the scan waits.
  PumpUntil([] { return false; }, 1000);
  EXPECT_FALSE(Held(W("wait.jpg")));
  EXPECT_EQ(frame->folderChanges.GetPending(), (std::vector<std::string>{W("wait.jpg")}));

  // Once the scan has ended the list goes in.
  manager.StopScan();
  ASSERT_TRUE(WaitHeld({W("wait.jpg")}));
  EXPECT_TRUE(frame->folderChanges.GetPending().empty());
}

// Notices handled while another thread holds the library's table lock: each
// change is kept back, in the order it came, and applied once the lock is
// free; the library ends equal to the disk.
class FolderChangeBusyTest : public ImportFrameTest {
 protected:
  FolderChangeBusyTest() { attachScanHost = false; }
  void SetUp() override {
    ImportFrameTest::SetUp();
    if (HasFatalFailure()) return;
    frame->MakeManager();
  }

  // A notice as the watcher or the sync posts it.
  struct Notice {
    WPARAM kind;
    std::string path;     // relative; the old path of a rename
    std::string newPath;  // relative
    std::vector<std::string> missing;  // relative paths whose media are reported missing
  };
  // A record expected at the end: the relative path it has and the one
  // whose media (same id) it was at the start.
  struct Kept {
    std::string path;
    std::string was;
  };
  struct BusyCase {
    const char* what;
    std::vector<std::string> seeds;
    std::function<void()> change;  // on disk, before the notices
    std::vector<Notice> notices;
    std::vector<Kept> records;
  };

  std::string W(const std::string& relative) const { return (watched / relative).string(); }

  // The library's records below the case's folder, by path with their count.
  std::map<std::string, int> Records() const { return RecordsBelow(*library, watched); }

  void Run(const BusyCase& test) {
    SCOPED_TRACE(test.what);
    watched = folder.Folder() / "media" / ("busy" + std::to_string(++m_cases));
    std::map<std::string, std::int32_t> ids;
    std::uint32_t seed = 700 + 10 * static_cast<std::uint32_t>(m_cases);
    for (const std::string& relative : test.seeds) {
      const std::string staged = folder.Jpeg("staging/busy" + std::to_string(seed) + ".jpg", Picture(seed));
      ++seed;
      fs::create_directories(fs::path(W(relative)).parent_path());
      fs::rename(staged, W(relative));
      ids[relative] = library->AddMedia(corvala::testing::AddArgs(W(relative)));
      ASSERT_GE(ids[relative], 0) << relative;
    }
    test.change();
    {
      corvala::testing::CTableLockHolder holder;
      ASSERT_TRUE(holder.Holds());
      for (const Notice& notice : test.notices) {
        if (notice.kind == MEDIA_FOLDER_MISSING) {
          auto list = std::make_unique<MediaIdList>();
          for (const std::string& relative : notice.missing) list->ids.push_back(ids.at(relative));
          ASSERT_TRUE(PostPayloadMessage(frame->GetSafeHwnd(), WM_MEDIA_FOLDER_CHANGE, notice.kind, std::move(list)));
        } else {
          auto change = std::make_unique<MediaFolderChange>();
          change->path = W(notice.path);
          if (!notice.newPath.empty()) change->newPath = W(notice.newPath);
          ASSERT_TRUE(
              PostPayloadMessage(frame->GetSafeHwnd(), WM_MEDIA_FOLDER_CHANGE, notice.kind, std::move(change)));
        }
      }
      // Every notice found the library busy, or waits behind one that did.
      EXPECT_TRUE(PumpUntil([&] { return frame->folderChanges.GetKeptBackCount() == test.notices.size(); }, 30000))
          << frame->folderChanges.GetKeptBackCount() << " kept back";
      holder.Release();
    }
    std::map<std::string, int> expected;
    for (const Kept& record : test.records) expected[W(record.path)] = 1;
    EXPECT_TRUE(PumpUntil([&] {
      return frame->folderChanges.GetKeptBackCount() == 0 && frame->folderChanges.GetPending().empty() &&
             !frame->folderChanges.IsImporting() && !frame->manager->HasWorkers() && Records() == expected;
    }, 60000));
    // No stale, lost or doubled record.
    EXPECT_EQ(Records(), expected);
    for (const Kept& record : test.records) {
      EXPECT_EQ(library->FindMedia(W(record.path)), ids.at(record.was)) << record.path;
    }
  }

  fs::path watched;
  int m_cases = 0;
};

TEST_F(FolderChangeBusyTest, ChangesThatFindTheLibraryBusyAreAppliedInOrderOnceItIsFree) {
  auto rename = [this](const std::string& from, const std::string& to) { fs::rename(W(from), W(to)); };
  const BusyCase cases[] = {
      {"a folder renamed, then a file in it",
       {"m/mh.jpg", "m/m0.jpg", "o.jpg"},
       [&] {
         rename("m", "m2");
         rename("m2/mh.jpg", "m2/mh2.jpg");
       },
       {{MEDIA_FOLDER_RENAMED, "m", "m2", {}}, {MEDIA_FOLDER_RENAMED, "m2/mh.jpg", "m2/mh2.jpg", {}}},
       {{"m2/mh2.jpg", "m/mh.jpg"}, {"m2/m0.jpg", "m/m0.jpg"}, {"o.jpg", "o.jpg"}}},
      {"a folder removed",
       {"d/p.jpg", "d/sub/q.jpg", "r.jpg"},
       [&] { fs::remove_all(W("d")); },
       {{MEDIA_FOLDER_REMOVED, "d", "", {}}},
       {{"r.jpg", "r.jpg"}}},
      {"a file renamed",
       {"a.jpg", "b.jpg"},
       [&] { rename("a.jpg", "a2.jpg"); },
       {{MEDIA_FOLDER_RENAMED, "a.jpg", "a2.jpg", {}}},
       {{"a2.jpg", "a.jpg"}, {"b.jpg", "b.jpg"}}},
      {"missing media reported by a sync",
       {"x.jpg", "y.jpg", "s/z.jpg"},
       [&] {
         fs::remove(W("x.jpg"));
         fs::remove(W("s/z.jpg"));
       },
       // y.jpg is still there: reported, it stays.
       {{MEDIA_FOLDER_MISSING, "", "", {"x.jpg", "y.jpg", "s/z.jpg"}}},
       {{"y.jpg", "y.jpg"}}},
  };
  for (const BusyCase& test : cases) Run(test);
}

int g_changeBlocks = 0;
template <class Base>
struct Counted : Base {
  Counted() { ++g_changeBlocks; }
  Counted(const Counted&) = delete;
  Counted& operator=(const Counted&) = delete;
  ~Counted() override { --g_changeBlocks; }
};

TEST_F(FolderChangeTest, EveryPayloadIsFreed) {
  g_changeBlocks = 0;
  const HWND hwnd = frame->GetSafeHwnd();
  auto post = [&](WPARAM kind, std::unique_ptr<CMessagePayload> block) {
    ASSERT_TRUE(PostPayloadMessage(hwnd, WM_MEDIA_FOLDER_CHANGE, kind, std::move(block)));
  };
  for (int round = 0; round < 2; ++round) {
    auto added = std::make_unique<Counted<MediaFolderChange>>();
    added->path = W("nothing.jpg");
    post(MEDIA_FOLDER_ADDED, std::move(added));
    auto removed = std::make_unique<Counted<MediaFolderChange>>();
    removed->path = W("nothing");
    post(MEDIA_FOLDER_REMOVED, std::move(removed));
    auto renamed = std::make_unique<Counted<MediaFolderChange>>();
    renamed->path = W("x");
    renamed->newPath = W("y");
    post(MEDIA_FOLDER_RENAMED, std::move(renamed));
    post(MEDIA_FOLDER_MISSING, std::make_unique<Counted<MediaIdList>>());
    // Blocks of the wrong kind, an empty change and an unknown notice.
    post(MEDIA_FOLDER_ADDED, std::make_unique<Counted<MediaIdList>>());
    post(MEDIA_FOLDER_REMOVED, std::make_unique<Counted<MediaFolderChange>>());
    post(7, std::make_unique<Counted<MediaFolderChange>>());
    PumpPending();
    EXPECT_EQ(g_changeBlocks, 0);
    // Again without a manager.
    frame->manager.reset();
  }
  PumpUntil([&] { return frame->folderChanges.GetPending().empty(); });
  EXPECT_EQ(g_changeBlocks, 0);
}

}  // namespace
