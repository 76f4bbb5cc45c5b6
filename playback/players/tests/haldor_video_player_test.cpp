// The video file player over the video framework class, on frame-number
// pattern videos (an MP4 made by ffmpeg and an MPEG-2 program stream of the
// program's own encoder), 60 frames of 40 ms: the pictures it lands on are
// read back with GetCurrentImage. A whole file and a scene of it play
// only their own span; the end notice carries the length twice; GoToEnd
// and the steps stay within the clip; Play at the end rewinds, inside the
// clip it goes on; Paint fits the video with black bands.

#include "playback/players/haldor_video_player.h"

#include <gtest/gtest.h>

#include <QImage>
#include <vector>

#include "components/media/haldor_video_framework.h"
#include "components/media/tests/video_pattern_files.h"
#include "idl/messages.h"
#include "imaging/model/image_buffer.h"
#include "platform/ui/display/display_qt.h"
#include "platform/ui/window/window.h"
#include "playback/players/tests/player_test_support.h"
#include "testing/scoped_env.h"
#include "testing/test_support.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"

namespace {

using namespace corvala::testing;

// The number the player's current frame shows; -1 without one.
int ShownNumber(CHaldorVideoPlayer& player) {
  std::unique_ptr<CImageBuffer> image = player.GetCurrentImage();
  if (!image || image->GetWidth() != kPatternWidth || image->GetHeight() != kPatternHeight) return -1;
  BYTE* bits = nullptr;
  if (FAILED(image->LockBits(&bits)) || bits == nullptr) return -1;
  const int number = ReadFrameNumber(bits, image->GetPitch());
  image->UnlockBits();
  return number;
}

struct ClipCase {
  const char* name;
  bool mpeg;
  int startMs;
  int lengthMs;  // 0: the whole file
};

class HaldorVideoPlayerReal : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pictures follow the monotonic clock: no sound server is needed.
    m_env = std::make_unique<CScopedEnv>("PULSE_SERVER", "unix:" + (TestRoot() / "none" / "native").string());
    ASSERT_EQ(RegisterHaldorVideoFramework(&m_cookie), S_OK);
    ASSERT_TRUE(m_display.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 500, 300}));
    ASSERT_TRUE(m_notices.Create(nullptr, WS_POPUP, RECT{0, 0, 10, 10}));
  }
  void TearDown() override {
    m_display.DestroyWindow();
    m_notices.DestroyWindow();
    CoRevokeClassObject(m_cookie);
  }

  std::string PatternPath(bool mpeg) {
    return mpeg ? MakeFrameNumberMpeg("player.mpg", 60) : MakeFrameNumberMp4("player.mp4", 60);
  }

  std::unique_ptr<CScopedEnv> m_env;
  DWORD m_cookie = 0;
  CWindow m_display;
  CNoticeWindow m_notices;
};

TEST_F(HaldorVideoPlayerReal, ClipsPlayOnlyTheirSpanAndEndWithTheLengthTwice) {
  const ClipCase cases[] = {{"whole MP4", false, 0, 0},
                            {"scene MP4", false, 800, 1200},
                            {"whole program stream", true, 0, 0},
                            {"scene program stream", true, 800, 1200}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = PatternPath(c.mpeg);
    ASSERT_FALSE(path.empty());
    CTestVideoItem item(path, c.startMs, c.lengthMs, 2400);
    const int length = c.lengthMs > 0 ? c.lengthMs : 2400;
    const int first = c.startMs / 40;
    const int last = (c.startMs + length) / 40 - 1;
    CHaldorVideoPlayer player(&item, m_display.GetSafeHwnd(), m_notices.GetSafeHwnd(), 0);
    EXPECT_EQ(player.GetStep(), 40);
    EXPECT_EQ(player.GetState(), 2);
    ASSERT_TRUE(player.Open());
    EXPECT_EQ(player.GetStep(), 40);
    int w = 0;
    int h = 0;
    player.GetOutputSize(&w, &h);
    EXPECT_EQ(w, kPatternWidth);
    EXPECT_EQ(h, kPatternHeight);
    EXPECT_EQ(ShownNumber(player), first);

    m_notices.Clear();
    ASSERT_EQ(player.Play(), 1);
    EXPECT_EQ(player.GetState(), 0);
    ASSERT_TRUE(PumpUntil([&] { return m_notices.Has(length, length); }));
    EXPECT_EQ(player.GetState(), 2);
    const std::vector<Notice> notices = m_notices.Take();
    ASSERT_GE(notices.size(), 2u);
    for (std::size_t i = 0; i + 1 < notices.size(); ++i) {
      EXPECT_EQ(notices[i].step, 40);
      EXPECT_LT(notices[i].position, static_cast<WPARAM>(length));
    }
    EXPECT_EQ(notices.back().position, static_cast<WPARAM>(length));
    EXPECT_EQ(notices.back().step, length);
    EXPECT_EQ(ShownNumber(player), last);

    // Play at the end starts again from the clip's start.
    ASSERT_EQ(player.Play(), 1);
    ASSERT_TRUE(PumpUntil([&] { return m_notices.Count() >= 1; }));
    player.Pause();
    EXPECT_EQ(player.GetState(), 1);
    EXPECT_LT(m_notices.Take().front().position, 200u);
    player.Stop(TRUE);
  }
}

