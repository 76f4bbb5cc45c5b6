// The rules of the Export dialog's choices: the backup name's filter, the
// target folder's cuts, the drive and size entries, the resize box, the
// image format and the media folders of the kinds.

#include <gtest/gtest.h>

#include <string>

#include "export/backup/backup_target.h"

namespace {

TEST(BackupRulesTest, NameFilterDropsWhatAFileNameMayNotHold) {
  const struct {
    const char* typed;
    const char* kept;
  } cases[] = {
      {"My Media BackUp", "My Media BackUp"},
      {"a.b/c", "abc"},
      {"\"*.:<>?\\|", ""},
      {"12102007_1530", "12102007_1530"},
      {"Fe\xCC\x81te d'\xC3\xA9t\xC3\xA9", "Fe\xCC\x81te d'\xC3\xA9t\xC3\xA9"},  // UTF-8 kept whole
  };
  for (const auto& c : cases) EXPECT_EQ(FilterBackupName(c.typed), c.kept) << c.typed;
}

TEST(BackupRulesTest, TargetFolderCutsTheNameThenTheFolder) {
  const struct {
    std::size_t base;
    std::size_t name;
    std::size_t length;  // of the target folder
    std::size_t nameKept;
  } cases[] = {
      {20, 15, 36, 15},     // base/name
      {190, 45, 221, 30},   // over 230: the name's first 30
      {190, 40, 230, 40},   // 230 is not over: the whole name, then the folder cut to 230
      {229, 0, 229, 0},     // no name: the base alone
      {240, 10, 230, 10},   // a long base: cut to 230
  };
  for (const auto& c : cases) {
    const std::string base = "/" + std::string(c.base - 1, 'b');
    const std::string name(c.name, 'n');
    const std::string target = BackupTargetFolder(base, name);
    EXPECT_EQ(target.size(), c.length) << c.base << " + " << c.name;
    EXPECT_LE(target.size(), kBackupTargetLimit);
    if (c.name > 0 && target.size() > c.base + 1) {
      EXPECT_EQ(target.substr(0, c.base + 1), base + "/");
      EXPECT_EQ(target.substr(c.base + 1), name.substr(0, std::min(c.nameKept, target.size() - c.base - 1)));
    }
  }
  // The cut never splits a character.
  const std::string accented = "/" + std::string(228, 'b') + "\xC3\xA9";
  EXPECT_EQ(BackupTargetFolder(accented, ""), "/" + std::string(228, 'b'));
}

TEST(BackupRulesTest, EntriesOfTheDriveAndSizeLists) {
  EXPECT_EQ(BackupDriveEntry('E', "VENDOR", "DVD RW 9"), "E: VENDOR DVD RW 9");
  const char* sizes[] = {"200 x 150 Pixels", "320 x 240 Pixels", "400 x 300 Pixels", "640 x 480 Pixels",
                         "800 x 600 Pixels", "1024 x 768 Pixels", "1280 x 960 Pixels"};
  for (std::size_t i = 0; i < std::size(kBackupResizeLengths); ++i) {
    EXPECT_EQ(BackupSizeEntry(kBackupResizeLengths[i]), sizes[i]);
  }
}

TEST(BackupRulesTest, ResizeBoxFitsTheLongerSide) {
  const struct {
    int width, height, length, boxWidth, boxHeight;
  } cases[] = {
      {1600, 1200, 800, 800, 600}, {1200, 1600, 800, 600, 800}, {1000, 1000, 320, 320, 320},
      {1001, 333, 200, 200, 66},   {4000, 3, 200, 200, 1},       {3, 4000, 1024, 1, 1024},
  };
  for (const auto& c : cases) {
    int w = 0;
    int h = 0;
    ASSERT_TRUE(BackupResizeBox(c.width, c.height, c.length, &w, &h)) << c.width << "x" << c.height;
    EXPECT_EQ(w, c.boxWidth) << c.width << "x" << c.height;
    EXPECT_EQ(h, c.boxHeight) << c.width << "x" << c.height;
  }
  int w = 0;
  int h = 0;
  EXPECT_FALSE(BackupResizeBox(0, 600, 800, &w, &h));
  EXPECT_FALSE(BackupResizeBox(800, 0, 800, &w, &h));
}

TEST(BackupRulesTest, ImageFormatAndMediaFolders) {
  EXPECT_EQ(BackupImageFormat("/tmp/a.iso"), 0);
  EXPECT_EQ(BackupImageFormat("/tmp/a.ISO"), 0);
  EXPECT_EQ(BackupImageFormat("/tmp/a.cdi"), 1);
  EXPECT_EQ(BackupImageFormat("/tmp.iso/a"), 1);
  EXPECT_EQ(BackupFolderName(kBackupKindPicture), "Picture");
  EXPECT_EQ(BackupFolderName(kBackupKindVideo), "Video");
  EXPECT_EQ(BackupFolderName(kBackupKindAudio), "Music");
  EXPECT_EQ(BackupFolderName(kBackupKindDocument), "Document");
  EXPECT_EQ(BackupFolderName(kBackupKindScene), "");
  EXPECT_EQ(BackupFolderName(kBackupKindUnknown), "");
}

}  // namespace
