// Pictures of library media: the thumbnail of a view's cell, the full
// picture with the offline stand-in, and export estimates by media id.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "imaging/codecs/jpeg_codec.h"
#include "library/helpers/export_estimate.h"
#include "library/helpers/library_pictures.h"
#include "library/helpers/tests/library_helper_support.h"
#include "library/storage/media_file_info.h"
#include "platform/win/sync.h"

namespace fs = std::filesystem;
using corvala::testing::AddArgs;
using corvala::testing::AddSolidVideo;
using corvala::testing::CLibraryFolder;
using corvala::testing::CRecordingHost;
using corvala::testing::PixelAt;
using corvala::testing::SolidImage;

namespace {

// Checks which picture a media path yields: a stored thumbnail, a fresh rendering, the missing
// badge or the replacement for an offline file. The fixture adds one JPEG and one video record to
// a new library and gives the recording host solid-colour badges, so the width or a single pixel
// of a result tells where it came from. Tests then steer the choice by changing the host's badges
// and exclusions, the link state or the files on disk. The last test applies the export estimate
// to the same two records.
const std::array<int, 3> kRed{0, 0, 255};
// The bytes stand in blue, green, red order, as PixelAt returns them.
const std::array<int, 3> kBlue{255, 0, 0};
const std::array<int, 3> kGreen{0, 200, 0};

class LibraryPicturesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_library = m_folder.Make();
    ASSERT_TRUE(m_library);
    m_picturePath = m_folder.Jpeg("pictures/in library.jpg");
    m_picture = m_library->AddMedia(AddArgs(m_picturePath));
    ASSERT_GE(m_picture, 0);
    m_videoPath = m_folder.Media("pictures/clip.avi");
    // The content is deliberately undecodable, so a picture for this path cannot come from reading
    // the file.
    std::ofstream(m_videoPath) << "not a video the readers know";
    // The record is made from a ready item, which supplies a 64 x 48 green thumbnail and a size of
    // 5000 without decoding anything.
    m_video = AddSolidVideo(*m_library, m_videoPath);
    ASSERT_GE(m_video, 0);
    // The width of 16 matches no thumbnail used here, so it identifies the missing badge.
    m_host.missingBadge = SolidImage(16, 16, 0, 0, 255);
    m_host.videoBadge = SolidImage(8, 8, 255, 0, 0);
  }

  CLibraryFolder m_folder;
  CRecordingHost m_host;
  std::unique_ptr<CMediaLibrary> m_library;
  std::string m_picturePath;
  std::string m_videoPath;
  int m_picture = -1;
  int m_video = -1;
};

TEST_F(LibraryPicturesTest, LibraryMediaGiveTheirSmallOrLargeThumbnail) {
  auto small = GetMediaThumbnail(*m_library, m_picturePath.c_str(), 96, 96);
  ASSERT_TRUE(small);
  EXPECT_EQ(small->GetWidth(), 96);
  // The 320 x 240 picture is scaled by 96 / 320 = 0.3, which gives 96 x 72.
  EXPECT_EQ(small->GetHeight(), 72);

  // A large cell asks for the large thumbnail; before it exists the cell
  // shows the missing badge.
  auto none = GetMediaThumbnail(*m_library, m_picturePath.c_str(), 400, 300);
  ASSERT_TRUE(none);
  EXPECT_EQ(none->GetWidth(), 16);
  EXPECT_EQ(PixelAt(*none, 3, 3), kRed);

  // This makes the large thumbnail, so the 400 x 300 request that just gave the badge now
  // succeeds.
  m_library->RebuildThumbnails(m_picture);
  // One side above 320 is enough to ask for the large thumbnail, even when the other side is only
  // 10.
  for (auto [width, height] : {std::pair{400, 300}, std::pair{321, 10}, std::pair{10, 321}}) {
    auto large = GetMediaThumbnail(*m_library, m_picturePath.c_str(), width, height);
    ASSERT_TRUE(large);
    EXPECT_EQ(large->GetWidth(), 320) << width << " x " << height;
    EXPECT_EQ(large->GetHeight(), 240);
  }
  // The bound is exclusive: exactly 320 on both sides still gives the small thumbnail.
  auto at320 = GetMediaThumbnail(*m_library, m_picturePath.c_str(), 320, 320);
  ASSERT_TRUE(at320);
  EXPECT_EQ(at320->GetWidth(), 96);
}

