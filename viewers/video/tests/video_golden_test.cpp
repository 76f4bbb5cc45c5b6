// The video page and its Snapshot dialog as the user sees them, against
// reviewed golden images: the page at its design size over a real library,
// paused on the second second of a clip made by ffmpeg, and the dialog at
// its own size. A control drawn over another, cut off or drawn in the
// wrong kind fails.

#include <gtest/gtest.h>

#include <string>

#include "components/media/tests/media_test_files.h"
#include "library/media_library.h"
#include "testing/ui/golden_image.h"
#include "testing/ui/program_look.h"
#include "viewers/picture/tests/viewer_test_support.h"
#include "viewers/video/preview_video_wnd.h"
#include "viewers/video/snapshot_dialog.h"
#include "viewers/video/video_display_wnd.h"
#include "viewers/video/video_hand_over.h"

namespace {

class VideoGoldenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_look = std::make_unique<ProgramLookScope>(CORVALA_UI_DIR);
    m_host.library = m_library.Get();
  }
  void TearDown() override {
    m_page.reset();
    m_look.reset();
  }

  std::unique_ptr<ProgramLookScope> m_look;
  viewer_test::PictureLibrary m_library;
  viewer_test::FakeViewerHost m_host;
  std::unique_ptr<CPreviewVideoWnd> m_page;
};

TEST_F(VideoGoldenTest, ThePagePausedOnAFrame) {
  // Four seconds whose colour changes each second.
  const std::string clip = corvala::testing::MakeTestMedia(
      "golden.avi", "-f lavfi -i nullsrc=s=320x240:r=25:d=4,format=gbrp,geq=r='40*floor(T)':g='200-40*floor(T)':b='128' "
                    "-c:v mpeg4 -q:v 2 -pix_fmt yuv420p -an");
  ASSERT_FALSE(clip.empty());
  CMediaLibrary::CAddMediaArgs args;
  args.path = clip;
  m_library.Get()->BeginAddBatch(nullptr, nullptr, nullptr, 1);
  const int media = m_library.Get()->AddMedia(args);
  m_library.Get()->EndAddBatch();
  ASSERT_GE(media, 0);
  m_host.nodeIds = {media};

  m_page = std::make_unique<CPreviewVideoWnd>(m_host);
  m_page->SetCurrentMediaId(media);
  ASSERT_TRUE(m_page->Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 800, 520}));
  ASSERT_TRUE(PumpUntil([this] { return m_page->GetPlayState() == kVideoPlaying; }));
  m_page->TogglePlay();
  ASSERT_EQ(m_page->OnTimeTyped(1000), 1);
  // The frame of the second second is shown.
  ASSERT_TRUE(PumpUntil([this] {
    const QImage shown = viewer_test::Grab(*m_page->GetDisplay());
    return viewer_test::Near(shown.pixelColor(shown.width() / 2, shown.height() / 2), QColor(40, 160, 128), 24);
  }));
  EXPECT_TRUE(WindowMatchesGolden(*m_page, "video_page"));
}

TEST_F(VideoGoldenTest, TheSnapshotDialog) {
  CSnapshotSettings settings;
  settings.folder = "/home/user/Pictures/Snapshots";
  CSnapshotDialog dialog(settings);
  ASSERT_TRUE(dialog.CreateModeless(nullptr));
  EXPECT_TRUE(WindowMatchesGolden(dialog, "snapshot_dialog"));
}

}  // namespace
