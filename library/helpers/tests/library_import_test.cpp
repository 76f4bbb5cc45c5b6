// One-file import and the import minimums.

#include <gtest/gtest.h>

#include "library/helpers/library_import.h"
#include "library/helpers/tests/library_helper_support.h"
#include "library/storage/media_file_info.h"
#include "library/tree/media_tree.h"

using corvala::testing::AddArgs;
using corvala::testing::CExifJpegSpec;
using corvala::testing::CLibraryFolder;
using corvala::testing::CRecordingHost;

namespace {

// Adds single files to a real library in a temporary folder, with a recording host in place of the
// program. Each test gets a fresh library, calls AddFileToLibrary or AddMedia, and then looks at
// the media index, the tree and the calls the host noted. The return value of AddFileToLibrary
// says only that the path was handled, so the tree count is what shows whether something was
// added.
class LibraryImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_library = m_folder.Make();
    ASSERT_TRUE(m_library);
  }
  int TreeMedia() const { return static_cast<int>(m_library->GetMediaTree()->GetNodeMedia(0).size()); }

  // Destruction runs in reverse: the library goes first, then the host puts the previous host
  // back, and the folder goes last.
  CLibraryFolder m_folder;
  CRecordingHost m_host;
  std::unique_ptr<CMediaLibrary> m_library;
};

TEST_F(LibraryImportTest, OneFileIsAddedAsABatchOfOne) {
  const std::string path = m_folder.Jpeg("import/one.jpg");
  EXPECT_EQ(AddFileToLibrary(*m_library, path.c_str()), 1);
  const std::int32_t index = m_library->FindMedia(path);
  ASSERT_GE(index, 0);
  EXPECT_FALSE(m_library->IsBatchOpen());
  EXPECT_EQ(TreeMedia(), 1);
  EXPECT_FALSE(m_library->IsMediaMarked(index));
  EXPECT_TRUE(m_host.calls.empty());  // no scan ran

  // A path already in the library is not added twice.
  EXPECT_EQ(AddFileToLibrary(*m_library, path.c_str()), 1);
  // A second tree entry for the same path would show here, though the call above returns 1 either
  // way.
  EXPECT_EQ(TreeMedia(), 1);

  EXPECT_EQ(AddFileToLibrary(*m_library, nullptr), 0);
  EXPECT_EQ(AddFileToLibrary(*m_library, ""), 0);
  // A file that is no media is reported as handled too, and adds nothing.
  EXPECT_EQ(AddFileToLibrary(*m_library, m_folder.Media("import/none.xyz").c_str()), 1);
  EXPECT_EQ(TreeMedia(), 1);
}

TEST_F(LibraryImportTest, DetectionIsPausedWhileTheScanRuns) {
  // Only with this set does the import touch detection; the test above, without a scan, expects no
  // calls at all.
  m_host.scanRunning = true;
  const std::string path = m_folder.Jpeg("import/during scan.jpg");
  EXPECT_EQ(AddFileToLibrary(*m_library, path.c_str()), 1);
  EXPECT_GE(m_library->FindMedia(path), 0);
  // The exact list also fixes the order: every pause must be matched by a resume, or detection
  // would stay off.
  EXPECT_EQ(m_host.calls, (std::vector<std::string>{"pause", "resume"}));
}

TEST_F(LibraryImportTest, MinimumsReachScansButNotAFileTheUserChose) {
  SetThumbnailGeometry(*m_library, 640, 480, 160, 120, 10);
  CExifJpegSpec small;  // 320 x 240
  const std::string scanned = m_folder.Jpeg("import/scanned.jpg", small);
  CMediaLibrary::CAddMediaArgs args = AddArgs(scanned);
  args.useMinimums = true;
  // 320 x 240 is below the 640 x 480 minimums, and useMinimums makes AddMedia apply them.
  EXPECT_EQ(m_library->AddMedia(args), CMediaLibrary::kAddFailed);

  const std::string chosen = m_folder.Jpeg("import/chosen.jpg", small);
  EXPECT_EQ(AddFileToLibrary(*m_library, chosen.c_str()), 1);
  const std::int32_t index = m_library->FindMedia(chosen);
  ASSERT_GE(index, 0);
  EXPECT_EQ(m_library->GetFileInfo(index)->m_width, 320);

  // Lower minimums let the scanned picture in.
  SetThumbnailGeometry(*m_library, 320, 240, 160, 120, 10);
  // The same arguments now pass, so a picture exactly as large as the minimums is accepted.
  EXPECT_GE(m_library->AddMedia(args), 0);
}

}  // namespace
