// The folder writer: kinds into their media folders, unique names, the
// "tmp." names of long destinations, resized pictures as JPEG, and the
// count of files left out.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "export/backup/backup_folder_writer.h"
#include "imaging/codecs/image_files.h"
#include "imaging/model/image_buffer.h"
#include "library/tests/exif_jpeg_maker.h"
#include "testing/test_support.h"

namespace {

namespace fs = std::filesystem;

// Runs CBackupFolderWriter on a temporary folder tree and checks the names and bytes it leaves on
// disk. A test sets the target first, then either hands AddFile a source made by the fixture, or
// hands SaveResizedPicture an image held in memory with a source path. The results are read back
// whole as bytes or loaded again as pictures. A file that is missing reads as an empty string, so
// a match with non-empty content also proves that the file exists.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class BackupFolderWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_root = corvala::testing::MakeTempDir("backup-writer");
    m_sources = m_root / "sources";
    fs::create_directories(m_sources);
    // Neither "Exports" nor the folder below it is made here, so SetTarget has to create both
    // levels.
    m_target = m_root / "Exports" / "My Media BackUp";
  }
  // The parent folders are made on demand, so "one/a.jpg" and "two/a.jpg" can share a name. The
  // stream is a temporary that closes at the end of its statement, so the content is on disk
  // before the path is returned.
  std::string Source(const std::string& relative, const std::string& content) {
    const fs::path path = m_sources / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
    return path.string();
  }

  fs::path m_root;
  fs::path m_sources;
  fs::path m_target;
};

TEST_F(BackupFolderWriterTest, KindsGoToTheirFoldersAndOthersToTheRoot) {
  CBackupFolderWriter writer;
  writer.SetTarget(m_target.string());
  EXPECT_TRUE(fs::is_directory(m_target));
  const struct {
    const char* file;
    int kind;
    const char* where;
  } cases[] = {
      {"p.jpg", kBackupKindPicture, "Picture/p.jpg"}, {"v.mpg", kBackupKindVideo, "Video/v.mpg"},
      {"m.mp3", kBackupKindAudio, "Music/m.mp3"},     {"d.pdf", kBackupKindDocument, "Document/d.pdf"},
      {"s.mpg", kBackupKindScene, "s.mpg"},           {"u.bin", kBackupKindUnknown, "u.bin"},
  };
  for (const auto& c : cases) {
    const std::string source = Source(c.file, std::string("content of ") + c.file);
    // With a null name the destination takes the source's own file name.
    EXPECT_TRUE(writer.AddFile(source, nullptr, c.kind)) << c.file;
    EXPECT_EQ(ReadAll(m_target / c.where), std::string("content of ") + c.file) << c.where;
  }
  EXPECT_EQ(writer.GetFailedCount(), 0);
}

TEST_F(BackupFolderWriterTest, SameNameTwiceGetsANumber) {
  CBackupFolderWriter writer;
  writer.SetTarget(m_target.string());
  const std::string first = Source("one/a.jpg", "first");
  const std::string second = Source("two/a.jpg", "second");
  const std::string third = Source("three/a.jpg", "third");
  const std::string bare = Source("one/README", "no extension");
  const std::string bareToo = Source("two/README", "again");
  // The order decides the names, as each file meets those already in "Picture": a.jpg, a_1.jpg,
  // a_2.jpg, then README and README_1. The number goes before the extension, or at the end where
  // there is none.
  for (const std::string& source : {first, second, third, bare, bareToo}) {
    EXPECT_TRUE(writer.AddFile(source, nullptr, kBackupKindPicture));
  }
  EXPECT_EQ(ReadAll(m_target / "Picture/a.jpg"), "first");
  EXPECT_EQ(ReadAll(m_target / "Picture/a_1.jpg"), "second");
  EXPECT_EQ(ReadAll(m_target / "Picture/a_2.jpg"), "third");
  EXPECT_EQ(ReadAll(m_target / "Picture/README_1"), "again");
}

TEST_F(BackupFolderWriterTest, LongDestinationsBecomeTmpNames) {
  CBackupFolderWriter writer;
  writer.SetTarget(m_target.string());
  const std::string kindFolder = (m_target / "Video").string() + "/";
  // A name that makes the destination exactly 259 bytes is kept; 260 is not.
  const std::size_t fits = 259 - kindFolder.size();
  const struct {
    std::size_t nameLength;
    bool given;  // as the name argument rather than the source's own name
    std::string expected;
  } cases[] = {
      {fits, false, ""},
      {fits + 1, false, "tmp..mpg"},
      {fits + 1, true, "tmp..mpg"},
      {fits, true, ""},
  };
  for (const auto& c : cases) {
    // Two cases expect "tmp..mpg", and the second would find that name taken if the folder stayed.
    // Removing it after SetTarget also means AddFile must make the kind's folder itself.
    fs::remove_all(m_target / "Video");
    // The four bytes of ".mpg" count towards nameLength, so a length of 200 gives 196 times 'v'
    // plus the extension.
    const std::string name = std::string(c.nameLength - 4, 'v') + ".mpg";
    // The source's own name can be long only when the source folder is short.
    const std::string source = Source(c.given ? "short.mpg" : name, "clip");
    EXPECT_TRUE(writer.AddFile(source, c.given ? name.c_str() : nullptr, kBackupKindVideo));
    const std::string expected = c.expected.empty() ? name : c.expected;
    EXPECT_EQ(ReadAll(m_target / "Video" / expected), "clip") << c.nameLength << " " << c.given;
  }
  // A long target folder is cut to 230 bytes and made.
  const std::string longTarget = (m_root / std::string(250, 't')).string();
  writer.SetTarget(longTarget);
  // The last part alone has 250 bytes, so the cut applies however short the temporary root is. The
  // folder is then looked up under the name GetTarget returns, not the one passed in.
  EXPECT_EQ(writer.GetTarget().size(), kBackupTargetLimit);
  EXPECT_TRUE(fs::is_directory(writer.GetTarget()));
}

