// An import scan into the real library: pictures added with their hidden
// mark, a picture below the minimums counted as failed (and tried again by
// the sync that follows).

#include <gtest/gtest.h>

#include "import/detect/media_scan_worker.h"
#include "import/detect/tests/detect_test_support.h"
#include "library/storage/media_table.h"
#include "library/tests/add_test_support.h"
#include "testing/ui/gui_test_environment.h"

namespace {

using namespace detect_test;
using corvala::testing::AddArgs;
using corvala::testing::CExifJpegSpec;
using corvala::testing::CLibraryFolder;
using corvala::testing::CTableLockHolder;

CExifJpegSpec Spec(int width, int height, std::uint32_t seed) {
  CExifJpegSpec spec;
  spec.width = width;
  spec.height = height;
  spec.seed = seed;
  return spec;
}

TEST(MediaDetectImport, AFolderReachesTheRealLibrary) {
  CLibraryFolder folder;
  std::unique_ptr<CMediaLibrary> library = folder.Make();
  ASSERT_TRUE(library);
  CMediaLibraryAccess access(*library);
  access.SetThumbnailGeometry(MediaScanLimits{});

  const std::string a = folder.Jpeg("scan/a.jpg", Spec(320, 240, 1));
  const std::string hidden = folder.Jpeg("scan/.h.jpg", Spec(320, 240, 2));
  const std::string sub = folder.Jpeg("scan/sub/c.jpg", Spec(320, 240, 3));
  const std::string small = folder.Jpeg("scan/small.jpg", Spec(100, 80, 4));
  ASSERT_FALSE(a.empty());

  const fs::path root = corvala::testing::MakeTempDir("import");
  fs::create_directories(root / "data");
  TestHost host(root / "data");
  RecordingMainWindow window;
  ASSERT_TRUE(window.Create(nullptr, WS_POPUP, RECT{0, 0, 10, 10}));
  host.hwnd = window.GetSafeHwnd();
  {
    CMediaDetectManager manager(host, access, MakeEnvironment(root));
    manager.SetFolderEntry(kScanWatch, (folder.Folder() / "media" / "scan").string());
    manager.StartImportScan(3);
    ASSERT_TRUE(PumpUntil([&] { return !manager.HasWorkers(); }, 60000));
    PumpPending();
    ASSERT_FALSE(window.messages.empty());
    EXPECT_EQ(window.messages.front(), "started");
    EXPECT_EQ(window.messages.back(), "finished 3 1");
    library->EndAddBatch();

    for (const std::string& path : {a, hidden, sub}) EXPECT_GE(library->FindMedia(path), 0) << path;
    EXPECT_LT(library->FindMedia(small), 0);
    EXPECT_TRUE(library->IsMediaHidden(library->FindMedia(hidden)));
    EXPECT_FALSE(library->IsMediaHidden(library->FindMedia(a)));
    EXPECT_FALSE(host.excluded.Contains(small));
    ASSERT_TRUE(manager.SaveConfig());
  }
  // The start-up sync over the same folder: the small picture is still
  // refused, the rest is known: nothing is reported but the retry.
  window.messages.clear();
  {
    CMediaDetectManager manager(host, access, MakeEnvironment(root));
    manager.LoadConfig(true, true);
    ASSERT_TRUE(PumpUntil([&] { return !manager.HasWorkers(); }, 60000));
    PumpPending();
    EXPECT_EQ(window.messages, (std::vector<std::string>{"started", "finished 0 0"}));
    EXPECT_LT(library->FindMedia(small), 0);
  }
  window.DestroyWindow();
}

// The change handlers run on the UI thread while the scan worker may be
// adding: what they read and change of the library waits for its lock, and
// gives nothing (changes nothing) when another thread keeps it.
TEST(MediaDetectImport, TheChangeHandlersReadAndRenameUnderTheLibraryLock) {
  CLibraryFolder folder;
  std::unique_ptr<CMediaLibrary> library = folder.Make();
  ASSERT_TRUE(library);
  CMediaLibraryAccess access(*library);
  const std::string path = folder.Jpeg("watched/a.jpg", Spec(64, 48, 1));
  ASSERT_EQ(library->AddMedia(AddArgs(path)), 0);
  const std::string moved = folder.Media("watched/b.jpg");
  {
    CTableLockHolder holder;
    ASSERT_TRUE(holder.Holds());
    EXPECT_EQ(access.GetMediaPath(0), std::nullopt);
    access.RenameMediaFile(0, moved);
    EXPECT_FALSE(access.RemoveMedia(0));
  }
  EXPECT_EQ(access.GetMediaPath(0), path);
  EXPECT_EQ(access.FindMedia(moved), -1);
  access.RenameMediaFile(0, moved);
  EXPECT_EQ(access.GetMediaPath(0), moved);
  EXPECT_EQ(access.FindMedia(moved), 0);
}

}  // namespace