TEST_F(HaldorVideoPlayerReal, SeeksAndStepsLandOnTheirFramesWithinTheClip) {
  const ClipCase cases[] = {{"scene MP4", false, 800, 1200}, {"scene program stream", true, 800, 1200},
                            {"whole MP4", false, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = PatternPath(c.mpeg);
    ASSERT_FALSE(path.empty());
    CTestVideoItem item(path, c.startMs, c.lengthMs, 2400);
    const int length = c.lengthMs > 0 ? c.lengthMs : 2400;
    const int first = c.startMs / 40;
    CHaldorVideoPlayer player(&item, m_display.GetSafeHwnd(), m_notices.GetSafeHwnd(), 0);
    // Seek needs an open player.
    EXPECT_EQ(player.Seek(400, TRUE), 0);
    ASSERT_TRUE(player.Open());
    m_notices.Clear();

    ASSERT_EQ(player.Seek(400, TRUE), 1);
    EXPECT_EQ(player.GetState(), 2);
    EXPECT_EQ(player.GetPosition(), 400u);
    EXPECT_EQ(ShownNumber(player), first + 10);

    // GoToEnd shows the frame 40 ms before the end.
    player.GoToEnd();
    EXPECT_EQ(player.GetPosition(), static_cast<unsigned>(length - 40));
    EXPECT_EQ(ShownNumber(player), first + length / 40 - 1);
    // StepForward stops at the length.
    player.StepForward();
    EXPECT_EQ(player.GetPosition(), static_cast<unsigned>(length));
    player.StepForward();
    EXPECT_EQ(player.GetPosition(), static_cast<unsigned>(length));

    player.Seek(80, TRUE);
    player.StepBackward();
    EXPECT_EQ(player.GetPosition(), 40u);
    EXPECT_EQ(ShownNumber(player), first + 1);
    player.StepForward();
    EXPECT_EQ(ShownNumber(player), first + 2);
    // Below one step, StepBackward goes to 0.
    player.Seek(20, TRUE);
    player.StepBackward();
    EXPECT_EQ(player.GetPosition(), 0u);
    EXPECT_EQ(ShownNumber(player), first);

    // Stop with rewind: position 0, the first frame, the notice (0, 40).
    player.Seek(600, TRUE);
    m_notices.Clear();
    player.Stop(TRUE);
    EXPECT_EQ(player.GetPosition(), 0u);
    EXPECT_EQ(player.GetState(), 2);
    EXPECT_EQ(ShownNumber(player), first);
    ASSERT_TRUE(PumpUntil([&] { return m_notices.Has(0, 40); }));

    // Play inside the clip goes on from there.
    player.Seek(600, TRUE);
    m_notices.Clear();
    ASSERT_EQ(player.Play(), 1);
    ASSERT_TRUE(PumpUntil([&] { return m_notices.Count() >= 2; }));
    player.Pause();
    const std::vector<Notice> notices = m_notices.Take();
    EXPECT_GE(notices.front().position, 600u);
  }
}

TEST_F(HaldorVideoPlayerReal, PaintFitsTheVideoWithBlackBands) {
  const std::string path = PatternPath(false);
  ASSERT_FALSE(path.empty());
  CTestVideoItem item(path, 0, 0, 2400);
  CHaldorVideoPlayer player(&item, m_display.GetSafeHwnd(), m_notices.GetSafeHwnd(), 0);
  RECT picture{1, 1, 1, 1};
  player.Paint(&picture, TRUE);  // closed: nothing
  EXPECT_EQ(picture, (RECT{1, 1, 1, 1}));
  ASSERT_TRUE(player.Open());
  EXPECT_EQ(player.GetClientRectAtLayout(), (RECT{0, 0, 500, 300}));
  player.Seek(1480, TRUE);  // frame 37
  player.Paint(&picture, TRUE);
  EXPECT_EQ(picture, (RECT{50, 0, 450, 300}));
  QImage shown;
  ASSERT_TRUE(PumpUntil([&] {
    shown = ComposeDisplayWindow(m_display.GetSafeHwnd());
    if (shown.isNull()) return false;
    int read = 0;
    for (int bit = 0; bit < 8; ++bit) {
      if (qGray(shown.pixel(50 + (bit * 40 + 20) * 400 / 320, 150)) > 170) read |= 1 << bit;
    }
    return read == 37;
  }));
  EXPECT_EQ(qGray(shown.pixel(20, 150)), 0);
  EXPECT_EQ(qGray(shown.pixel(480, 150)), 0);

  // A new client size goes to the framework as its output rectangle.
  m_display.MoveWindow(0, 0, 300, 300);
  player.Paint(&picture, TRUE);
  EXPECT_EQ(player.GetClientRectAtLayout(), (RECT{0, 0, 300, 300}));
  EXPECT_EQ(picture, (RECT{0, 37, 300, 262}));
}

}  // namespace
