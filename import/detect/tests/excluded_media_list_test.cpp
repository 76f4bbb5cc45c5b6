// BlackList.cfg: loading up to the first gap, saving in sorted order
// without touching other keys, the read-only state, long paths, and the
// library's path rule for entries.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "import/detect/excluded_media_list.h"
#include "platform/win/profile.h"
#include "testing/test_support.h"

namespace fs = std::filesystem;

namespace {

// Runs CExcludedMediaList against a real file in a temporary folder of its own and reads the
// result back with the profile call, so the tests see what reached the disk and not just what the
// list holds in memory. Value fetches one key of the [BlackName] section and gives an empty string
// when the key or the file is missing, so an expected "" means the entry was not written. Most
// tests put a list in an inner block, because its destructor saves and the file has to be checked
// after that. The last test shares one list between two threads.
std::string Value(const fs::path& file, const char* key) {
  char buffer[4096];
  GetPrivateProfileString("BlackName", key, "", buffer, sizeof(buffer), file.c_str());
  return buffer;
}

TEST(ExcludedMediaList, KeysLoadUntilTheFirstGapAndSaveInSortedOrder) {
  const fs::path file = corvala::testing::MakeTempDir("black") / "BlackList.cfg";
  {
    // The block closes the stream, so the text is on disk before the list reads it.
    std::ofstream out(file);
    out << "[BlackName]\n0=/m/z.jpg\n1=/m/a.jpg\n3=/m/late.jpg\n[Other]\nx=1\n";
  }
  {
    // Keys 0 and 1 load; key 2 is missing, so reading stops there and key 3 is not seen.
    CExcludedMediaList list(file.string());
    EXPECT_EQ(list.GetCount(), 2u);
    EXPECT_TRUE(list.Contains("/m/z.jpg"));
    EXPECT_TRUE(list.Contains("/m/a.jpg"));
    EXPECT_FALSE(list.Contains("/m/late.jpg"));
    list.Save();
    // Keys are numbered anew from the sorted paths, so a.jpg moves from key 1 to key 0.
    EXPECT_EQ(Value(file, "0"), "/m/a.jpg");
    EXPECT_EQ(Value(file, "1"), "/m/z.jpg");
    EXPECT_EQ(Value(file, "3"), "/m/late.jpg");  // left as it was
    EXPECT_EQ(Value(file, "2"), "");
  }
  char other[8];
  GetPrivateProfileString("Other", "x", "", other, sizeof(other), file.c_str());
  EXPECT_STREQ(other, "1");
  // Once "2" exists, "3" is read again.
  {
    CExcludedMediaList list(file.string());
    // The sorted paths a, b and z take keys 0 to 2, which closes the gap in front of key 3, so the
    // next load finds four entries.
    list.Add("/m/b.jpg", true);
    EXPECT_EQ(Value(file, "2"), "/m/z.jpg");
  }
  CExcludedMediaList again(file.string());
  EXPECT_EQ(again.GetCount(), 4u);
  EXPECT_TRUE(again.Contains("/m/late.jpg"));
}

TEST(ExcludedMediaList, AddSavesAtOnceOnlyWhenAskedAndTheDestructorSaves) {
  const fs::path file = corvala::testing::MakeTempDir("black") / "BlackList.cfg";
  {
    CExcludedMediaList list(file.string());
    EXPECT_EQ(list.GetCount(), 0u);
    EXPECT_FALSE(list.Contains("/x.jpg"));
    list.Add("/p/broken.jpg", true);
    EXPECT_EQ(Value(file, "0"), "/p/broken.jpg");  // before the scan ends
    list.Add("/p/also.jpg", false);
    // Added without saving, so the path is in memory only until the list is destroyed at the end
    // of the block.
    EXPECT_EQ(Value(file, "1"), "");
    // A path already in the list is not added twice, so the count stays at 2.
    list.Add("/p/broken.jpg", false);
    EXPECT_EQ(list.GetCount(), 2u);
  }
  EXPECT_EQ(Value(file, "0"), "/p/also.jpg");
  EXPECT_EQ(Value(file, "1"), "/p/broken.jpg");
}

TEST(ExcludedMediaList, AnEmptyListWritesNothing) {
  const fs::path file = corvala::testing::MakeTempDir("black") / "BlackList.cfg";
  { CExcludedMediaList list(file.string()); }
  EXPECT_FALSE(fs::exists(file));
}

TEST(ExcludedMediaList, EntriesFollowTheLibrarysPathRule) {
  // The library keeps paths that differ in letter case as two files (they
  // are two files here), so the list does too.
  const fs::path file = corvala::testing::MakeTempDir("black") / "BlackList.cfg";
  CExcludedMediaList list(file.string());
  list.Add("/m/Photo.JPG", false);
  list.Add("/m/Photo.JPG", false);
  EXPECT_EQ(list.GetCount(), 1u);
  EXPECT_TRUE(list.Contains("/m/Photo.JPG"));
  EXPECT_FALSE(list.Contains("/m/photo.jpg"));
}

TEST(ExcludedMediaList, ReadOnlyFilesAndLongPaths) {
  const fs::path file = corvala::testing::MakeTempDir("black") / "BlackList.cfg";
  // The path has 7 + 700 + 12 = 719 characters, well beyond the 260 of MAX_PATH.
  const std::string longPath = "/media/" + std::string(700, 'd') + "/picture.jpg";
  {
    std::ofstream out(file);
    out << "[BlackName]\n0=" << longPath << "\n";
  }
  ::chmod(file.c_str(), 0444);
  CExcludedMediaList list(file.string());
  EXPECT_TRUE(list.Contains(longPath));
  list.Add("/a.jpg", true);
  // The save goes through although the file was set to read-only; "/a.jpg" sorts before "/media/",
  // so the long path moves to key 1.
  EXPECT_EQ(Value(file, "0"), "/a.jpg");
  std::vector<char> buffer(2048);
  GetPrivateProfileString("BlackName", "1", "", buffer.data(), static_cast<DWORD>(buffer.size()), file.c_str());
  EXPECT_EQ(std::string(buffer.data()), longPath);
}

TEST(ExcludedMediaList, TheScanWorkerAddsWhileTheInterfaceReads) {
  const fs::path file = corvala::testing::MakeTempDir("black") / "BlackList.cfg";
  CExcludedMediaList list(file.string());
  std::thread adder([&list] {
    // Saves happen at 0, 100 and 200, so writes to the file also overlap with the lookups below.
    for (int i = 0; i < 300; ++i) list.Add("/s/" + std::to_string(i) + ".jpg", i % 100 == 0);
  });
  int seen = 0;
  // How many lookups find the entry depends on timing; the exact result is the count of 300 after
  // the join.
  for (int i = 0; i < 3000; ++i) seen += list.Contains("/s/5.jpg") ? 1 : 0;
  adder.join();
  EXPECT_EQ(list.GetCount(), 300u);
  EXPECT_GE(seen, 0);
}

}  // namespace