TEST_F(BackupFolderWriterTest, ResizedPicturesAreJpegsAndFailuresAreCounted) {
  CBackupFolderWriter writer;
  writer.SetTarget(m_target.string());
  const RgbChannels red{200, 30, 40};
  auto image = CImageBufferFilled(80, 60, 32, &red);
  ASSERT_TRUE(image);
  // These source paths do not exist. The pixels come from the image and the path gives the name,
  // so a missing source is no failure here.
  EXPECT_TRUE(writer.SaveResizedPicture(*image, "/somewhere/shot.png", nullptr, kBackupKindPicture));
  EXPECT_TRUE(writer.SaveResizedPicture(*image, "/elsewhere/shot.png", nullptr, kBackupKindPicture));
  EXPECT_TRUE(writer.SaveResizedPicture(*image, "/x/noext", nullptr, kBackupKindPicture));
  // The extension is replaced by .jpg before the name is made unique, so the second shot.png
  // becomes shot_1.jpg, and a name without an extension gains one.
  for (const char* name : {"shot.jpg", "shot_1.jpg", "noext.jpg"}) {
    auto back = LoadImageFile((m_target / "Picture" / name).c_str(), -1, -1, 0, 32, false);
    ASSERT_TRUE(back) << name;
    EXPECT_EQ(back->GetWidth(), 80);
    EXPECT_EQ(back->GetHeight(), 60);
  }
  EXPECT_EQ(writer.GetFailedCount(), 0);

  // A source that is gone and a picture that cannot be written are counted.
  EXPECT_FALSE(writer.AddFile((m_sources / "gone.mp3").string(), nullptr, kBackupKindAudio));
  // A file named "Picture" stands where the picture folder would go.
  const fs::path blocked = m_root / "Blocked";
  fs::create_directories(blocked);
  std::ofstream(blocked / "Picture") << "not a folder";
  writer.SetTarget(blocked.string());
  EXPECT_FALSE(writer.SaveResizedPicture(*image, "/y/new.png", nullptr, kBackupKindPicture));
  // One failure comes from AddFile and one from SaveResizedPicture. The count runs on across the
  // SetTarget between them.
  EXPECT_EQ(writer.GetFailedCount(), 2);
}

// A resized camera picture keeps its date and camera; it is written upright
// at its new size, and its Exif says so.
TEST_F(BackupFolderWriterTest, ResizedPicturesKeepTheirExifUprightAtTheNewSize) {
  using corvala::testing::CExifFields;
  using corvala::testing::CExifJpegSpec;
  using corvala::testing::ReadExifFields;
  using corvala::testing::WriteExifJpeg;
  CExifJpegSpec spec;
  spec.orientation = 6;  // stored on its side, shown turned a quarter
  spec.pixelDimensions = true;
  const std::string source = (m_sources / "camera" / "DSC0001.JPG").string();
  fs::create_directories(m_sources / "camera");
  ASSERT_TRUE(WriteExifJpeg(source, spec));
  CBackupFolderWriter writer;
  writer.SetTarget(m_target.string());
  const RgbChannels grey{120, 120, 120};
  // The caller hands over pixels that are already turned, 60 wide and 80 high. Here the source
  // must be a real file, since the date and camera are taken from it.
  auto upright = CImageBufferFilled(60, 80, 32, &grey);
  ASSERT_TRUE(writer.SaveResizedPicture(*upright, source, nullptr, kBackupKindPicture));
  const std::string written = (m_target / "Picture" / "DSC0001.jpg").string();
  const CExifFields exif = ReadExifFields(written);
  ASSERT_TRUE(exif.found);
  EXPECT_EQ(exif.make, "ACME");
  EXPECT_EQ(exif.model, "ACME X1");
  EXPECT_EQ(exif.dateTaken, "2004:07:15 10:20:30");
  // Orientation 1 means the pixels are stored as shown. Had the source's 6 been kept, a viewer
  // that follows it would turn the upright picture once more.
  EXPECT_EQ(exif.orientation, 1);
  EXPECT_EQ(exif.pixelWidth, 60);
  EXPECT_EQ(exif.pixelHeight, 80);
  EXPECT_FALSE(exif.thumbnailIfd);
  auto back = LoadImageFile(written.c_str(), -1, -1, 0, 32, false);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->GetWidth(), 60);
  EXPECT_EQ(back->GetHeight(), 80);
}

}  // namespace
