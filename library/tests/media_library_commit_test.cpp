// Saving the library as one commit: a process killed at any step of a
// flush, and a write, sync or rename failing at any step, leave a library
// that opens as exactly the state before the flush or the state after it,
// with every thumbnail its records name and nothing left over.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "imaging/core/file_faults.h"
#include "imaging/model/image_buffer.h"
#include "library/items/image_holder.h"
#include "library/scenes/scene_manager.h"
#include "library/default_field_table.h"
#include "library/media_library.h"
#include "library/storage/library_commit.h"
#include "library/storage/media_file_info.h"
#include "library/storage/media_kind.h"
#include "library/storage/media_record.h"
#include "library/storage/media_table.h"
#include "library/storage/thumbnail_cache.h"
#include "library/storage/thumbnail_payloads.h"
#include "library/tests/add_test_support.h"

namespace fs = std::filesystem;
using corvala::testing::AddArgs;
using corvala::testing::CLibraryFolder;

namespace {

// What a user sees of the library: each record's path and People tag (the
// value number too, so a number Tag.tab lacks shows), in record order.
std::string Digest(CMediaLibrary& library) {
  std::ostringstream out;
  const CMediaTable& table = *library.GetMediaTable();
  const int people = DefaultFieldIndex(kSlotPeople);
  for (int i = 0; i < table.GetRecordCount(); ++i) {
    const CMediaRecord* record = table.GetRecord(i);
    if (record == nullptr) continue;
    std::int32_t value = -1;
    const auto text = library.GetFieldText(i, people, 0, &value);
    out << i << ' ' << fs::path(record->GetPath()).filename().string() << ' ' << (text ? *text : "-") << '\n';
  }
  return out.str();
}

// Records whose small thumbnail cannot be read.
int LostThumbnails(CMediaLibrary& library) {
  const CMediaTable& table = *library.GetMediaTable();
  int lost = 0;
  for (int i = 0; i < table.GetRecordCount(); ++i) {
    const CMediaRecord* record = table.GetRecord(i);
    if (record == nullptr || record->m_smallThumbId < 0) continue;
    CSmallThumbnailPayload payload;
    if (library.GetSmallCache()->Get(record->m_smallThumbId, payload) <= 0) ++lost;
  }
  return lost;
}

// Files an interrupted save could leave behind.
std::vector<std::string> Leftovers(const fs::path& folder) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    const bool staged = entry.path().parent_path().filename() == kCommitStagingName;
    if (staged || name == kCommitStagingName || name == kCommitManifestName ||
        name.find(".saving-") != std::string::npos || name.ends_with("_bck")) {
      found.push_back(entry.path().string());
    }
  }
  return found;
}

class LibraryCommitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto library = m_folder.Make();
    ASSERT_TRUE(library);
    const int people = DefaultFieldIndex(kSlotPeople);
    const int ann = library->AddTagValue(people, -1, -1, "Ann");
    for (int i = 0; i < 8; ++i) {
      const int index = library->AddMedia(AddArgs(m_folder.Jpeg("p" + std::to_string(i) + ".jpg")));
      ASSERT_EQ(index, i);
      if (i < 4) library->SetFieldValue(i, people, ann, nullptr);
    }
    ASSERT_TRUE(library->Flush());
    m_old = Digest(*library);
  }

  // The changes of one session: removals (their thumbnails deleted), a
  // rename, a new tag value, an add and a refreshed thumbnail.
  void Change(CMediaLibrary& library) {
    ASSERT_TRUE(library.RemoveMedia(0, false, false));
    ASSERT_TRUE(library.RemoveMedia(1, false, false));
    const int people = DefaultFieldIndex(kSlotPeople);
    const int bob = library.AddTagValue(people, -1, -1, "Bob");
    library.SetFieldValue(4, people, bob, nullptr);
    library.SetFieldValue(5, people, bob, nullptr);
    library.GetMediaTable()->GetRecord(2)->m_info.m_path = m_folder.Media("renamed.jpg");
    library.SetModified();
    ASSERT_GE(library.AddMedia(AddArgs(m_folder.Jpeg("new.jpg"))), 0);
    library.UpdateFromItem(nullptr, 3);
  }

  // Opens a copy of the library folder as the next start would.
  std::unique_ptr<CMediaLibrary> OpenCopy(const std::string& copyName) {
    const fs::path copy = m_folder.Folder() / copyName;
    fs::remove_all(copy);
    fs::copy(m_folder.Folder() / "lib", copy, fs::copy_options::recursive);
    auto library = corvala::testing::NewTestLibrary(copy.string(), "Copy " + copyName);
    EXPECT_EQ(library->Open(), 1);
    return library;
  }

  std::string NewDigest() {
    // The new state, made the same way on a copy that is not interrupted.
    auto library = OpenCopy("reference");
    Change(*library);
    EXPECT_TRUE(library->Flush());
    return Digest(*library);
  }

  CLibraryFolder m_folder;
  std::string m_old;
};