TEST_F(LibraryPicturesTest, OtherPathsAreRenderedUnlessExcludedOrUnreadable) {
  const std::string outside = m_folder.Jpeg("outside/new.jpg");
  auto rendered = GetMediaThumbnail(*m_library, outside.c_str(), 80, 80);
  ASSERT_TRUE(rendered);
  EXPECT_EQ(rendered->GetWidth(), 80);
  EXPECT_EQ(rendered->GetHeight(), 60);

  const std::string notes = m_folder.Media("outside/notes.xyz");
  std::ofstream(notes) << "x";
  const std::string broken = m_folder.Media("outside/broken.png");
  std::ofstream(broken) << "not a picture";
  // Three separate reasons lead to the badge: an exclusion, an extension that is no media, and a
  // .png that cannot be decoded. The excluded file was rendered a moment ago, so only the
  // exclusion can explain its badge.
  m_host.excludedPaths = {outside};
  for (const std::string& path : {outside, notes, broken}) {
    auto badge = GetMediaThumbnail(*m_library, path.c_str(), 80, 80);
    ASSERT_TRUE(badge) << path;
    EXPECT_EQ(badge->GetWidth(), 16) << path;
    EXPECT_EQ(PixelAt(*badge, 0, 0), kRed) << path;
  }
  // The badge handed out is a copy: the cache keeps its own.
  auto copy = GetMediaThumbnail(*m_library, notes.c_str(), 80, 80);
  EXPECT_NE(copy.get(), m_host.missingBadge.get());

  // Without a badge in the cache there is nothing to show.
  m_host.missingBadge.reset();
  EXPECT_FALSE(GetMediaThumbnail(*m_library, notes.c_str(), 80, 80));
  EXPECT_FALSE(GetMediaThumbnail(*m_library, nullptr, 80, 80));
}

TEST_F(LibraryPicturesTest, ALockedMediaTableGivesTheBadgeNotAGuess) {
  // Another thread holds the media table while the loader asks: the path
  // cannot be looked up, so the cell shows the badge instead of treating
  // a library media as a file outside the library.
  std::atomic<int> step{0};
  // The lock must be held by another thread, because a Windows mutex lets its owner wait on it
  // again without blocking. The step goes from 0 to 1 once the mutex is held, or to -1 on failure,
  // and 2 tells the holder to let go.
  std::thread holder([&] {
    auto mutex = CNamedMutex::Open(kMediaTableMutexName);
    if (!mutex || mutex->Wait(INFINITE) != WAIT_OBJECT_0) {
      step = -1;
      return;
    }
    step = 1;
    while (step.load() != 2) std::this_thread::yield();
    // Released on the thread that acquired it, as a mutex can be released only by its owner.
    mutex->Release();
  });
  while (step.load() == 0) std::this_thread::yield();
  ASSERT_EQ(step.load(), 1);
  auto cell = GetMediaThumbnail(*m_library, m_picturePath.c_str(), 96, 96);
  // Must come before the join, since the holder spins until it sees 2.
  step = 2;
  holder.join();
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->GetWidth(), 16);
  EXPECT_EQ(PixelAt(*cell, 0, 0), kRed);
}

TEST_F(LibraryPicturesTest, VideoCellsCarryTheKindBadgeWhenItFits) {
  auto cell = GetMediaThumbnail(*m_library, m_videoPath.c_str(), 96, 96);
  ASSERT_TRUE(cell);
  ASSERT_EQ(cell->GetWidth(), 64);
  EXPECT_EQ(PixelAt(*cell, 0, 0), kBlue);
  // The 8 x 8 badge sits in the top left corner and covers 0 to 7 on both axes, so (7, 7) is its
  // last pixel and (8, 8) is already the thumbnail.
  EXPECT_EQ(PixelAt(*cell, 7, 7), kBlue);
  EXPECT_EQ(PixelAt(*cell, 8, 8), kGreen);
  EXPECT_EQ(PixelAt(*cell, 30, 30), kGreen);
  // Pictures have no kind badge.
  auto picture = GetMediaThumbnail(*m_library, m_picturePath.c_str(), 96, 96);
  EXPECT_NE(PixelAt(*picture, 0, 0), kBlue);

  // A badge as wide as the picture is left off.
  m_host.videoBadge = SolidImage(64, 8, 255, 0, 0);
  cell = GetMediaThumbnail(*m_library, m_videoPath.c_str(), 96, 96);
  ASSERT_TRUE(cell);
  EXPECT_EQ(PixelAt(*cell, 0, 0), kGreen);
}

