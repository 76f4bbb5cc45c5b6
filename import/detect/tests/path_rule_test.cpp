// The one path rule of the watcher, the excluded list and the detection
// code: the library's comparison, folders on separator boundaries.

#include <gtest/gtest.h>

#include "import/detect/path_rule.h"
#include "library/storage/path_index.h"

namespace {

// Runs fixed path strings through the rule, without touching the disk, and holds IsSamePath to
// whatever a CPathIndex answers for the same pair.
TEST(PathRule, FoldersMatchOnlyOnSeparatorBoundaries) {
  struct Case {
    const char* path;
    const char* folder;
    bool inside;
  };
  // A folder counts as inside itself, case matters, and an empty folder contains nothing.
  // "/m/Pics2/a.jpg" starts with the text "/m/Pics", yet the next character is no separator, so it
  // is outside.
  const Case cases[] = {
      {"/m/Pics/a.jpg", "/m/Pics", true},   {"/m/Pics/a.jpg", "/m/Pics/", true},
      {"/m/Pics", "/m/Pics", true},         {"/m/Pics2/a.jpg", "/m/Pics", false},
      {"/m/Pic", "/m/Pics", false},         {"/m/Pics/x/y.jpg", "/m/Pics", true},
      {"/anything", "/", true},             {"/m/pics/a.jpg", "/m/Pics", false},
      {"C:\\Pics\\a.jpg", "C:\\Pics", true}, {"/m/Pics/a.jpg", "", false},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(IsPathInFolder(test.path, test.folder), test.inside) << test.path << " in " << test.folder;
  }
}

TEST(PathRule, SamePathAgreesWithTheLibrarysIndex) {
  const char* pairs[][2] = {{"/a/b.jpg", "/a/b.jpg"}, {"/a/B.jpg", "/a/b.jpg"}, {"/a/b", "/a/b/"}};
  for (const auto& pair : pairs) {
    CPathIndex index;
    index.Insert(pair[0], 1);
    // Find gives 1 only if the index takes both spellings as one path.
    EXPECT_EQ(IsSamePath(pair[0], pair[1]), index.Find(pair[1]) == 1) << pair[0] << " / " << pair[1];
  }
  EXPECT_EQ(TrimTrailingSeparators("/a/b//"), "/a/b");
  // The root is nothing but a separator and must survive the trim.
  EXPECT_EQ(TrimTrailingSeparators("/"), "/");
}

}  // namespace