std::atomic<int> g_stepsLeft{0};

void ExitAtStep(const char*) {
  if (--g_stepsLeft == 0) ::_exit(3);
}

TEST_F(LibraryCommitTest, AKillAtAnyStepOfAFlushLeavesTheOldOrTheNewLibrary) {
  const std::string fresh = NewDigest();
  ASSERT_NE(fresh, m_old);
  std::set<std::string> seen;
  for (int step = 1; step < 64; ++step) {
    const fs::path trial = m_folder.Folder() / "lib";
    const fs::path pristine = m_folder.Folder() / "pristine";
    if (step == 1) fs::copy(trial, pristine, fs::copy_options::recursive);
    fs::remove_all(trial);
    fs::copy(pristine, trial, fs::copy_options::recursive);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The process dies at the step: nothing of it runs after.
      auto library = m_folder.Make();
      if (!library) ::_exit(1);
      Change(*library);
      g_stepsLeft = step;
      CLibraryCommit::SetStepHook(&ExitAtStep);
      ::_exit(library->Flush() ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    const int code = WEXITSTATUS(status);
    ASSERT_TRUE(code == 0 || code == 3) << "step " << step << " exit " << code;
    auto reopened = OpenCopy("after");
    const std::string state = Digest(*reopened);
    EXPECT_TRUE(state == m_old || state == fresh) << "mixed after a kill at step " << step << ":\n" << state;
    seen.insert(state == m_old ? "old" : "new");
    EXPECT_EQ(LostThumbnails(*reopened), 0) << "step " << step;
    EXPECT_EQ(Leftovers(m_folder.Folder() / "after"), std::vector<std::string>{}) << "step " << step;
    if (code == 0) break;  // the flush ran to its end: every step was tried
  }
  EXPECT_EQ(seen, (std::set<std::string>{"old", "new"}));
}

struct FaultCase {
  const char* name;
  FileOperation operation;
  FileFault fault;
  bool fromThenOn;  // a full disk fails every later write too
};

TEST_F(LibraryCommitTest, AFailingWriteAtAnyStepLeavesTheOldOrTheNewLibraryAndTheNextFlushSaves) {
  const std::string fresh = NewDigest();
  const FaultCase cases[] = {
      {"full disk", FileOperation::kWrite, FileFault::kNoSpace, true},
      {"I/O error", FileOperation::kWrite, FileFault::kIoError, false},
      {"short write", FileOperation::kWrite, FileFault::kShortWrite, false},
      {"close", FileOperation::kClose, FileFault::kNoSpace, false},
      {"sync", FileOperation::kSync, FileFault::kIoError, false},
      {"rename", FileOperation::kRename, FileFault::kIoError, false},
  };
  const fs::path pristine = m_folder.Folder() / "pristine";
  fs::copy(m_folder.Folder() / "lib", pristine, fs::copy_options::recursive);
  for (const FaultCase& c : cases) {
    for (int nth = 1; nth < 100; ++nth) {
      fs::remove_all(m_folder.Folder() / "lib");
      fs::copy(pristine, m_folder.Folder() / "lib", fs::copy_options::recursive);
      auto library = m_folder.Make();
      ASSERT_TRUE(library);
      Change(*library);
      // The nth file the operation meets fails (at its first operation);
      // a full disk fails every operation from there on.
      std::vector<std::string> files;
      bool hit = false;
      SetFileFaultHook([&](FileOperation operation, const std::string& path) {
        if (operation != c.operation) return FileFault::kNone;
        const bool first = std::find(files.begin(), files.end(), path) == files.end();
        if (first) files.push_back(path);
        const int count = static_cast<int>(files.size());
        if ((first && count == nth) || (c.fromThenOn && count >= nth && hit)) {
          hit = true;
          return c.fault;
        }
        return FileFault::kNone;
      });
      const bool flushed = library->Flush();
      SetFileFaultHook({});
      if (!hit) {
        EXPECT_TRUE(flushed) << c.name;
        break;  // every file of the flush was failed once
      }
      {
        auto reopened = OpenCopy("after");
        const std::string state = Digest(*reopened);
        EXPECT_TRUE(state == m_old || state == fresh) << c.name << " at " << nth << ":\n" << state;
        if (flushed) {
          EXPECT_EQ(state, fresh) << c.name << " at " << nth;
        }
        EXPECT_EQ(LostThumbnails(*reopened), 0) << c.name << " at " << nth;
      }
      // Nothing is lost: the next flush saves the new state.
      EXPECT_TRUE(library->Flush()) << c.name << " at " << nth;
      library.reset();
      auto reopened = OpenCopy("after");
      EXPECT_EQ(Digest(*reopened), fresh) << c.name << " at " << nth;
      EXPECT_EQ(LostThumbnails(*reopened), 0) << c.name << " at " << nth;
      EXPECT_EQ(Leftovers(m_folder.Folder() / "lib"), std::vector<std::string>{}) << c.name << " at " << nth;
    }
  }
}

TEST_F(LibraryCommitTest, OpenRemovesWhatAnInterruptedSaveLeft) {
  const fs::path lib = m_folder.Folder() / "lib";
  // A temporary of a process that is gone, a thumbnail rewrite copy and a
  // staged table that was never committed.
  const std::string dead = std::to_string(0x3FFFFFF0);
  for (const fs::path& path : {lib / ("Media.hmd.saving-" + dead + "-3"), lib / "Thumbnail" / "thumb00000.tlb_bck",
                               lib / kCommitStagingName / "Media.hmd"}) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "left over";
  }
  auto library = m_folder.Make();
  ASSERT_TRUE(library);
  EXPECT_EQ(Digest(*library), m_old);
  EXPECT_EQ(Leftovers(lib), std::vector<std::string>{});
}

