// Additions in a watched folder go into the real library as a scan of that
// folder would take them: a hidden picture becomes a hidden media, a shown
// one stays shown, and a file that a scan leaves out (a cache thumbnail,
// the trash, a folder not scanned) never goes in, whoever reported it. A
// file holding another picture format's bytes is judged by the import's
// rule whichever way it arrives while watching (new, written over a
// picture, renamed), so the library ends as a start-up sync of the same
// folder makes it.

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QString>
#include <fstream>
#include <iterator>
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

// A PNG picture (320 x 240, one colour) written at the path.
std::string WritePng(const fs::path& path, int seed) {
  fs::create_directories(path.parent_path());
  QImage image(320, 240, QImage::Format_RGB32);
  image.fill(QColor(40 * seed % 256, 200, 30));
  EXPECT_TRUE(image.save(QString::fromStdString(path.string()), "PNG")) << path;
  return path.string();
}

class WatchedPictureRuleTest : public ImportFrameTest {
 protected:
  WatchedPictureRuleTest() { attachScanHost = false; }

  // The kinds of bytes a file ends with.
  enum class Bytes { kJpeg, kPng, kCutJpeg, kNoise };
  // How the file reaches the watched folder: moved in new; copied over a
  // picture the library holds (written in place); moved over one; or a
  // picture the library holds (of the name `from`, holding the bytes)
  // renamed to it.
  enum class Way { kNew, kWrittenOver, kMovedOver, kRenamed };
  struct Case {
    const char* name;
    Bytes bytes;
    Way way;
    const char* from = nullptr;  // kRenamed: the held picture's name
  };

  // A file of those bytes made in the staging folder.
  std::string Staged(Bytes bytes, int seed) {
    const fs::path staging = folder.Folder() / "media" / "staging";
    const std::string name = "s" + std::to_string(seed);
    switch (bytes) {
      case Bytes::kJpeg: return folder.Jpeg("staging/" + name + ".jpg", Picture(static_cast<std::uint32_t>(seed)));
      case Bytes::kPng: return WritePng(staging / (name + ".png"), seed);
      case Bytes::kCutJpeg: {
        const std::string whole = folder.Jpeg("staging/" + name + ".jpg", Picture(static_cast<std::uint32_t>(seed)));
        std::ifstream in(whole, std::ios::binary);
        const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const fs::path cut = staging / (name + ".cut");
        std::ofstream(cut, std::ios::binary) << data.substr(0, data.size() / 2);
        return cut.string();
      }
      case Bytes::kNoise: return WriteJunk(staging / (name + ".junk"));
    }
    return {};
  }

  bool Held(CMediaLibrary& in, const fs::path& path) const { return in.FindMedia(path.string()) >= 0; }
};