TEST_F(LibraryPicturesTest, MediaImageOfPicturesAndTheOfflineStandIn) {
  auto fitted = GetMediaImage(*m_library, m_picturePath.c_str(), m_picture, 100, 100);
  ASSERT_TRUE(fitted);
  EXPECT_EQ(fitted->GetWidth(), 100);
  // 240 x 100 / 320 = 75, so the proportions are kept within the 100 x 100 box.
  EXPECT_EQ(fitted->GetHeight(), 75);
  EXPECT_EQ(fitted->GetBitsPerPixel(), 32);
  auto whole = GetMediaImage(*m_library, m_picturePath.c_str(), m_picture, -1, -1);
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->GetWidth(), 320);

  // The file is on a disc that was taken out.
  m_library->RebuildThumbnails(m_picture);
  fs::remove(m_picturePath);
  // A missing file alone gives nothing; the stored picture is used only once the media is marked
  // offline.
  EXPECT_FALSE(GetMediaImage(*m_library, m_picturePath.c_str(), m_picture, 100, 100));
  m_library->SetLinkState(m_picture, kLinkOffline);
  auto standIn = GetMediaImage(*m_library, m_picturePath.c_str(), m_picture, 100, 100);
  ASSERT_TRUE(standIn);
  EXPECT_EQ(standIn->GetWidth(), 100);
  EXPECT_EQ(standIn->GetHeight(), 75);
  EXPECT_EQ(standIn->GetBitsPerPixel(), 32);
  auto ownSize = GetMediaImage(*m_library, m_picturePath.c_str(), m_picture, -1, -1);
  ASSERT_TRUE(ownSize);
  EXPECT_EQ(ownSize->GetWidth(), 320);
}

TEST_F(LibraryPicturesTest, MediaImageOfOtherMediaThroughTheirItem) {
  // The video file cannot be decoded: nothing, until the media is offline
  // with a large thumbnail.
  EXPECT_FALSE(GetMediaImage(*m_library, m_videoPath.c_str(), m_video, 64, 48));
  corvala::testing::CSolidVideoItem item(m_videoPath);
  // The id ties the item to the library record, so it must be set before the thumbnail is stored
  // through it.
  item.m_mediaId = m_video;
  // The 2:1 shape differs from the video's 64 x 48. Fitted into 50 x 50 it gives 50 x 25, where
  // the small thumbnail would give a height of about 37, so the result shows which one was used.
  auto large = SolidImage(200, 100, 0, 200, 0);
  m_library->StoreLargeThumbnail(item, large.get());
  m_library->SetLinkState(m_video, kLinkOffline);
  auto standIn = GetMediaImage(*m_library, m_videoPath.c_str(), m_video, 50, 50);
  ASSERT_TRUE(standIn);
  EXPECT_EQ(standIn->GetWidth(), 50);
  EXPECT_EQ(standIn->GetHeight(), 25);
  EXPECT_EQ(standIn->GetBitsPerPixel(), 32);
  // No media has the id 77, so a valid path does not help.
  EXPECT_FALSE(GetMediaImage(*m_library, m_videoPath.c_str(), 77, 50, 50));
  EXPECT_FALSE(GetMediaImage(*m_library, nullptr, m_video, 50, 50));
}

TEST_F(LibraryPicturesTest, ExportEstimateByMediaId) {
  const std::int32_t fileSize = m_library->GetFileInfo(m_picture)->m_size;
  ASSERT_GT(fileSize, 0);
  // A width of 0 means no target size, and the estimate is then the recorded file size.
  EXPECT_EQ(EstimateExportSize(*m_library, m_picture, 0, 768, 80), fileSize);
  // Videos are exported as they are.
  EXPECT_EQ(EstimateExportSize(*m_library, m_video, 1024, 768, 80), 5000);
  EXPECT_EQ(EstimateExportSize(*m_library, 77, 1024, 768, 80), 0);

  std::unique_ptr<CBaseImage> thumbnail = m_library->GetThumbnailImage(m_picture);
  ASSERT_TRUE(thumbnail);
  // Encoded at quality 80, the same as the estimate below, since the byte count depends on it.
  const std::int64_t thumbnailBytes = EncodeJpegToMemory(thumbnail.get(), 80);
  const auto expected = static_cast<std::int64_t>(thumbnailBytes * 786432.0 / (96 * 72) / 2.6);
  EXPECT_EQ(EstimateExportSize(*m_library, m_picture, 1024, 768, 80), expected);
}

}  // namespace