TEST_F(LibraryCommitTest, AVideosScenesAreSavedWithTheLibraryAndGoWithTheCommitThatRemovesIt) {
  auto library = m_folder.Make();
  ASSERT_TRUE(library);
  CMediaFileInfo info(m_folder.Media("clip.mpg"));
  const int video = library->GetMediaTable()->AddRecord(kMediaKindVideo, info, nullptr);
  library->SetModified();
  CSceneManager& scenes = *library->GetSceneManager(0);
  ASSERT_EQ(scenes.OpenVideo(video), 1);
  CImageHolder description(0, 1000, std::make_unique<CImageBuffer>(16, 16, 24));
  scenes.InsertScene(-1, description);
  scenes.CommitPictures(-1);
  // The scene list was committed with the library that holds the video.
  const fs::path sceneFolder = m_folder.Folder() / "lib" / kSceneFolderName;
  const fs::path index = CSceneManager::IndexFilePath(sceneFolder.string(), video);
  EXPECT_TRUE(fs::exists(index));
  EXPECT_FALSE(library->IsModified());
  EXPECT_EQ(Leftovers(m_folder.Folder() / "lib"), std::vector<std::string>{});

  ASSERT_TRUE(library->RemoveMedia(video, false, false));
  // Until the removal is committed the saved library still has the video
  // and so its scenes.
  EXPECT_TRUE(fs::exists(index));
  // A new record that takes the number before then shows no old scenes,
  // while the saved library keeps them until the commit.
  const int next = library->GetMediaTable()->AddRecord(kMediaKindVideo, info, nullptr);
  ASSERT_EQ(next, video);
  ASSERT_EQ(library->GetSceneManager(1)->OpenVideo(next), 1);
  EXPECT_EQ(library->GetSceneManager(1)->GetSceneCount(-1), 0);
  EXPECT_TRUE(fs::exists(index));
  ASSERT_TRUE(library->Flush());
  EXPECT_FALSE(fs::exists(index));
  EXPECT_EQ(library->GetSceneManager(1)->GetCache()->GetTotalCount(), 0) << "the old picture was deleted";
  EXPECT_EQ(Leftovers(m_folder.Folder() / "lib"), std::vector<std::string>{});
}

TEST(SceneCommit, ASavedSceneIndexFindsItsPicturesAfterAKillAndAReplacedPictureIsKeptUntilTheSave) {
  const fs::path folder = corvala::testing::MakeTempDir("scenecommit");
  CImageHolder description;
  description.m_length = 1000;
  description.m_picture = std::make_unique<CImageBuffer>(16, 16, 24);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    CSceneManager scenes(folder.string());
    scenes.OpenVideo(3);
    for (int i = 0; i < 5; ++i) {
      description.m_start = i * 1000;
      scenes.InsertScene(-1, description);
    }
    scenes.CommitPictures(-1);
    // Killed before the manager closes its cache.
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  CSceneManager scenes(folder.string());
  ASSERT_EQ(scenes.OpenVideo(3), 1);
  ASSERT_EQ(scenes.GetSceneCount(-1), 5);
  for (int i = 0; i < 5; ++i) {
    const CVideoScene* scene = scenes.GetScene(-1, i, true);
    ASSERT_NE(scene, nullptr);
    EXPECT_NE(scene->m_picture, nullptr) << "scene " << i;
  }
  // A replaced picture is deleted once the index that names the new one is
  // saved, never before.
  const int firstPicture = scenes.GetScene(-1, 0, false)->m_thumbnailId;
  CImageBuffer picture(16, 16, 24);
  ASSERT_TRUE(scenes.ReplaceScenePicture(0, picture, 0));
  CSmallThumbnailPayload payload;
  EXPECT_EQ(scenes.GetCache()->Get(firstPicture, payload), 0);
  EXPECT_NE(scenes.GetScene(-1, 0, false)->m_thumbnailId, firstPicture);
}

}  // namespace
