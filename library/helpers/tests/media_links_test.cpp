// Link checks of library media: states of present, missing and offline
// files, clearing a missing state and reading the file's dates again.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "library/helpers/media_links.h"
#include "library/helpers/tests/library_helper_support.h"
#include "library/storage/media_file_info.h"

namespace fs = std::filesystem;
using corvala::testing::AddArgs;
using corvala::testing::AddSolidVideo;
using corvala::testing::CLibraryFolder;
using corvala::testing::CRecordingHost;

namespace {

// Runs the link helpers against a small library with one picture, backed by a real JPEG, and one
// video, backed by a file of plain text. A test sets a link state, moves, removes or re-dates the
// file on disk, calls a helper and compares the result with what the library then reports. The
// host notes its notifications as strings in order, which shows whether a record update or a view
// refresh was asked for.
class MediaLinksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_library = m_folder.Make();
    ASSERT_TRUE(m_library);
    m_picturePath = m_folder.Jpeg("links/picture.jpg");
    m_picture = m_library->AddMedia(AddArgs(m_picturePath));
    ASSERT_GE(m_picture, 0);
    m_videoPath = m_folder.Media("links/clip.avi");
    std::ofstream(m_videoPath) << "video bytes";
    m_video = AddSolidVideo(*m_library, m_videoPath);
    ASSERT_GE(m_video, 0);
  }

  CLibraryFolder m_folder;
  CRecordingHost m_host;
  std::unique_ptr<CMediaLibrary> m_library;
  std::string m_picturePath;
  std::string m_videoPath;
  int m_picture = -1;
  int m_video = -1;
};

TEST_F(MediaLinksTest, CheckMediaLinkByStateAndFile) {
  // Never created, so a row can have its file absent while the real files stay in place for the
  // rows after it.
  const std::string gone = m_folder.Media("links/gone.jpg");
  struct {
    const char* name;
    bool picture;
    int state;
    bool present;
    // 1 reports the media as missing and 0 does not. It can differ from the stored state: an
    // offline video without its file gives 1 yet stays offline.
    int result;
    int stateAfter;
  } cases[] = {
      {"normal, file present", true, kLinkNormal, true, 0, kLinkNormal},
      {"normal, file gone: recorded missing", true, kLinkNormal, false, 1, kLinkMissing},
      {"missing stays missing even when present", true, kLinkMissing, true, 1, kLinkMissing},
      {"offline picture is not looked at", true, kLinkOffline, false, 0, kLinkOffline},
      {"offline video, file present", false, kLinkOffline, true, 0, kLinkOffline},
      {"offline video, file gone", false, kLinkOffline, false, 1, kLinkOffline},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int id = c.picture ? m_picture : m_video;
    const std::string& path = c.picture ? m_picturePath : m_videoPath;
    m_library->SetLinkState(id, c.state);
    EXPECT_EQ(CheckMediaLink(*m_library, id, (c.present ? path : gone).c_str()), c.result);
    EXPECT_EQ(m_library->GetLinkState(id), c.stateAfter);
  }
  // A normal media checked without a path is taken as missing; an id
  // without record is missing and records nothing.
  m_library->SetLinkState(m_picture, kLinkNormal);
  EXPECT_EQ(CheckMediaLink(*m_library, m_picture, nullptr), 1);
  EXPECT_EQ(m_library->GetLinkState(m_picture), kLinkMissing);
  EXPECT_EQ(CheckMediaLink(*m_library, 77, m_picturePath.c_str()), 1);
  EXPECT_EQ(m_library->GetLinkState(77), kLinkNoRecord);
}

// The result says whether the stored state changed, not whether the file is there: 1 when it goes
// from normal to missing or back, 0 when a second call finds state and file in agreement. Unlike
// CheckMediaLink, this call also takes a missing media back to normal.
TEST_F(MediaLinksTest, UpdateMediaLinkStateFollowsTheFile) {
  // The file goes away and comes back.
  const std::string moved = m_picturePath + ".moved";
  fs::rename(m_picturePath, moved);
  EXPECT_EQ(UpdateMediaLinkState(*m_library, m_picture, m_picturePath.c_str()), 1);
  EXPECT_EQ(m_library->GetLinkState(m_picture), kLinkMissing);
  EXPECT_EQ(UpdateMediaLinkState(*m_library, m_picture, m_picturePath.c_str()), 0);
  fs::rename(moved, m_picturePath);
  EXPECT_EQ(UpdateMediaLinkState(*m_library, m_picture, m_picturePath.c_str()), 1);
  EXPECT_EQ(m_library->GetLinkState(m_picture), kLinkNormal);
  EXPECT_EQ(UpdateMediaLinkState(*m_library, m_picture, m_picturePath.c_str()), 0);

  // No path, and offline media, change nothing.
  EXPECT_EQ(UpdateMediaLinkState(*m_library, m_picture, nullptr), 0);
  EXPECT_EQ(UpdateMediaLinkState(*m_library, m_picture, ""), 0);
  m_library->SetLinkState(m_video, kLinkOffline);
  fs::remove(m_videoPath);
  EXPECT_EQ(UpdateMediaLinkState(*m_library, m_video, m_videoPath.c_str()), 0);
  EXPECT_EQ(m_library->GetLinkState(m_video), kLinkOffline);
}

