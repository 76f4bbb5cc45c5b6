/*
 * Checks how the program folder and the user data folder are found, and how paths are split and
 * joined when they may hold both slash and backslash. The folder tests compare with the running
 * test binary and with environment variables overridden for one scope.
 */
#include "platform/win/module_path.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/scoped_env.h"
#include "testing/test_support.h"

namespace {

using corvala::testing::CScopedEnv;

TEST(WinProgramFolder, IsTheFolderOfTheRunningExecutable) {
  auto exe = corvala::testing::SelfExecutable();
  EXPECT_EQ(GetProgramPath(), exe.string());
  EXPECT_EQ(GetProgramFolder(), exe.parent_path().string());
}

TEST(WinUserDataFolder, FollowsXdgDataHomeOrHome) {
  const std::string kTail = "/Tervel ZUZ OdaDuv/RodEdu Reriro";
  {
    // The variable ends in a slash, which must not be doubled when the tail is appended.
    CScopedEnv data("XDG_DATA_HOME", "/data/share/");
    EXPECT_EQ(GetUserDataFolder(), "/data/share" + kTail);
  }
  CScopedEnv home("HOME", "/home/someone");
  // Unset, empty and relative values are passed over in favour of HOME, which stays overridden for
  // the whole loop.
  for (const char* unusable : {static_cast<const char*>(nullptr), "", "relative/share"}) {
    CScopedEnv data("XDG_DATA_HOME", unusable);
    EXPECT_EQ(GetUserDataFolder(), "/home/someone/.local/share" + kTail) << (unusable ? unusable : "unset");
  }
}

TEST(WinPathHelpers, SplitOnBothSeparators) {
  const struct {
    const char* path;
    const char* file_name;
    const char* folder;
    const char* extension;
    const char* stem;
  } cases[] = {
      {"C:\\Pictures\\Summer\\beach.JPG", "beach.JPG", "C:\\Pictures\\Summer", ".JPG", "beach"},
      {"/home/u/a.b/c", "c", "/home/u/a.b", "", "c"},
      {"/file.txt", "file.txt", "/", ".txt", "file"},
      {"\\file.txt", "file.txt", "\\", ".txt", "file"},
      {"name.tar.gz", "name.tar.gz", "", ".gz", "name.tar"},
      {"dir/sub\\mixed.png", "mixed.png", "dir/sub", ".png", "mixed"},
      {"folder\\", "", "folder", "", ""},
      {"trailing.", "trailing.", "", ".", "trailing"},
      {".hidden", ".hidden", "", ".hidden", ""},
      {"", "", "", "", ""},
  };
  // Stem plus extension gives the file name in each row: name.tar.gz splits at its last dot into
  // name.tar and .gz. A folder keeps its separator only when it is the root.
  for (const auto& c : cases) {
    EXPECT_EQ(PathFileName(c.path), c.file_name) << c.path;
    EXPECT_EQ(PathFolder(c.path), c.folder) << c.path;
    EXPECT_EQ(PathExtension(c.path), c.extension) << c.path;
    EXPECT_EQ(PathStem(c.path), c.stem) << c.path;
  }
  EXPECT_EQ(PathJoin("a", "b"), "a/b");
  EXPECT_EQ(PathJoin("a/", "b"), "a/b");
  EXPECT_EQ(PathJoin("C:\\x\\", "y"), "C:\\x\\y");
  EXPECT_EQ(PathJoin("", "b"), "b");
  EXPECT_EQ(ToSlashSeparators("C:\\a\\b/c"), "C:/a/b/c");
}

}  // namespace
