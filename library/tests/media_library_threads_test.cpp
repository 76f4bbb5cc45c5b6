// The library object used from several threads at once: every operation
// holds the table lock, callbacks into the program run without it, and an
// error raised while a file is read fails that file alone.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "imaging/core/my_error.h"
#include "library/items/image_item.h"
#include "library/items/media_item_factory.h"
#include "library/tests/add_test_support.h"
#include "library/tree/media_tree.h"
#include "platform/win/message_box.h"

using corvala::testing::AddArgs;
using corvala::testing::CExifJpegSpec;
using corvala::testing::CLibraryFolder;
using corvala::testing::CTableLockHolder;

namespace {

class LibraryThreadsTest : public ::testing::Test {
 protected:
  // A small picture below the library's "media" folder.
  std::string Picture(const std::string& relative, int seed) {
    CExifJpegSpec spec;
    spec.width = 64;
    spec.height = 48;
    spec.seed = static_cast<std::uint32_t>(seed);
    return m_folder.Jpeg(relative, spec);
  }

  CLibraryFolder m_folder;
};

// Whether another thread gets the table lock at once (it is free).
bool TableLockIsFree(const CMediaLibrary& library) {
  bool taken = false;
  std::thread other([&] { taken = library.RunLocked([] {}, 50); });
  other.join();
  return taken;
}

TEST_F(LibraryThreadsTest, AddingOnOneThreadWhileAnotherRenamesTagsAndFlushes) {
  auto library = m_folder.Make();
  ASSERT_TRUE(library);
  const int mood = library->AddField("Mood", 0);
  ASSERT_GE(mood, 0);
  // The media the second thread works on, there before the adds start.
  std::vector<std::string> seeds;
  for (int i = 0; i < 6; ++i) {
    seeds.push_back(Picture("seed/s" + std::to_string(i) + ".jpg", 100 + i));
    ASSERT_EQ(library->AddMedia(AddArgs(seeds.back())), i);
  }
  std::vector<std::string> folder;
  for (int i = 0; i < 160; ++i) folder.push_back(Picture("folder/p" + std::to_string(i) + ".jpg", i + 1));

  // First thread: half the folder one file at a time, the rest as a list
  // decoded on workers.
  std::vector<int> results(folder.size(), -9);
  std::atomic<bool> added{false};
  std::thread adder([&] {
    const std::size_t half = folder.size() / 2;
    for (std::size_t i = 0; i < half; ++i) results[i] = library->AddMedia(AddArgs(folder[i]));
    std::vector<CMediaLibrary::CAddMediaArgs> rest;
    for (std::size_t i = half; i < folder.size(); ++i) rest.push_back(AddArgs(folder[i]));
    const std::vector<int> listed = library->AddMediaList(rest, 3);
    for (std::size_t i = 0; i < listed.size(); ++i) results[half + i] = listed[i];
    added = true;
  });

  // Second thread (this one): renames, field values, tag values added and
  // deleted, flushes and reads, for as long as the adds run.
  std::vector<std::string> current = seeds;
  std::vector<std::optional<std::string>> moods(seeds.size());
  std::vector<std::string> captions(seeds.size());
  int refused = 0;
  int round = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(240);
  while ((!added.load() || round < 24) && std::chrono::steady_clock::now() < deadline) {
    const int media = round % static_cast<int>(seeds.size());
    // Renames come in bursts, as when the watcher reports a folder's worth.
    for (int burst = 0; burst < 500; ++burst) {
      const std::string next = m_folder.Folder().string() + "/renamed/s" + std::to_string(media) + "-" +
                               std::to_string(round) + "-" + std::to_string(burst) + ".jpg";
      if (library->RenameMediaFile(media, next, false) == 1) {
        current[media] = next;
      } else {
        ++refused;
      }
    }
    const std::string name = "mood " + std::to_string(round);
    const int value = library->AddTagValue(mood, -1, -1, name);
    if (value >= 0) {
      library->SetFieldValue(media, mood, value, nullptr);
      moods[media] = name;
      // Every other value goes again, and with it the record's value.
      if (round % 2 == 1 && library->DeleteTagValue(mood, value) == 1) moods[media].reset();
    } else {
      ++refused;
    }
    captions[media] = "caption " + std::to_string(round);
    library->SetFieldValue(media, kFieldCaption, 0, captions[media].c_str());
    if (round % 8 == 0 && !library->Flush()) ++refused;
    EXPECT_EQ(library->FindMedia(current[media]), media);
    EXPECT_FALSE(library->GetViewIds(true).empty());
    ++round;
  }
  adder.join();
  ASSERT_TRUE(added.load());
  EXPECT_EQ(refused, 0);

  // Every file of the folder has its own record under its own path.
  std::set<int> indexes;
  for (std::size_t i = 0; i < folder.size(); ++i) {
    EXPECT_GE(results[i], static_cast<int>(seeds.size())) << folder[i];
    EXPECT_EQ(library->FindMedia(folder[i]), results[i]) << folder[i];
    const std::string* path = library->GetMediaPath(results[i]);
    EXPECT_TRUE(path != nullptr && *path == folder[i]) << folder[i];
    indexes.insert(results[i]);
  }
  EXPECT_EQ(indexes.size(), folder.size());
  const int total = static_cast<int>(seeds.size() + folder.size());
  EXPECT_EQ(library->GetMediaTable()->GetCount(), total);
  EXPECT_EQ(static_cast<int>(library->GetMediaTree()->GetNodeMedia(0).size()), total);
  // The renamed media keep their last names, values and captions.
  auto checkSeeds = [&](CMediaLibrary& checked) {
    for (std::size_t m = 0; m < seeds.size(); ++m) {
      const int media = static_cast<int>(m);
      EXPECT_EQ(checked.FindMedia(current[m]), media);
      if (current[m] != seeds[m]) {
        EXPECT_EQ(checked.FindMedia(seeds[m]), -1);
      }
      EXPECT_EQ(checked.GetFieldText(media, mood, 0), moods[m]) << m;
      EXPECT_EQ(checked.GetFieldText(media, kFieldCaption, 0).value_or(""), captions[m]) << m;
    }
  };
  checkSeeds(*library);

  // What was flushed reads back whole.
  ASSERT_TRUE(library->Flush());
  library.reset();
  auto reopened = m_folder.Make();
  ASSERT_TRUE(reopened);
  EXPECT_EQ(reopened->GetMediaTable()->GetCount(), total);
  for (std::size_t i = 0; i < folder.size(); ++i) EXPECT_EQ(reopened->FindMedia(folder[i]), results[i]);
  checkSeeds(*reopened);
}

TEST_F(LibraryThreadsTest, ChangesAndReadsWaitForTheTableLockAndFailWithoutIt) {
  auto library = m_folder.Make();
  ASSERT_TRUE(library);
  const std::string path = Picture("a.jpg", 1);
  ASSERT_EQ(library->AddMedia(AddArgs(path)), 0);
  const int mood = library->AddField("Mood", 0);
  const int happy = library->AddTagValue(mood, -1, -1, "Happy");
  ASSERT_GE(happy, 0);
  ASSERT_TRUE(library->Flush());
  const std::string renamed = m_folder.Media("renamed.jpg");

  // Each gives its "none" result after the wait for the lock.
  const struct {
    const char* operation;
    std::function<bool()> refused;
  } cases[] = {
      {"RenameMediaFile", [&] { return library->RenameMediaFile(0, renamed, false) == 0; }},
      {"AddField", [&] { return library->AddField("Weather", 0) == -1; }},
      {"AddTagValue", [&] { return library->AddTagValue(mood, -1, -1, "Sad") == -1; }},
      {"DeleteTagValue", [&] { return library->DeleteTagValue(mood, happy) == 0; }},
      {"SetFieldValue", [&] {
         library->SetFieldValue(0, mood, happy, nullptr);
         library->SetFieldValue(0, kFieldCaption, 0, "changed");
         return true;
       }},
      {"Flush", [&] { return !library->Flush(); }},
      {"FindMedia", [&] { return library->FindMedia(path) == -1; }},
      {"GetFieldText", [&] { return !library->GetFieldText(0, kFieldCaption, 0).has_value(); }},
      {"InsertMediaIntoNode", [&] { return library->InsertMediaIntoNode(0, 0) == 0; }},
  };
  {
    CTableLockHolder holder;
    ASSERT_TRUE(holder.Holds());
    library->SetModified();
    for (const auto& c : cases) EXPECT_TRUE(c.refused()) << c.operation;
    EXPECT_TRUE(library->IsModified());
  }
  // Nothing was changed meanwhile.
  EXPECT_EQ(library->FindMedia(path), 0);
  EXPECT_EQ(library->FindMedia(renamed), -1);
  EXPECT_EQ(library->GetTagTable()->FindFieldByName("Weather"), -1);
  EXPECT_EQ(library->GetTagTable()->FindTagValue(mood, "Sad", -1), -1);
  EXPECT_EQ(library->GetTagTable()->FindTagValue(mood, "Happy", -1), happy);
  EXPECT_FALSE(library->GetFieldText(0, mood, 0).has_value());
  EXPECT_EQ(library->GetFieldText(0, kFieldCaption, 0).value_or(""), "a");
  // With the lock free they are done.
  EXPECT_EQ(library->RenameMediaFile(0, renamed, false), 1);
  EXPECT_EQ(library->FindMedia(renamed), 0);
  EXPECT_TRUE(library->Flush());
  EXPECT_FALSE(library->IsModified());
}

TEST_F(LibraryThreadsTest, CallbacksIntoTheProgramRunWithoutTheLock) {
  auto library = m_folder.Make();
  ASSERT_TRUE(library);
  // The media-added callback may wait for another thread that uses the
  // library.
  std::vector<bool> freeWhenAdded;
  library->SetMediaAddedCallback([&](int, int, int, CBaseImage*, const std::string&, int) {
    freeWhenAdded.push_back(TableLockIsFree(*library));
  });
  ASSERT_EQ(library->AddMedia(AddArgs(Picture("a.jpg", 1))), 0);
  EXPECT_EQ(freeWhenAdded, std::vector<bool>{true});

  // The message box that refuses to delete a default field runs a modal
  // loop, meanwhile other threads go on.
  std::vector<bool> freeInBox;
  const MessageBoxHandler previous =
      SetMessageBoxHandler([&](HWND, const std::string& text, const std::string&, UINT) {
        EXPECT_EQ(text, kDefaultFieldMessage);
        freeInBox.push_back(TableLockIsFree(*library));
        return IDOK;
      });
  EXPECT_EQ(library->DeleteField(library->GetTagTable()->GetFieldIndexBySlot(kSlotFolder)), 0);
  SetMessageBoxHandler(previous);
  EXPECT_EQ(freeInBox, std::vector<bool>{true});
  EXPECT_NE(library->GetTagTable()->GetField(library->GetTagTable()->GetFieldIndexBySlot(kSlotFolder)), nullptr);
}

// A picture whose decoder raises the program's own error while making the
// thumbnail, as a damaged file may.
class CFailingPictureItem : public CImageItem {
 public:
  using CImageItem::CImageItem;
  int MakeThumbnail(int, int, int, int, int, int) override { throw EMyFileFormatError(); }
};

TEST_F(LibraryThreadsTest, AnErrorWhileReadingOneFileFailsThatFileAlone) {
  enum class Where { kOpening, kDecoding };
  const struct {
    int threads;
    Where where;
  } cases[] = {{1, Where::kOpening}, {1, Where::kDecoding}, {4, Where::kOpening}, {4, Where::kDecoding}};
  int run = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.threads << " threads, " << (c.where == Where::kOpening ? "opening" : "decoding"));
    CLibraryFolder folder;
    auto library = folder.Make();
    ASSERT_TRUE(library);
    std::vector<std::string> paths;
    for (int i = 0; i < 8; ++i) {
      CExifJpegSpec spec;
      spec.width = 64;
      spec.height = 48;
      spec.seed = static_cast<std::uint32_t>(i + 1);
      paths.push_back(folder.Jpeg("run" + std::to_string(run) + "/p" + std::to_string(i) + ".jpg", spec));
    }
    const std::string damaged = paths[3];
    library->SetItemMaker([&](const std::string& path) -> std::unique_ptr<CMediaItem> {
      if (path != damaged) return CreateMediaItem(path, 0, 0, 0);
      if (c.where == Where::kOpening) throw EMyFileFormatError();
      return std::make_unique<CFailingPictureItem>(path);
    });
    std::vector<CMediaLibrary::CAddMediaArgs> list;
    for (const std::string& path : paths) list.push_back(AddArgs(path));
    const std::vector<int> results = library->AddMediaList(list, c.threads);
    ASSERT_EQ(results.size(), paths.size());
    int next = 0;
    for (std::size_t i = 0; i < paths.size(); ++i) {
      if (paths[i] == damaged) {
        EXPECT_EQ(results[i], CMediaLibrary::kAddNotMedia);
        EXPECT_EQ(library->FindMedia(paths[i]), -1);
      } else {
        EXPECT_EQ(results[i], next++) << paths[i];
      }
    }
    EXPECT_EQ(library->GetMediaTable()->GetCount(), static_cast<int>(paths.size()) - 1);
    ++run;
  }
}

}  // namespace
