// Rotating a library picture: the file, the record and the folder
// watching around it, and a failed rotation that leaves the record alone.

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>

#include "imaging/codecs/image_files.h"
#include "library/helpers/media_rotation.h"
#include "library/helpers/tests/library_helper_support.h"
#include "library/storage/media_file_info.h"
#include "library/storage/media_record.h"
#include "library/storage/media_table.h"
#include "library/tests/quadrant_probe.h"

namespace fs = std::filesystem;
using corvala::testing::AddArgs;
using corvala::testing::CLibraryFolder;
using corvala::testing::CRecordingHost;

namespace {

class MediaRotationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_library = m_folder.Make();
    ASSERT_TRUE(m_library);
    m_path = m_folder.Jpeg("turn/wide.jpg");
    m_picture = m_library->AddMedia(AddArgs(m_path));
    ASSERT_GE(m_picture, 0);
  }

  CLibraryFolder m_folder;
  CRecordingHost m_host;
  std::unique_ptr<CMediaLibrary> m_library;
  std::string m_path;
  int m_picture = -1;
};

TEST_F(MediaRotationTest, TheFileAndTheRecordAreTurned) {
  m_host.watching = true;
  m_library->RebuildThumbnails(m_picture);  // gives the record a large thumbnail
  auto large = RotateMediaFile(*m_library, m_path, m_picture, false, 100, 100);
  ASSERT_TRUE(large);
  EXPECT_EQ(large->GetWidth(), 75);
  EXPECT_EQ(large->GetHeight(), 100);
  EXPECT_EQ(m_host.calls, (std::vector<std::string>{"stop", "updated " + std::to_string(m_picture), "start"}));

  auto file = LoadImageFile(m_path.c_str(), -1, -1, 0, 32, false);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->GetWidth(), 240);
  EXPECT_EQ(file->GetHeight(), 320);
  const CMediaFileInfo* info = m_library->GetFileInfo(m_picture);
  EXPECT_EQ(info->m_width, 240);
  EXPECT_EQ(info->m_height, 320);
  EXPECT_EQ(info->m_size, static_cast<std::int32_t>(fs::file_size(m_path)));
  auto thumbnail = m_library->GetThumbnailImage(m_picture);
  ASSERT_TRUE(thumbnail);
  EXPECT_EQ(thumbnail->GetWidth(), 72);
  EXPECT_EQ(thumbnail->GetHeight(), 96);
  // The large thumbnail is made again from the turned file.
  auto large2 = m_library->GetLargeThumbnail(m_picture);
  ASSERT_TRUE(large2);
  EXPECT_EQ(large2->GetWidth() * 4, large2->GetHeight() * 3);

  // Without a large image only the record is refreshed; watching that was
  // off is not started.
  m_host.watching = false;
  m_host.calls.clear();
  EXPECT_FALSE(RotateMediaFile(*m_library, m_path, m_picture, true, -1, 0));
  EXPECT_EQ(m_host.calls, std::vector<std::string>{"updated " + std::to_string(m_picture)});
  EXPECT_EQ(m_library->GetFileInfo(m_picture)->m_width, 320);
  EXPECT_EQ(m_library->GetFileInfo(m_picture)->m_height, 240);

  // The next start shows the same: the record and both thumbnails were
  // saved.
  ASSERT_TRUE(m_library->Flush());
  m_library.reset();
  m_library = m_folder.Make();
  ASSERT_TRUE(m_library);
  EXPECT_EQ(m_library->GetFileInfo(m_picture)->m_width, 320);
  EXPECT_EQ(m_library->GetFileInfo(m_picture)->m_height, 240);
  auto reopened = m_library->GetThumbnailImage(m_picture);
  ASSERT_TRUE(reopened);
  EXPECT_EQ(reopened->GetWidth(), 96);
  EXPECT_EQ(reopened->GetHeight(), 72);
  auto reopenedLarge = m_library->GetLargeThumbnail(m_picture);
  ASSERT_TRUE(reopenedLarge);
  EXPECT_EQ(reopenedLarge->GetWidth() * 3, reopenedLarge->GetHeight() * 4);
}

TEST_F(MediaRotationTest, AFailedRotationLeavesTheRecordAlone) {
  m_host.watching = true;
  const CMediaRecord* record = m_library->GetMediaTable()->GetRecord(m_picture);
  const std::int32_t smallThumb = record->m_smallThumbId;
  const CMediaFileInfo before = *m_library->GetFileInfo(m_picture);
  // The file no longer holds a picture.
  std::ofstream(m_path, std::ios::trunc) << "damaged";
  const auto damagedSize = fs::file_size(m_path);
  m_library->SetModified();
  ASSERT_TRUE(m_library->Flush());

  EXPECT_FALSE(RotateMediaFile(*m_library, m_path, m_picture, false, 100, 100));
  EXPECT_EQ(m_host.calls, (std::vector<std::string>{"stop", "start"}));
  EXPECT_FALSE(m_library->IsModified());
  const CMediaFileInfo* after = m_library->GetFileInfo(m_picture);
  EXPECT_EQ(after->m_width, before.m_width);
  EXPECT_EQ(after->m_height, before.m_height);
  EXPECT_EQ(after->m_size, before.m_size);
  EXPECT_TRUE(after->m_modified == before.m_modified);
  EXPECT_EQ(record->m_smallThumbId, smallThumb);
  EXPECT_EQ(fs::file_size(m_path), damagedSize);
}

TEST_F(MediaRotationTest, AnExifTurnedPhotoIsKeptUprightAndTurnsAsShown) {
  using corvala::testing::SeenQuadrants;
  using corvala::testing::WholeImage;
  using Order = std::array<int, 4>;
  // Stored 120 x 80, to be shown a quarter turn clockwise: 80 x 120 with the
  // stored bottom-left quadrant at the top left.
  corvala::testing::CExifJpegSpec spec;
  spec.width = 120;
  spec.height = 80;
  spec.quadrants = true;
  spec.orientation = 6;
  const std::string path = m_folder.Jpeg("turn/camera.jpg", spec);
  const int id = m_library->AddMedia(AddArgs(path));
  ASSERT_GE(id, 0);
  m_library->RebuildThumbnails(id);
  const auto expectShown = [&](int width, int height, const Order& order) {
    const CMediaFileInfo* info = m_library->GetFileInfo(id);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->m_width, width);
    EXPECT_EQ(info->m_height, height);
    auto small = m_library->GetThumbnailImage(id);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->GetWidth() * height, small->GetHeight() * width);
    EXPECT_EQ(SeenQuadrants(*small, WholeImage(*small)), order);
    auto large = m_library->GetLargeThumbnail(id);
    ASSERT_TRUE(large);
    EXPECT_EQ(large->GetWidth() * height, large->GetHeight() * width);
    EXPECT_EQ(SeenQuadrants(*large, WholeImage(*large)), order);
  };
  {
    SCOPED_TRACE("added");
    expectShown(80, 120, Order{2, 0, 3, 1});
  }
  // Turned right as it is shown: the old bottom-left quarter (stored 3)
  // comes to the top left.
  bool turned = false;
  EXPECT_FALSE(RotateMediaFile(*m_library, path, id, false, -1, -1, &turned));
  EXPECT_TRUE(turned);
  {
    SCOPED_TRACE("turned");
    expectShown(120, 80, Order{3, 2, 1, 0});
  }
}

}  // namespace
