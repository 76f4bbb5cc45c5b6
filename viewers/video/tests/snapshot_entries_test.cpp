// The snapshot dialog's checks: the size range, optical folders and
// folders that cannot be made.

#include "viewers/video/snapshot_entries.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "testing/test_support.h"

namespace {

namespace fs = std::filesystem;

// Only digits are taken, at most four of them: 0007 gives 7, while 12345 gives -1, as do an empty
// field, a sign, a space or a letter. Zero is a valid number here and is refused later by the size
// range.
TEST(SnapshotEntries, SizeFields) {
  const struct {
    const char* text;
    int value;
  } cases[] = {{"320", 320}, {"3999", 3999}, {"0", 0}, {"0007", 7}, {"", -1}, {"12345", -1}, {"-1", -1},
               {"3e2", -1},  {" 32", -1}};
  for (const auto& c : cases) EXPECT_EQ(ParseSnapshotSizeField(c.text), c.value) << c.text;
}

TEST(SnapshotEntries, OkTable) {
  const fs::path root = corvala::testing::MakeTempDir("snapshot_entries");
  const std::string blocker = (root / "file").string();
  std::ofstream(blocker) << "x";
  const std::string optical = (root / "disc").string();
  const SnapshotDriveType driveType = [&](std::string_view path) -> unsigned {
    // True only when the path starts with the disc folder, so folders inside it count as optical
    // too.
    return std::string(path).rfind(optical, 0) == 0 ? 5u : 3u;
  };
  const struct {
    const char* name;
    std::string folder;
    bool keepSize;
    const char* width;
    const char* height;
    // 0 means accepted; otherwise it is the constant for the text that explains the refusal.
    unsigned refusal;
  } cases[] = {
      {"largest size", (root / "a").string(), false, "3999", "2999", 0},
      {"smallest size", (root / "a").string(), false, "1", "1", 0},
      {"too wide", (root / "refused").string(), false, "4000", "2999", kSnapshotSizeRangeText},
      {"too tall", (root / "refused").string(), false, "3999", "3000", kSnapshotSizeRangeText},
      {"zero width", (root / "refused").string(), false, "0", "240", kSnapshotSizeRangeText},
      {"empty height", (root / "refused").string(), false, "320", "", kSnapshotSizeRangeText},
      {"keep size ignores the fields", (root / "b").string(), true, "", "9999", 0},
      {"optical folder", optical + "/shots", true, "320", "240", kSnapshotOpticalFolderText},
      {"folder under a file", blocker + "/shots", true, "320", "240", kSnapshotFolderFailedText},
      {"no folder", "", true, "320", "240", kSnapshotFolderFailedText},
      {"nested new folder", (root / "c" / "d" / "e").string(), false, "320", "240", 0},
  };
  for (const auto& c : cases) {
    CSnapshotEntries entries{c.folder, c.keepSize, c.width, c.height};
    // Starts below zero, so the checks at the end of the loop show that both values are written on
    // refusal too, and that an empty field doesn't come out as -1.
    int width = -7, height = -7;
    EXPECT_EQ(AcceptSnapshotEntries(entries, driveType, &width, &height), c.refusal) << c.name;
    // The size is checked before the folder is made. The rows with a bad size share one folder
    // name, so a folder made by any of them would show up here.
    if (c.refusal == 0) {
      EXPECT_TRUE(fs::is_directory(c.folder)) << c.name;
    } else if (c.refusal == kSnapshotSizeRangeText) {
      // A refused size makes no folder.
      EXPECT_FALSE(fs::exists(c.folder)) << c.name;
    }
    EXPECT_GE(width, 0);
    EXPECT_GE(height, 0);
  }
  EXPECT_EQ(CheckSnapshotFolderChoice(optical, driveType), kSnapshotOpticalFolderText);
  EXPECT_EQ(CheckSnapshotFolderChoice(root.string(), driveType), 0u);
  // Without a drive type function the check still works and takes the folder.
  EXPECT_EQ(CheckSnapshotFolderChoice(root.string(), nullptr), 0u);
}

}  // namespace
