// The import of chosen and dropped files into the real library: what a
// dropped list keeps, the failure box, one batch with the scan messages
// around it, a cancel midway, and the scan worker and folder watching
// before and after an import.

#include <gtest/gtest.h>

#include "import/files/tests/import_test_support.h"
#include "library/helpers/library_import.h"
#include "library/storage/media_record.h"
#include "library/storage/media_table.h"
#include "library/storage/tag_table.h"
#include "library/tree/media_tree.h"
#include "resources/strings/app_title.h"
#include "components/media/tests/media_test_files.h"
#include "skin/pages/progress_window.h"

namespace {

using namespace import_test;

std::string FailedList(const std::vector<std::string>& paths) {
  std::string text = "The following files cannot be opened:\n\n";
  for (const std::string& path : paths) text += path + "\n";
  return text;
}

TEST(DroppedFiles, OnlyExistingFilesAreKept) {
  const fs::path root = corvala::testing::MakeTempDir("drop");
  const std::string file = WriteJunk(root / "a.jpg");
  const std::string other = WriteJunk(root / "notes.txt");
  fs::create_directories(root / "folder.jpg");
  EXPECT_EQ(CollectDroppedFiles({(root / "missing.jpg").string(), file, (root / "folder.jpg").string(), "", other}),
            (std::vector<std::string>{file, other}));
  EXPECT_TRUE(CollectDroppedFiles({}).empty());
}

TEST(ImportFailureText, NoticesAndTheFirstTwentyPaths) {
  const std::string movie = LoadResString(IDS_IMPORT_MOVIE_NOT_READ);
  const std::string directX = LoadResString(IDS_IMPORT_NEEDS_DIRECTX) + "\n";
  ASSERT_FALSE(movie.empty());
  ASSERT_EQ(movie.back(), '\n');
  EXPECT_EQ(LoadResString(IDS_IMPORT_NEEDS_DIRECTX), "Please install DirectX 9.0 or higher.");
  EXPECT_EQ(LoadResString(IDS_IMPORT_FAILED_FILES), "The following files cannot be opened:");

  struct Case {
    std::vector<std::string> failed;
    bool directX9;
    std::string text;
  };
  std::vector<std::string> many;
  for (int i = 0; i < 25; ++i) many.push_back("/m/bad" + std::to_string(i) + ".jpg");
  const std::vector<std::string> first20(many.begin(), many.begin() + 20);
  std::vector<std::string> lateMovie = many;
  lateMovie[22] = "/m/late.MOV";
  const Case cases[] = {
      {{}, true, ""},
      {{"/a/b.jpg"}, true, FailedList({"/a/b.jpg"})},
      {{"/a/b.jpg", "/a/c.MOV"}, true, movie + FailedList({"/a/b.jpg", "/a/c.MOV"})},
      {{"/a/c.qt"}, false, movie + FailedList({"/a/c.qt"})},
      {{"/a/c.wmv"}, true, FailedList({"/a/c.wmv"})},
      {{"/a/c.ASF", "/a/d.mov"}, false, movie + directX + FailedList({"/a/c.ASF", "/a/d.mov"})},
      {many, true, FailedList(first20)},
      // Only the listed paths ask for a notice.
      {lateMovie, true, FailedList(first20)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failed.empty() ? std::string("none") : c.failed.front());
    EXPECT_EQ(BuildImportFailureText(c.failed, c.directX9), c.text);
  }
}

class FileImportTest : public ImportFrameTest {
 protected:
  std::int32_t Find(const std::string& path) const { return library->FindMedia(path); }
  int NodeOf(const std::string& path) const { return library->GetMediaTree()->FindMediaNode(Find(path)); }

