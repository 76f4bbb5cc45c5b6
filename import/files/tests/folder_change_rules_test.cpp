// Additions in a watched folder go into the real library as a scan of that
// folder would take them: a hidden picture becomes a hidden media, a shown
// one stays shown, and a file that a scan leaves out (a cache thumbnail,
// the trash, a folder not scanned) never goes in, whoever reported it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "import/files/tests/import_test_support.h"

namespace {

using namespace import_test;

class WatchedAdditionRulesTest : public ImportFrameTest {
 protected:
  WatchedAdditionRulesTest() { attachScanHost = false; }
  void SetUp() override {
    ImportFrameTest::SetUp();
    if (HasFatalFailure()) return;
    // The frame's environment skips home/.local and home/.cache.
    home = frame->Root() / "home";
    fs::create_directories(home);
    CMediaDetectManager& manager = frame->MakeManager();
    manager.SetFolderEntry(kScanWatch, home.string());
    manager.SetFolderEntry(kScanNone, (home / "off").string());
  }
  // A picture made elsewhere and moved to its place below home, then
  // reported as the watcher reports an addition.
  std::string Add(const std::string& relative, std::uint32_t seed) {
    const std::string made = folder.Jpeg("staging/" + std::to_string(seed) + ".jpg", Picture(seed));
    const fs::path path = home / relative;
    fs::create_directories(path.parent_path());
    fs::rename(made, path);
    auto change = std::make_unique<MediaFolderChange>();
    change->path = path.string();
    EXPECT_TRUE(
        PostPayloadMessage(frame->GetSafeHwnd(), WM_MEDIA_FOLDER_CHANGE, MEDIA_FOLDER_ADDED, std::move(change)));
    return path.string();
  }

  fs::path home;
};

TEST_F(WatchedAdditionRulesTest, HiddenPicturesAreHiddenAndWhatAScanLeavesOutStaysOut) {
  const struct {
    const char* relative;
    bool held;
    bool hidden;
  } cases[] = {
      {"shown.jpg", true, false},
      {".secret.jpg", true, true},
      {".hidden/inside.jpg", true, false},
      {".cache/thumbnails/x-large/thumb.jpg", false, false},
      {".local/share/Trash/files/thrown.jpg", false, false},
      {"album/.Trash-1000/files/old.jpg", false, false},
      {"off/not-scanned.jpg", false, false},
  };
  std::vector<std::string> paths;
  std::uint32_t seed = 700;
  for (const auto& test : cases) paths.push_back(Add(test.relative, seed++));
  ASSERT_TRUE(PumpUntil([&] {
    return frame->folderChanges.GetBatchCount() >= 1 && frame->folderChanges.GetPending().empty();
  }));
  for (std::size_t i = 0; i < paths.size(); ++i) {
    SCOPED_TRACE(cases[i].relative);
    const std::int32_t index = library->FindMedia(paths[i]);
    EXPECT_EQ(index >= 0, cases[i].held);
    if (index >= 0) {
      EXPECT_EQ(library->GetMediaTable()->IsHidden(index), cases[i].hidden);
    }
  }
}

}  // namespace
