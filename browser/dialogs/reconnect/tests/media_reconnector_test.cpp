// The locating state on fixture folder trees standing in for the drives:
// a moved folder found with one search, a renamed file and a case-only
// difference not found, a cancel in mid-search that keeps earlier matches,
// and the writes of Reconnect and Cancel.

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "browser/dialogs/reconnect/media_reconnector.h"
#include "library/media_library.h"
#include "library/storage/media_file_info.h"
#include "library/tests/add_test_support.h"

namespace fs = std::filesystem;
using corvala::testing::AddArgs;
using corvala::testing::CLibraryFolder;
using corvala::testing::CExifJpegSpec;
using corvala::testing::WriteExifJpeg;

namespace {

class ReconnectorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    library = folder.Make();
    ASSERT_NE(library, nullptr);
    drive1 = (folder.Folder() / "drive1").string();
    drive2 = (folder.Folder() / "drive2").string();
    fs::create_directories(drive1);
    fs::create_directories(drive2);
  }

  int Add(const std::string& relative) {
    const std::string path = folder.Jpeg(relative);
    EXPECT_FALSE(path.empty());
    return library->AddMedia(AddArgs(path));
  }

  // Moves a file or folder below media/ to the destination.
  static void MoveTo(const std::string& from, const std::string& to) {
    fs::create_directories(fs::path(to).parent_path());
    fs::rename(from, to);
  }

  CMediaReconnector Reconnector() {
    CMediaReconnector state(*library);
    state.SetSearchRoots({drive1, drive2});
    return state;
  }

  CLibraryFolder folder;
  std::unique_ptr<CMediaLibrary> library;
  std::string drive1;
  std::string drive2;
};

TEST_F(ReconnectorTest, AMovedFolderIsFoundWithOneSearchAndAllTenMatched) {
  std::vector<int> ids;
  for (int i = 0; i < 10; ++i) ids.push_back(Add("Holiday/p" + std::to_string(i) + ".jpg"));
  Add("Stays/here.jpg");
  MoveTo(folder.Media("Holiday"), drive2 + "/deep/er/Holiday");

  CMediaReconnector state = Reconnector();
  int steps = 0;
  EXPECT_EQ(state.FindMissingItems([&](int, int) { return ++steps > 0; }), 0);
  EXPECT_EQ(steps, 11);
  ASSERT_EQ(state.GetEntryCount(), 10);

  int searchesStarted = 0;
  int lastPercent = 0;
  bool monotonic = true;
  EXPECT_TRUE(state.AutoLocate(
      [&](int percent) {
        monotonic = monotonic && percent >= lastPercent && percent <= 100;
        lastPercent = percent;
        return true;
      },
      [&](int) { ++searchesStarted; }));
  EXPECT_TRUE(monotonic);
  // The first match taught the folder move: no other entry was searched.
  EXPECT_EQ(searchesStarted, 0);
  EXPECT_EQ(state.GetMatchedCount(), 10);
  ASSERT_EQ(state.GetRules().size(), 1u);
  EXPECT_EQ(state.GetRules()[0].newPrefix, drive2 + "/deep/er/Holiday/");
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(state.GetEntries()[static_cast<std::size_t>(i)].matchedPath,
              drive2 + "/deep/er/Holiday/p" + std::to_string(i) + ".jpg");
  }

  state.Commit(true);
  for (int id : ids) {
    EXPECT_EQ(library->GetLinkState(id), kLinkNormal);
    EXPECT_TRUE(fs::exists(*library->GetMediaPath(id)));
  }
  // Nothing was moved by the reconnect.
  EXPECT_TRUE(fs::exists(drive2 + "/deep/er/Holiday/p0.jpg"));
}

TEST_F(ReconnectorTest, RenamedAndCaseOnlyDifferentFilesAreNotFound) {
  const int renamed = Add("a/first.jpg");
  const int cased = Add("b/Photo.jpg");
  MoveTo(folder.Media("a/first.jpg"), drive1 + "/x/second.jpg");
  MoveTo(folder.Media("b/Photo.jpg"), drive1 + "/y/photo.jpg");

  CMediaReconnector state = Reconnector();
  EXPECT_EQ(state.FindMissingItems({}), 0);
  EXPECT_TRUE(state.AutoLocate([](int) { return true; }));
  EXPECT_EQ(state.GetMatchedCount(), 0);

  // Still missing after Reconnect: link state 1, paths as they were.
  const std::string before = *library->GetMediaPath(renamed);
  state.Commit(true);
  EXPECT_EQ(library->GetLinkState(renamed), kLinkMissing);
  EXPECT_EQ(library->GetLinkState(cased), kLinkMissing);
  EXPECT_EQ(*library->GetMediaPath(renamed), before);
}