TEST_F(WatchedPictureRuleTest, AFileOfAnotherFormatsBytesEndsAsAStartUpSyncOfTheFolderTakesIt) {
  const Case cases[] = {
      {"new_png_bytes.jpg", Bytes::kPng, Way::kNew},
      {"new_jpeg_bytes.png", Bytes::kJpeg, Way::kNew},
      {"new_cut.jpg", Bytes::kCutJpeg, Way::kNew},
      {"new_noise.jpg", Bytes::kNoise, Way::kNew},
      {"new_fine.png", Bytes::kPng, Way::kNew},
      {"written_png_bytes.jpg", Bytes::kPng, Way::kWrittenOver},
      {"written_cut.jpg", Bytes::kCutJpeg, Way::kWrittenOver},
      {"moved_png_bytes.jpg", Bytes::kPng, Way::kMovedOver},
      {"moved_jpeg.jpg", Bytes::kJpeg, Way::kMovedOver},
      {"renamed_png_bytes.jpg", Bytes::kPng, Way::kRenamed, "renamed_from.png"},
      {"renamed_jpeg_bytes.png", Bytes::kJpeg, Way::kRenamed, "renamed_from.jpg"},
      {"renamed_jpeg.jpeg", Bytes::kJpeg, Way::kRenamed, "renamed_from2.jpg"},
  };
  // What the import takes: the reader the name picks has to read the bytes
  // (a cut JPEG still gives its first rows).
  auto taken = [](const Case& test) {
    const bool png = fs::path(test.name).extension() == ".png";
    switch (test.bytes) {
      case Bytes::kJpeg: return !png;
      case Bytes::kPng: return png;
      case Bytes::kCutJpeg: return !png;
      case Bytes::kNoise: return false;
    }
    return false;
  };

  const fs::path watched = folder.Folder() / "media" / "watched";
  fs::create_directories(watched);
  CMediaDetectManager& manager = frame->MakeManager();
  manager.SetFolderEntry(kScanWatch, watched.string());
  manager.StartWatching();
  ASSERT_TRUE(manager.IsWatching());
  // Until the library holds the path and nothing waits or is imported:
  // every notice before the path's has then been handled.
  auto settle = [&](const fs::path& last) {
    return PumpUntil([&] {
      return Held(*library, last) && frame->folderChanges.GetPending().empty() && !frame->folderChanges.IsImporting();
    });
  };

  // The pictures the library holds first: what is written over, moved over
  // or renamed.
  int seed = 1;
  for (const Case& test : cases) {
    if (test.way == Way::kNew) continue;
    // A renamed case's picture holds its bytes already, under a name whose
    // reader reads them.
    if (test.way == Way::kRenamed) {
      fs::rename(Staged(test.bytes, seed++), watched / test.from);
    } else {
      const bool png = fs::path(test.name).extension() == ".png";
      fs::rename(Staged(png ? Bytes::kPng : Bytes::kJpeg, seed++), watched / test.name);
    }
  }
  fs::rename(Staged(Bytes::kJpeg, seed++), watched / "first_last.jpg");
  ASSERT_TRUE(settle(watched / "first_last.jpg"));
  for (const Case& test : cases) {
    if (test.way == Way::kNew) continue;
    ASSERT_TRUE(Held(*library, watched / (test.way == Way::kRenamed ? test.from : test.name))) << test.name;
  }

  // The files arrive.
  for (const Case& test : cases) {
    const fs::path path = watched / test.name;
    switch (test.way) {
      case Way::kNew:
      case Way::kMovedOver: fs::rename(Staged(test.bytes, seed++), path); break;
      case Way::kWrittenOver:
        fs::copy_file(Staged(test.bytes, seed++), path, fs::copy_options::overwrite_existing);
        break;
      case Way::kRenamed: fs::rename(watched / test.from, path); break;
    }
  }
  fs::rename(Staged(Bytes::kJpeg, seed++), watched / "then_last.jpg");
  ASSERT_TRUE(settle(watched / "then_last.jpg"));
  manager.StopWatching();

  // A start-up sync of the same folder into a new library.
  corvala::testing::CLibraryFolder syncFolder;
  std::unique_ptr<CMediaLibrary> synced = syncFolder.Make();
  ASSERT_TRUE(synced);
  {
    ImportTestFrame syncFrame(*synced);
    CMediaDetectManager& syncManager = syncFrame.MakeManager();
    syncManager.SetFolderEntry(kScanWatch, watched.string());
    syncManager.StartSyncScan();
    ASSERT_TRUE(syncFrame.WaitScans());
  }
  ASSERT_TRUE(Held(*synced, watched / "then_last.jpg"));

  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const fs::path path = watched / test.name;
    EXPECT_EQ(Held(*library, path), taken(test)) << "while watching";
    EXPECT_EQ(Held(*synced, path), taken(test)) << "by the start-up sync";
    if (test.way == Way::kRenamed) {
      EXPECT_FALSE(Held(*library, watched / test.from));
    }
  }
}

}  // namespace
