// The recursive media scan: collecting, counting with a limit, skipped
// entries and link loops; the walk over the caller's choice of files.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "library/helpers/folder_scan.h"
#include "testing/test_support.h"

namespace fs = std::filesystem;

namespace {

// Runs the folder scans over real directory trees in a temporary folder. Touch makes a one-byte
// file along with its parent folders, the fixture lays out a small tree with it, and Collect turns
// a scan's path list into strings that can be compared. The fixture tree holds four supported
// files, and the totals in the tests are those four plus whatever a test adds. The scans take
// either a list, a counter or both, and the tests cover each of these uses.
void Touch(const fs::path& path) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "x";
}

std::vector<std::string> Collect(const fs::path& folder) {
  CPathList list;
  // No counter is passed, and the limit of 0 has no effect because a list is given.
  ScanFolderForMedia(folder.string(), &list, nullptr, 0);
  std::vector<std::string> paths;
  for (int i = 0; i < list.GetUpper(); ++i)
    if (list.GetAt(i)) paths.push_back(*list.GetAt(i));
  return paths;
}

class FolderScan : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = corvala::testing::MakeTempDir("scan");
    Touch(root_ / "a.jpg");
    Touch(root_ / "notes.txt");
    // The upper-case extension checks that case is ignored; the .dat file below counts because
    // this scan is not restricted.
    Touch(root_ / "sub" / "B.MPG");
    Touch(root_ / "sub" / "clip.dat");
    Touch(root_ / "sub" / "deeper" / "c.png");
    Touch(root_ / "sub" / "deeper" / "song.mp3");
    fs::create_directories(root_ / "empty");
  }
  fs::path root_;
};

TEST_F(FolderScan, CollectsEverySupportedFileAtEveryDepth) {
  const std::vector<std::string> expected = {
      (root_ / "a.jpg").string(), (root_ / "sub" / "B.MPG").string(), (root_ / "sub" / "clip.dat").string(),
      (root_ / "sub" / "deeper" / "c.png").string()};
  std::vector<std::string> found = Collect(root_);
  // Both sides are sorted, so this test does not depend on the order in which the scan visits
  // folders.
  std::sort(found.begin(), found.end());
  std::vector<std::string> sorted = expected;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(found, sorted);
}

TEST_F(FolderScan, CountingWithoutListStopsAtTheLimit) {
  // Fifteen more pictures, p100.jpg to p114.jpg, bring the tree to 19, well past the limit of 10
  // used next.
  for (int i = 0; i < 15; ++i) Touch(root_ / "many" / ("p" + std::to_string(100 + i) + ".jpg"));
  int count = 0;
  ScanFolderForMedia(root_.string(), nullptr, &count, 10);
  EXPECT_EQ(count, 10);

  count = 0;
  ScanFolderForMedia(root_.string(), nullptr, &count, 1000);
  EXPECT_EQ(count, 19);

  // With a list the limit does not stop the scan.
  CPathList list;
  count = 0;
  ScanFolderForMedia(root_.string(), &list, &count, 10);
  EXPECT_EQ(count, 19);
  EXPECT_EQ(list.GetCount(), 19);
}

TEST_F(FolderScan, LinkLoopEndsAndEachFolderIsScannedOnce) {
  // Both links close a cycle: one leads from sub to the root, the other from deeper back to sub.
  // Following them blindly would count the same files again under longer paths.
  fs::create_directory_symlink(root_, root_ / "sub" / "back_to_root");
  fs::create_directory_symlink(root_ / "sub", root_ / "sub" / "deeper" / "up");
  // The name has a supported extension but its target does not exist, so it must not add to the
  // count.
  fs::create_symlink(root_ / "missing.jpg", root_ / "dangling.jpg");
  int count = 0;
  // The limit is far above the four files, so it cannot be what ends a looping scan.
  ScanFolderForMedia(root_.string(), nullptr, &count, 1000000);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(Collect(root_).size(), 4u);
}

TEST_F(FolderScan, SkipsPathsTooLongForAPathBlockAndSpecialFiles) {
  // A folder name that brings the file's path past 259 bytes.
  const std::size_t room = 259 - root_.string().size() - std::string("/").size() - std::string("/a.jpg").size();
  // With a root of 30 bytes, room is 259 - 30 - 1 - 6 = 222. A folder name of 223 bytes makes the
  // file's path 260 bytes, one too many, while the 222-byte name below gives exactly 259.
  const fs::path longFolder = root_ / std::string(room + 1, 'd');
  Touch(longFolder / "a.jpg");
  const fs::path fitting = root_ / std::string(room, 'e');
  Touch(fitting / "a.jpg");
  ASSERT_EQ((fitting / "a.jpg").string().size(), 259u);
  // A pipe with a picture's name shows that the extension alone is not enough; opening it to read
  // would wait for a writer.
  ASSERT_EQ(mkfifo((root_ / "pipe.jpg").c_str(), 0600), 0);
  std::vector<std::string> found = Collect(root_);
  // The fixture's four files and the one whose path is exactly 259 bytes.
  EXPECT_EQ(found.size(), 5u);
  EXPECT_EQ(std::count(found.begin(), found.end(), (root_ / "pipe.jpg").string()), 0);
  EXPECT_EQ(std::count(found.begin(), found.end(), (fitting / "a.jpg").string()), 1);
  EXPECT_EQ(std::count(found.begin(), found.end(), (longFolder / "a.jpg").string()), 0);
}

// The walk with the caller's choice: every file it takes, in byte order of
// names at every depth, and the files it refused apart from hidden ones.
TEST_F(FolderScan, TheCallersChoiceTakesItsFilesAndListsTheVisibleOthers) {
  // Hidden entries are left out of the refused list only: kept.mp3 in the hidden folder is still
  // taken, while thumb.txt beside it is not reported.
  Touch(root_ / ".hidden.txt");
  Touch(root_ / ".cache" / "thumb.txt");
  Touch(root_ / ".cache" / "kept.mp3");
  CPathList list;
  std::vector<std::string> others;
  ScanFolderForFiles(
      root_.string(), [](std::string_view path) { return path.size() > 4 && path.substr(path.size() - 4) == ".mp3"; },
      &list, &others);
  std::vector<std::string> taken;
  for (int i = 0; i < list.GetUpper(); ++i) taken.push_back(*list.GetAt(i));
  // The dot sorts before the letters, so .cache comes ahead of sub.
  EXPECT_EQ(taken, (std::vector<std::string>{(root_ / ".cache" / "kept.mp3").string(),
                                             (root_ / "sub" / "deeper" / "song.mp3").string()}));
  // Byte order puts upper case first, hence B.MPG before clip.dat.
  EXPECT_EQ(others, (std::vector<std::string>{(root_ / "a.jpg").string(), (root_ / "notes.txt").string(),
                                              (root_ / "sub" / "B.MPG").string(), (root_ / "sub" / "clip.dat").string(),
                                              (root_ / "sub" / "deeper" / "c.png").string()}));
}

TEST(FolderScanEdges, MissingFolderAndFileGiveNothing) {
  int count = 0;
  ScanFolderForMedia("/nonexistent/folder/for/scan", nullptr, &count, 10);
  EXPECT_EQ(count, 0);
  const fs::path file = corvala::testing::WriteTempFile("lone.jpg", std::string("x"));
  // A file given in place of a folder is not counted itself, even though its extension is
  // supported.
  ScanFolderForMedia(file.string(), nullptr, &count, 10);
  EXPECT_EQ(count, 0);
}

}  // namespace