TEST_F(ReconnectorTest, ACancelStopsAtTheCurrentEntryAndKeepsEarlierMatches) {
  Add("one/a.jpg");
  Add("two/b.jpg");
  Add("three/c.jpg");
  MoveTo(folder.Media("one/a.jpg"), drive1 + "/moved1/a.jpg");
  MoveTo(folder.Media("two/b.jpg"), drive1 + "/moved2/b.jpg");
  MoveTo(folder.Media("three/c.jpg"), drive1 + "/moved3/c.jpg");

  CMediaReconnector state = Reconnector();
  ASSERT_EQ(state.FindMissingItems({}), 0);
  // The user cancels once the first entry is matched.
  EXPECT_FALSE(state.AutoLocate([&](int percent) { return percent == 100 || state.GetMatchedCount() == 0; }));
  EXPECT_TRUE(state.WasCancelled());
  EXPECT_EQ(state.GetEntries()[0].state, 0);
  EXPECT_EQ(state.GetEntries()[1].state, 1);
  EXPECT_EQ(state.GetEntries()[2].state, 1);
}

TEST_F(ReconnectorTest, CancelMarksEveryListedMediaMissingExceptOfflineOnes) {
  const int a = Add("c/a.jpg");
  const int b = Add("c/b.jpg");
  fs::remove(folder.Media("c/a.jpg"));
  fs::remove(folder.Media("c/b.jpg"));
  library->SetLinkState(b, kLinkOffline);
  CMediaReconnector state(*library);
  state.AddMissingItem(a);
  state.AddMissingItem(b);
  state.Commit(false);
  EXPECT_EQ(library->GetLinkState(a), kLinkMissing);
  EXPECT_EQ(library->GetLinkState(b), kLinkOffline);
}

TEST_F(ReconnectorTest, TheFullCheckPassesOverOfflineMediaAndEndsOnCancel) {
  const int offline = Add("d/a.jpg");
  Add("d/b.jpg");
  fs::remove_all(folder.Media("d"));
  library->SetLinkState(offline, kLinkOffline);
  {
    CMediaReconnector state(*library);
    EXPECT_EQ(state.FindMissingItems({}), 0);
    EXPECT_EQ(state.GetEntryCount(), 1);
  }
  {
    CMediaReconnector state(*library);
    EXPECT_EQ(state.FindMissingItems([](int, int) { return false; }), -1);
  }
  CLibraryFolder other;
  auto empty = other.Make();
  CMediaReconnector state(*empty);
  EXPECT_EQ(state.FindMissingItems({}), 1);
}

TEST_F(ReconnectorTest, ReconnectRefreshesTheFileInformation) {
  const int id = Add("e/a.jpg");
  const std::string original = folder.Media("e/a.jpg");
  const auto size = library->GetFileInfo(id)->m_size;
  // A bigger file of the same name elsewhere.
  fs::create_directories(drive1 + "/e");
  CExifJpegSpec bigger;
  bigger.width = 640;
  bigger.height = 480;
  ASSERT_TRUE(WriteExifJpeg(drive1 + "/e/a.jpg", bigger));
  fs::remove(original);
  CMediaReconnector state = Reconnector();
  ASSERT_EQ(state.FindMissingItems({}), 0);
  state.AutoLocate([](int) { return true; });
  ASSERT_EQ(state.GetMatchedCount(), 1);
  state.Commit(true);
  EXPECT_EQ(*library->GetMediaPath(id), drive1 + "/e/a.jpg");
  EXPECT_NE(library->GetFileInfo(id)->m_size, size);
  EXPECT_EQ(library->GetFileInfo(id)->m_size, static_cast<std::int32_t>(fs::file_size(drive1 + "/e/a.jpg")));
}

TEST_F(ReconnectorTest, AFileImportedAgainAtItsNewPlaceKeepsOneRecord) {
  const int old = Add("g/pic.jpg");
  const std::string moved = drive1 + "/new/pic.jpg";
  MoveTo(folder.Media("g/pic.jpg"), moved);
  // The picture is imported again where it is now.
  const int again = library->AddMedia(AddArgs(moved));
  ASSERT_GE(again, 0);
  ASSERT_NE(again, old);

  CMediaReconnector state = Reconnector();
  ASSERT_EQ(state.FindMissingItems({}), 0);
  ASSERT_EQ(state.GetEntryCount(), 1);
  state.AutoLocate([](int) { return true; });
  ASSERT_EQ(state.GetEntries()[0].matchedPath, moved);
  // The match is offered as the record that holds the file.
  EXPECT_EQ(state.GetEntries()[0].heldBy, again);

  const std::string before = *library->GetMediaPath(old);
  state.Commit(true);
  // The old record keeps its path and stays missing; the file keeps one
  // record.
  EXPECT_EQ(*library->GetMediaPath(old), before);
  EXPECT_EQ(library->GetLinkState(old), kLinkMissing);
  EXPECT_EQ(*library->GetMediaPath(again), moved);
  EXPECT_EQ(library->GetLinkState(again), kLinkNormal);
  EXPECT_EQ(library->FindMedia(moved), again);
  EXPECT_EQ(library->RenameMediaFile(old, moved, false), 0);
}