  RecordedMessageBoxes boxes;
};

TEST_F(FileImportTest, AMixedDropAddsItsMediaInOneBatchAndListsWhatFailed) {
  // The scan minimums are in force; an import does not apply them.
  SetThumbnailGeometry(*library, 320, 240, 160, 120, 10);
  const std::string a = folder.Jpeg("drop/a.jpg", Picture(1));
  const std::string small = folder.Jpeg("drop/small.jpg", Picture(2, 200, 150));
  const std::string video = corvala::testing::MakeTestMedia(
      "drop_clip.avi", "-f lavfi -i testsrc2=size=96x64:rate=25 -t 1 -c:v mpeg4");
  ASSERT_FALSE(video.empty());
  const std::string bad = WriteJunk(folder.Folder() / "media" / "drop" / "bad.mov");
  const std::string missing = folder.Media("drop/missing.jpg");
  const std::string sub = folder.Media("drop/sub");
  fs::create_directories(sub);

  frame->Drop({a, missing, video, sub, bad, small});

  EXPECT_EQ(frame->messages, (std::vector<std::string>{"started 0", "finished -1 0"}));
  EXPECT_EQ(scan.calls, (std::vector<std::string>{"show 0", "end"}));
  EXPECT_EQ(scan.Counts(), 3);
  EXPECT_EQ(frame->selectionClears, 1);
  for (const std::string& path : {a, small, video}) {
    SCOPED_TRACE(path);
    ASSERT_GE(Find(path), 0);
    // The batch reached the tree at its end, every media with the batch's
    // mark and one import time.
    EXPECT_GE(NodeOf(path), 0);
    EXPECT_EQ(library->GetMediaTable()->GetMark(Find(path)), 1);
    EXPECT_EQ(corvala::testing::ValueName(*library, Find(path), kSlotImportHistory),
              corvala::testing::ValueName(*library, Find(a), kSlotImportHistory));
  }
  EXPECT_FALSE(corvala::testing::ValueName(*library, Find(a), kSlotImportHistory).empty());
  // The pictures' large thumbnails were stored with their small ones, from
  // one decoding; the video's is made when a view asks for it.
  for (const std::string& path : {a, small}) {
    EXPECT_GE(library->GetMediaTable()->GetRecord(Find(path))->m_largeThumbId, 0) << path;
  }
  EXPECT_LT(library->GetMediaTable()->GetRecord(Find(video))->m_largeThumbId, 0);
  EXPECT_LT(Find(bad), 0);
  EXPECT_LT(Find(missing), 0);

  // One box: the movie notice, then the one failed path.
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0], LoadResString(IDS_IMPORT_MOVIE_NOT_READ) + FailedList({bad}));
  // Titled with the program's one title, as every box of the program.
  EXPECT_EQ(boxes.titles, std::vector<std::string>{kAppTitle});
  // The first media's node is selected; the library was written and the
  // next batch gets a new import time.
  EXPECT_EQ(frame->selectedNodes, (std::vector<int>{NodeOf(a)}));
  EXPECT_FALSE(library->IsModified());
  EXPECT_EQ(library->GetImportHistoryValue(), -1);
  // The refused file is not excluded for later scans by an import.
  EXPECT_FALSE(frame->Excluded().Contains(bad));
}

TEST_F(FileImportTest, TwentyFiveFailuresListExactlyTheFirstTwenty) {
  std::vector<std::string> paths;
  for (int i = 0; i < 25; ++i) {
    paths.push_back(WriteJunk(folder.Folder() / "media" / "junk" / ("bad" + std::to_string(100 + i) + ".jpg")));
  }
  frame->Drop(paths);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0], FailedList(std::vector<std::string>(paths.begin(), paths.begin() + 20)));
  EXPECT_EQ(frame->selectedNodes, (std::vector<int>{-1}));
  EXPECT_EQ(frame->messages, (std::vector<std::string>{"started 0", "finished -1 0"}));
}