// The third argument permits the view refresh and the fourth asks for the file's dates to be read
// again. A refresh follows when the state was cleared or the dates had changed; offline media and
// unknown ids bring no host call.
TEST_F(MediaLinksTest, ClearMissingStateRefreshesTheViewOnlyWhenSomethingChanged) {
  m_library->SetLinkState(m_picture, kLinkMissing);
  ClearMissingState(*m_library, m_picture, true, false);
  EXPECT_EQ(m_library->GetLinkState(m_picture), kLinkNormal);
  EXPECT_EQ(m_host.calls, std::vector<std::string>{"refresh"});

  m_host.calls.clear();
  ClearMissingState(*m_library, m_picture, true, true);  // normal, dates unchanged
  EXPECT_TRUE(m_host.calls.empty());

  m_library->SetLinkState(m_picture, kLinkMissing);
  ClearMissingState(*m_library, m_picture, false, false);
  EXPECT_EQ(m_library->GetLinkState(m_picture), kLinkNormal);
  EXPECT_TRUE(m_host.calls.empty());

  m_library->SetLinkState(m_video, kLinkOffline);
  ClearMissingState(*m_library, m_video, true, true);
  EXPECT_EQ(m_library->GetLinkState(m_video), kLinkOffline);
  ClearMissingState(*m_library, 77, true, true);
  EXPECT_TRUE(m_host.calls.empty());

  // A changed file on a normal media refreshes the view after re-reading.
  fs::last_write_time(m_picturePath, fs::last_write_time(m_picturePath) + std::chrono::hours(2));
  // The media is already normal here, so the later date is the one change: re-reading records the
  // update first, and the refresh comes after it.
  ClearMissingState(*m_library, m_picture, true, true);
  EXPECT_EQ(m_host.calls, (std::vector<std::string>{"updated " + std::to_string(m_picture), "refresh"}));
}

// 0 means the date on disk matches the record, 1 that file data and thumbnail were read anew, and
// -1 that there is no file or no record.
TEST_F(MediaLinksTest, RefreshFileDatesTakesANewModificationDate) {
  const FILETIME before = m_library->GetFileInfo(m_picture)->m_modified;
  EXPECT_EQ(RefreshFileDates(*m_library, m_picture), 0);
  EXPECT_TRUE(m_host.calls.empty());

  // The picture is replaced by a larger one with a later date.
  corvala::testing::CExifJpegSpec spec;
  spec.width = 200;
  spec.height = 400;
  ASSERT_TRUE(corvala::testing::WriteExifJpeg(m_picturePath, spec));
  // Rewriting could fall within the same clock step as the first write; the added hour makes the
  // two dates differ.
  fs::last_write_time(m_picturePath, fs::last_write_time(m_picturePath) + std::chrono::hours(1));
  EXPECT_EQ(RefreshFileDates(*m_library, m_picture), 1);
  const CMediaFileInfo* info = m_library->GetFileInfo(m_picture);
  EXPECT_FALSE(info->m_modified == before);
  EXPECT_EQ(info->m_size, static_cast<std::int32_t>(fs::file_size(m_picturePath)));
  EXPECT_EQ(info->m_width, 200);
  EXPECT_EQ(info->m_height, 400);
  std::unique_ptr<CBaseImage> thumbnail = m_library->GetThumbnailImage(m_picture);
  ASSERT_TRUE(thumbnail);
  // The picture of 200 x 400 is fitted into 96 x 96: 400 shrinks to 96, a factor of 0.24, and 200
  // becomes 48.
  EXPECT_EQ(thumbnail->GetWidth(), 48);
  EXPECT_EQ(thumbnail->GetHeight(), 96);
  EXPECT_EQ(m_host.calls, std::vector<std::string>{"updated " + std::to_string(m_picture)});
  EXPECT_EQ(RefreshFileDates(*m_library, m_picture), 0);

  // No file, no record.
  fs::remove(m_picturePath);
  EXPECT_EQ(RefreshFileDates(*m_library, m_picture), -1);
  EXPECT_EQ(RefreshFileDates(*m_library, 77), -1);
}

}  // namespace