TEST_F(ReconnectorTest, OneWalkServesEveryMissingMediaOfARun) {
  const int one = Add("w1/one.jpg");
  const int two = Add("w2/two.jpg");
  const int three = Add("w3/three.jpg");
  // Sixteen folders two levels deep on the first drive.
  for (int d = 0; d < 4; ++d) {
    for (int e = 0; e < 3; ++e) fs::create_directories(drive1 + "/d" + std::to_string(d) + "/s" + std::to_string(e));
  }
  fs::create_directories(drive2 + "/x");
  // The first media is found deepest; the second lies in a folder its
  // search has already listed (a copy further down is not the first met);
  // the third is on the other drive.
  MoveTo(folder.Media("w1/one.jpg"), drive1 + "/d3/s2/one.jpg");
  MoveTo(folder.Media("w2/two.jpg"), drive1 + "/d0/two.jpg");
  fs::copy_file(drive1 + "/d0/two.jpg", drive1 + "/d1/s0/two.jpg");
  MoveTo(folder.Media("w3/three.jpg"), drive2 + "/x/three.jpg");

  CMediaReconnector state = Reconnector();
  ASSERT_EQ(state.FindMissingItems({}), 0);
  ASSERT_EQ(state.GetEntryCount(), 3);

  // Every opening of a directory of the drives is seen through inotify.
  std::vector<std::string> folders = {drive1, drive2};
  for (const auto& entry : fs::recursive_directory_iterator(folder.Folder() / "drive1")) {
    if (entry.is_directory()) folders.push_back(entry.path().string());
  }
  folders.push_back(drive2 + "/x");
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  std::map<int, std::string> watched;
  for (const std::string& path : folders) {
    const int wd = ::inotify_add_watch(watch, path.c_str(), IN_OPEN);
    ASSERT_GE(wd, 0) << path;
    watched[wd] = path;
  }

  EXPECT_TRUE(state.AutoLocate([](int) { return true; }));

  std::map<std::string, int> opened;
  alignas(inotify_event) char buffer[64 * 1024];
  for (;;) {
    const ssize_t got = ::read(watch, buffer, sizeof buffer);
    if (got <= 0) break;
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      // The watched folder itself was opened (not an entry inside it).
      if ((event->mask & IN_OPEN) != 0 && (event->mask & IN_ISDIR) != 0 && event->len == 0) {
        ++opened[watched[event->wd]];
      }
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  ::close(watch);
  EXPECT_EQ(opened[drive1], 1);
  for (const auto& [path, count] : opened) EXPECT_LE(count, 1) << path;

  EXPECT_EQ(state.GetMatchedCount(), 3);
  EXPECT_EQ(state.GetEntries()[0].matchedPath, drive1 + "/d3/s2/one.jpg");
  EXPECT_EQ(state.GetEntries()[1].matchedPath, drive1 + "/d0/two.jpg");
  EXPECT_EQ(state.GetEntries()[2].matchedPath, drive2 + "/x/three.jpg");
  state.Commit(true);
  for (const int id : {one, two, three}) EXPECT_EQ(library->GetLinkState(id), kLinkNormal);

  // The next run walks afresh: folders listed by the last one are listed
  // again.
  fs::rename(drive2 + "/x/three.jpg", drive1 + "/d2/three.jpg");
  state.AddMissingItem(three);
  EXPECT_TRUE(state.AutoLocate([](int) { return true; }));
  EXPECT_EQ(state.GetEntries()[3].matchedPath, drive1 + "/d2/three.jpg");
}

TEST(ReconnectorProgress, NeverGoesBackNorReaches100) {
  struct Case {
    int entry, count, level, folder, folders, last, expected;
  } cases[] = {
      {0, 1, 0, 0, 10, 0, 0},     // the first folder of the first entry
      {1, 2, 0, 0, 1, 0, 66},     // the second of two entries starts at two thirds
      {0, 1, 5, 9, 10, 0, 99},    // deep levels stop at 99
      {0, 2, 1, 0, 4, 50, 50},    // never below the last percent
      {0, 1, 2, 5, 10, 0, 20},    // level 2, half the folders: 2/5 * 0.5 * 100
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CMediaReconnector::ProgressPercent(c.entry, c.count, c.level, c.folder, c.folders, c.last), c.expected)
        << c.entry << " " << c.count << " " << c.level << " " << c.folder;
  }
}

TEST_F(ReconnectorTest, TheWalkFollowsNoSymbolicLinksAndVisitsEachFolderOnce) {
  Add("f/z.jpg");
  MoveTo(folder.Media("f/z.jpg"), drive2 + "/real/z.jpg");
  // A link into the real folder and a loop back to the drive.
  fs::create_directory_symlink(drive2 + "/real", drive1 + "/link");
  fs::create_directory_symlink(drive1, drive1 + "/loop");
  CMediaReconnector state = Reconnector();
  // drive2 listed twice: searched once.
  state.SetSearchRoots({drive1, drive2, drive2});
  ASSERT_EQ(state.FindMissingItems({}), 0);
  state.AutoLocate([](int) { return true; });
  ASSERT_EQ(state.GetMatchedCount(), 1);
  EXPECT_EQ(state.GetEntries()[0].matchedPath, drive2 + "/real/z.jpg");
}

}  // namespace
