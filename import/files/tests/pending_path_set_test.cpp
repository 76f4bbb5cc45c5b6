// The pending set of the watched folders' additions: each path once, in
// the order it came, removals and renames of files and folders (on
// separator boundaries), a burst that leaves many dead entries behind, and
// taking the set.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "import/files/pending_path_set.h"

namespace {

struct PendingStep {
  char op;  // 'a' add, 'r' remove, 'n' rename (path to target)
  std::string path;
  std::string target;
};

struct PendingCase {
  const char* name;
  std::vector<PendingStep> steps;
  std::vector<std::string> expected;
};

TEST(PendingPathSetTest, AddsRemovalsAndRenamesKeepEachPathOnceInOrder) {
  const std::vector<PendingCase> cases = {
      {"each path once, first place kept",
       {{'a', "/w/a.jpg", ""}, {'a', "/w/b.jpg", ""}, {'a', "/w/a.jpg", ""}},
       {"/w/a.jpg", "/w/b.jpg"}},
      {"a file removed",
       {{'a', "/w/a.jpg", ""}, {'a', "/w/b.jpg", ""}, {'r', "/w/a.jpg", ""}},
       {"/w/b.jpg"}},
      {"a removed file that comes again goes to the end",
       {{'a', "/w/a.jpg", ""}, {'a', "/w/b.jpg", ""}, {'r', "/w/a.jpg", ""}, {'a', "/w/a.jpg", ""}},
       {"/w/b.jpg", "/w/a.jpg"}},
      {"a folder removed takes what lies below it, not its namesakes",
       {{'a', "/w/P/a.jpg", ""},
        {'a', "/w/P2/b.jpg", ""},
        {'a', "/w/P/deep/c.jpg", ""},
        {'a', "/w/d.jpg", ""},
        {'r', "/w/P/", ""}},
       {"/w/P2/b.jpg", "/w/d.jpg"}},
      {"a removal of something that does not wait changes nothing",
       {{'a', "/w/a.jpg", ""}, {'r', "/w/a", ""}, {'r', "/x", ""}},
       {"/w/a.jpg"}},
      {"a file renamed goes to the end under its new name",
       {{'a', "/w/a.jpg", ""}, {'a', "/w/b.jpg", ""}, {'n', "/w/a.jpg", "/w/c.jpg"}},
       {"/w/b.jpg", "/w/c.jpg"}},
      {"a file renamed over one that waits is kept once",
       {{'a', "/w/a.jpg", ""}, {'a', "/w/b.jpg", ""}, {'n', "/w/a.jpg", "/w/b.jpg"}},
       {"/w/b.jpg"}},
      {"a folder renamed moves what lies below it, in its order",
       {{'a', "/w/P/a.jpg", ""},
        {'a', "/w/Q.jpg", ""},
        {'a', "/w/P/sub/b.jpg", ""},
        {'a', "/w/P2/c.jpg", ""},
        {'n', "/w/P", "/w/R"}},
       {"/w/Q.jpg", "/w/P2/c.jpg", "/w/R/a.jpg", "/w/R/sub/b.jpg"}},
      {"a rename of something that does not wait changes nothing",
       {{'a', "/w/a.jpg", ""}, {'n', "/w/x.jpg", "/w/y.jpg"}},
       {"/w/a.jpg"}},
  };
  for (const PendingCase& c : cases) {
    SCOPED_TRACE(c.name);
    CPendingPathSet set;
    for (const PendingStep& step : c.steps) {
      if (step.op == 'a') {
        set.Add(step.path);
      } else if (step.op == 'r') {
        set.RemoveBelow(step.path);
      } else {
        set.RenameBelow(step.path, step.target);
      }
    }
    EXPECT_EQ(set.Paths(), c.expected);
    EXPECT_EQ(set.Size(), c.expected.size());
    for (const std::string& path : c.expected) EXPECT_TRUE(set.Contains(path));
    EXPECT_EQ(set.Take(), c.expected);
    EXPECT_TRUE(set.Empty());
    EXPECT_TRUE(set.Paths().empty());
  }
}

TEST(PendingPathSetTest, ABurstWithRemovalsBetweenKeepsTheRightPaths) {
  CPendingPathSet set;
  std::vector<std::string> expected;
  // 20,000 files, every second one removed again and every tenth reported
  // twice: the dead entries are dropped along the way.
  for (int i = 0; i < 20000; ++i) {
    const std::string path = "/card/DCIM/" + std::to_string(i / 1000) + "/IMG_" + std::to_string(i) + ".jpg";
    EXPECT_TRUE(set.Add(path));
    if (i % 10 == 0) {
      EXPECT_FALSE(set.Add(path));
    }
    if (i % 2 == 1) {
      set.RemoveBelow(path);
    } else {
      expected.push_back(path);
    }
  }
  EXPECT_EQ(set.Size(), expected.size());
  EXPECT_EQ(set.Paths(), expected);
  // One folder of them goes.
  set.RemoveBelow("/card/DCIM/3");
  std::erase_if(expected, [](const std::string& path) { return path.rfind("/card/DCIM/3/", 0) == 0; });
  EXPECT_EQ(set.Take(), expected);
  EXPECT_TRUE(set.Empty());
}

}  // namespace
