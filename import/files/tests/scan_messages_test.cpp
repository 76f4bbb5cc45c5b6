// The main frame's handlers of the scan messages over the real library:
// the scan worker's whole sequence for one folder, the library written
// after more than 511 new media, the worker's pause state kept across a
// batch, and the progress blocks freed.

#include <gtest/gtest.h>

#include "import/files/tests/import_test_support.h"
#include "library/tree/media_tree.h"

namespace {

using namespace import_test;

class ScanMessagesTest : public ImportFrameTest {
 protected:
  int Count() const { return library->GetMediaTable()->GetRecordCount(); }

};

TEST_F(ScanMessagesTest, TheWorkersSequenceForAFolderOfTwentyFivePictures) {
  for (int i = 0; i < 25; ++i) folder.Jpeg("scan/p" + std::to_string(100 + i) + ".jpg", Picture(i + 1));
  CMediaDetectManager& manager = frame->MakeManager();
  manager.SetFolderEntry(kScanOnce, (folder.Folder() / "media" / "scan").string());
  manager.StartImportScan(3);
  ASSERT_TRUE(frame->WaitScans());

  EXPECT_EQ(frame->messages, (std::vector<std::string>{"started 0", "batch", "finished 25 0"}));
  // The panel: shown, the folder at 0, 10 and 20 examined files, ended;
  // the library's report after each add.
  EXPECT_EQ(scan.calls, (std::vector<std::string>{"show 0", "file scan 0", "file scan 10", "file scan 20", "end"}));
  EXPECT_EQ(scan.Counts(), 25);
  EXPECT_EQ(scan.thumbnails, 25);
  // The batch reached the tree, the library was written, the next batch
  // gets a new import time.
  for (int i = 0; i < 25; ++i) {
    const std::int32_t media = library->FindMedia((folder.Folder() / "media" / "scan" / ("p" + std::to_string(100 + i) + ".jpg")).string());
    ASSERT_GE(media, 0);
    EXPECT_GE(library->GetMediaTree()->FindMediaNode(media), 0);
  }
  EXPECT_FALSE(library->IsModified());
  EXPECT_EQ(library->GetImportHistoryValue(), -1);
  EXPECT_EQ(frame->importer.GetScanStartCount(), -1);
  EXPECT_FALSE(frame->importer.IsScanActive());
  // Tree rebuilt after the batch and at the end; the worker paused around
  // the batch's rebuild (and its state given back).
  EXPECT_EQ(frame->treeRefreshes, (std::vector<int>{0, 0}));
  ASSERT_EQ(frame->pauses.size(), 2u);
  EXPECT_TRUE(frame->pauses[0]);
}

TEST_F(ScanMessagesTest, MoreThan511NewMediaWriteTheLibraryDuringTheScan) {
  // One small picture, copied: the library decodes each copy.
  const std::string first = folder.Jpeg("many/m0.jpg", Picture(7, 48, 32));
  std::vector<std::string> paths{first};
  for (int i = 1; i < 514; ++i) {
    const std::string path = folder.Media("many/m" + std::to_string(i) + ".jpg");
    fs::copy_file(first, path);
    paths.push_back(path);
  }
  auto add = [&](int from, int to) {
    library->BeginAddBatch(nullptr, nullptr, nullptr, 0);
    for (int i = from; i < to; ++i) {
      CMediaLibrary::CAddMediaArgs args;
      args.path = paths[i];
      ASSERT_GE(library->AddMedia(args), 0) << paths[i];
    }
  };
  frame->SendMessage(WM_SCAN_STARTED, 0, 0);
  EXPECT_EQ(frame->importer.GetScanStartCount(), 0);

  // 511 beyond the start: not yet written.
  add(0, 511);
  frame->SendMessage(WM_SCAN_PROGRESS, 0, 0);
  EXPECT_TRUE(library->IsModified());
  EXPECT_EQ(frame->importer.GetScanStartCount(), 0);
  // The 512th: written, and the count starts again from here.
  add(511, 512);
  frame->SendMessage(WM_SCAN_PROGRESS, 0, 0);
  EXPECT_FALSE(library->IsModified());
  EXPECT_EQ(frame->importer.GetScanStartCount(), 512);
  add(512, 514);
  frame->SendMessage(WM_SCAN_PROGRESS, 0, 0);
  EXPECT_TRUE(library->IsModified());
  EXPECT_EQ(frame->importer.GetScanStartCount(), 512);
  EXPECT_EQ(library->GetMediaTree()->FindMediaNode(library->FindMedia(paths[513])) >= 0, true);

  // Without a start count (an import's batch before any scan) nothing is
  // written before the end.
  frame->SendMessage(WM_SCAN_FINISHED, 0, 0);
  EXPECT_FALSE(library->IsModified());
  EXPECT_EQ(frame->importer.GetScanStartCount(), -1);
  frame->SendMessage(WM_SCAN_PROGRESS, 0, 0);
  EXPECT_EQ(frame->importer.GetScanStartCount(), -1);
}

TEST_F(ScanMessagesTest, AWorkerPausedBeforeABatchStaysPausedAndARunningOneRunsOn) {
  // Enough files that the worker is still busy when the batch arrives.
  const std::string first = folder.Jpeg("slow/s0.jpg", Picture(1, 48, 32));
  for (int i = 1; i < 300; ++i) fs::copy_file(first, folder.Media("slow/s" + std::to_string(i) + ".jpg"));
  CMediaDetectManager& manager = frame->MakeManager();
  manager.SetFolderEntry(kScanOnce, (folder.Folder() / "media" / "slow").string());
  manager.StartImportScan(3);
  manager.PauseScan(true);
  ASSERT_TRUE(manager.HasWorkers());

  // Paused by someone else: paused again after the batch's rebuild.
  frame->pauses.clear();
  frame->SendMessage(WM_SCAN_PROGRESS, 0, 0);
  EXPECT_EQ(frame->pauses, (std::vector<bool>{true, true}));
  EXPECT_FALSE(manager.IsScanRunning());

  // Running: paused for the rebuild, then running again.
  manager.PauseScan(false);
  ASSERT_TRUE(manager.IsScanRunning());
  frame->pauses.clear();
  frame->SendMessage(WM_SCAN_PROGRESS, 0, 0);
  EXPECT_EQ(frame->pauses, (std::vector<bool>{true, false}));
  manager.StopScan();
  EXPECT_TRUE(frame->WaitScans());
}

int g_progressBlocks = 0;
struct CountedFolder : ScanFolderRecord {
  CountedFolder() { ++g_progressBlocks; }
  CountedFolder(const CountedFolder&) = delete;
  CountedFolder& operator=(const CountedFolder&) = delete;
  ~CountedFolder() override { --g_progressBlocks; }
};

TEST_F(ScanMessagesTest, ProgressBlocksAreFreedWithAndWithoutAPanel) {
  g_progressBlocks = 0;
  auto block = std::make_unique<CountedFolder>();
  block->path = "/pictures/Holiday";
  block->value = 30;
  ASSERT_TRUE(PostPayloadMessage(frame->GetSafeHwnd(), WM_SCAN_PROGRESS, 1, std::move(block)));
  PumpPending();
  EXPECT_EQ(scan.calls, (std::vector<std::string>{"file Holiday 30"}));
  frame->scanHost.store(nullptr);
  ASSERT_TRUE(PostPayloadMessage(frame->GetSafeHwnd(), WM_SCAN_PROGRESS, 1, std::make_unique<CountedFolder>()));
  PumpPending();
  EXPECT_EQ(g_progressBlocks, 0);
}

}  // namespace