// Presses Esc in the import's progress window once the second media is in.
class CancellingScanHost : public RecordingScanHost {
 public:
  void UpdateScanCounts(int index, int count, int reserved, CBaseImage* thumbnail, const std::string& path,
                        int faces) override {
    RecordingScanHost::UpdateScanCounts(index, count, reserved, thumbnail, path, faces);
    if (Counts() == 2 && progress != nullptr) ::PostMessage(progress->GetHwnd(), WM_KEYDOWN, VK_ESCAPE, 0);
  }
  CProgressWindow* progress = nullptr;
};

TEST_F(FileImportTest, ACancelMidwayKeepsWhatWasAddedAndStillFinishes) {
  CancellingScanHost cancelling;
  frame->scanHost.store(&cancelling);
  frame->importer.SetProgressFactory([&](HWND owner) {
    auto window = std::make_unique<CProgressWindow>(owner);
    EXPECT_TRUE(window->IsActive());
    cancelling.progress = window.get();
    return window;
  });
  std::vector<std::string> paths;
  for (int i = 0; i < 6; ++i) paths.push_back(folder.Jpeg("cancel/p" + std::to_string(i) + ".jpg", Picture(10 + i)));

  frame->Drop(paths);

  EXPECT_GE(Find(paths[0]), 0);
  EXPECT_GE(Find(paths[1]), 0);
  for (int i = 2; i < 6; ++i) EXPECT_LT(Find(paths[i]), 0) << paths[i];
  EXPECT_GE(NodeOf(paths[1]), 0);
  EXPECT_EQ(frame->messages, (std::vector<std::string>{"started 0", "finished -1 0"}));
  EXPECT_EQ(cancelling.calls, (std::vector<std::string>{"show 0", "end"}));
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_FALSE(CProgressWindow::Exists());
  EXPECT_EQ(frame->selectedNodes, (std::vector<int>{NodeOf(paths[0])}));
  frame->scanHost.store(nullptr);
}

TEST_F(FileImportTest, AnImportStopsARunningScanKeepsAPausedOneAndLeavesWatchingOn) {
  CMediaDetectManager& manager = frame->MakeManager();
  const fs::path watched = folder.Folder() / "media" / "watched";
  for (int i = 0; i < 60; ++i) folder.Jpeg("watched/w" + std::to_string(i) + ".jpg", Picture(100 + i));
  manager.SetFolderEntry(kScanWatch, watched.string());

  // Watching was off: it is on after the import.
  ASSERT_FALSE(manager.IsWatching());
  frame->Drop({folder.Jpeg("in/one.jpg", Picture(1))});
  EXPECT_TRUE(manager.IsWatching());

  // A running scan is stopped before the import and not started again.
  frame->messages.clear();
  manager.StartImportScan(3);
  ASSERT_TRUE(manager.IsScanRunning());
  const std::string two = folder.Jpeg("in/two.jpg", Picture(2));
  frame->Drop({two});
  EXPECT_FALSE(manager.HasWorkers());
  EXPECT_GE(Find(two), 0);
  int held = 0;
  for (int i = 0; i < 60; ++i) held += Find((watched / ("w" + std::to_string(i) + ".jpg")).string()) >= 0 ? 1 : 0;
  EXPECT_LT(held, 60);
  ASSERT_GE(frame->messages.size(), 2u);
  EXPECT_EQ(frame->messages[frame->messages.size() - 2], "started 0");
  EXPECT_EQ(frame->messages.back(), "finished -1 0");
  EXPECT_TRUE(manager.IsWatching());
  PumpPending();
  EXPECT_FALSE(manager.HasWorkers());

  // A paused scan stays paused through the import.
  manager.StartImportScan(3);
  manager.PauseScan(true);
  const std::string three = folder.Jpeg("in/three.jpg", Picture(3));
  frame->Drop({three});
  EXPECT_GE(Find(three), 0);
  EXPECT_TRUE(manager.HasWorkers());
  EXPECT_FALSE(manager.IsScanRunning());
  manager.StopScan();
  EXPECT_TRUE(frame->WaitScans());
}

}  // namespace
