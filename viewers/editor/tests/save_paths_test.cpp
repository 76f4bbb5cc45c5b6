// The save rules without windows: the pictures that may be overwritten,
// the "_fixed" names, shortening a path for the dialog's display (with
// multi-byte names), and writing a picture so that a failed write leaves
// the old file as it was.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "imaging/codecs/image_files.h"
#include "testing/file_size_limit.h"
#include "viewers/editor/picture_writer.h"
#include "viewers/editor/save_paths.h"
#include "viewers/editor/tests/editor_test_support.h"

namespace {

namespace fs = std::filesystem;

TEST(SavePathsTest, OnlySixPictureTypesMayBeOverwritten) {
  for (const char* path : {"/p/a.jpg", "/p/a.JPEG", "/p/a.bmp", "/p/a.Png", "/p/a.tga", "/p/a.pcx"}) {
    EXPECT_TRUE(CanOverwritePicture(path)) << path;
  }
  for (const char* path : {"/p/a.gif", "/p/a.tif", "/p/a.tiff", "/p/a", "/p/x.png/a", "/p/a.jpg.bak", ""}) {
    EXPECT_FALSE(CanOverwritePicture(path)) << path;
  }
}

TEST(SavePathsTest, FixedNamesLookForTheSuffixInTheFileNameOnly) {
  struct Case {
    const char* path;
    const char* fixed;
  } cases[] = {
      {"/p/a.png", "/p/a_fixed.jpg"},
      {"/p/a_fixed.jpg", "/p/a_fixed.jpg"},           // its own path again
      {"/p/x_fixed/a.png", "/p/x_fixed/a_fixed.jpg"},  // a folder's suffix does not count
      {"/p/a.gif", "/p/a_fixed.jpg"},
      {"/p/a.tif", "/p/a_fixed.jpg"},
      {"/p.d/name", "/p.d/name_fixed.jpg"},
      {"/p/a.b.c.PNG", "/p/a.b.c_fixed.jpg"},
      {"C:\\x_fixed\\b.bmp", "C:\\x_fixed\\b_fixed.jpg"},
      {"/p/Ferienbild_ü.png", "/p/Ferienbild_ü_fixed.jpg"},
  };
  for (const Case& c : cases) EXPECT_EQ(FixedNameFor(c.path), c.fixed) << c.path;
}

TEST(SavePathsTest, ShortenPathCutsTheFolderPartOrTheLastNameAndNeverASequence) {
  struct Case {
    const char* path;
    int limit;
    const char* shown;
  } cases[] = {
      {"/home/user/pictures/holiday.jpg", 20, "/home.../holiday.jpg"},
      {"/a/averyveryverylongname.jpg", 15, "For .../averyve"},
      {"picture.jpg", 10, "For ...pic"},          // no separator: from the start
      {"/abc/defgh.jpg", 12, "For .../defg"},     // a head below 1
      {"/abc/defgh.jpg", 3, "For ..."},           // a limit below 7
      {"/abc/defgh.jpg", -40, "For ..."},
      {"/фото/отпуск/море.jpg", 18, "/фото/.../море.jpg"},
      {"/фото/отпуск/море.jpg", 14, "/ф.../море.jpg"},
      {"/日本の写真ファイル.png", 10, "For .../日本"},
      {"C:\\Users\\x\\Pictures\\photo.png", 22, "C:\\Users\\...\\photo.png"},
      {"", 5, "..."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShortenPath(c.path, c.limit), c.shown) << c.path << " " << c.limit;
    EXPECT_LE(Utf8Length(ShortenPath(c.path, c.limit)), std::max(c.limit, 7));
  }
  // A sequence cut short at the end counts byte by byte and is copied as
  // it is.
  EXPECT_EQ(ShortenPath("/a/b/cut\xE6\x97", 10), "/.../cut\xE6\x97");
  EXPECT_EQ(Utf8Length("\xE6\x97"), 2);
  EXPECT_EQ(Utf8Length("море"), 4);
}

TEST(SavePathsTest, TheDisplayShowsTheWholePathUnlessItIsTooWide) {
  const std::string path = "/home/user/pictures/holiday.jpg";  // 31 characters
  EXPECT_EQ(PathForDisplay(path, 31 * 7, 84), "/home.../holiday.jpg");  // m = 12: 20 < 31
  EXPECT_EQ(PathForDisplay(path, 31 * 7, 161), path);                 // m = 23: 31 is not below 31
  EXPECT_EQ(PathForDisplay(path, 30, 84), path);                      // average width 0
  EXPECT_EQ(PathForDisplay("", 0, 84), "");
}

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::size_t EntriesIn(const fs::path& folder) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}


TEST(PictureWriterTest, AWriteReplacesTheTargetWholeInItsOwnFormatOrLeavesItByteForByte) {
  const fs::path folder = corvala::testing::MakeTempDir("writer");
  auto picture = editor_test::VariedImage(300, 200);
  auto other = editor_test::SolidImage(300, 200, 10, 20, 30);
  const fs::path target = folder / "a.png";
  ASSERT_TRUE(SaveImageFile(target.c_str(), *picture, 90));
  ::chmod(target.c_str(), 0640);

  // A PNG stays a PNG, its mode kept, nothing left beside it.
  ASSERT_TRUE(WritePictureReplacing(target.string(), *other, 90, {}));
  EXPECT_EQ(ReadBytes(target).substr(1, 3), "PNG");
  auto back = LoadImageFile(target.c_str(), -1, -1, 0, 32, true);
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(editor_test::SamePixels(*back, *other));
  struct stat info {};
  ::stat(target.c_str(), &info);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  EXPECT_EQ(EntriesIn(folder), 1u);

  // A write cut short by the file size limit.
  const std::string before = ReadBytes(target);
  {
    corvala::testing::FileSizeLimit limit(1000);
    EXPECT_FALSE(WritePictureReplacing(target.string(), *picture, 90, {}));
  }
  EXPECT_EQ(ReadBytes(target), before);
  EXPECT_EQ(EntriesIn(folder), 1u);

  // A read-only target is not replaced.
  ::chmod(target.c_str(), 0444);
  EXPECT_FALSE(WritePictureReplacing(target.string(), *picture, 90, {}));
  EXPECT_EQ(ReadBytes(target), before);
  EXPECT_EQ(EntriesIn(folder), 1u);

  // A new JPEG; no folder or no picture type: nothing.
  EXPECT_TRUE(WritePictureReplacing((folder / "b_fixed.jpg").string(), *picture, 90, {}));
  EXPECT_EQ(ReadBytes(folder / "b_fixed.jpg").substr(0, 2), "\xFF\xD8");
  EXPECT_FALSE(WritePictureReplacing((folder / "missing" / "c.jpg").string(), *picture, 90, {}));
  EXPECT_FALSE(WritePictureReplacing((folder / "c.txt").string(), *picture, 90, {}));
  EXPECT_EQ(EntriesIn(folder), 2u);
}

}  // namespace
