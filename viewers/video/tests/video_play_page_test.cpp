// The page that plays a video item: a program stream made by the program's
// own encoder (moving bars and a 1 kHz tone) plays through the video file
// player in an offscreen window, the picture moves, the position text
// follows the player, Space and the button pause and resume, and the
// private sound server's monitor hears the tone. Without a server the page
// plays on the clock.

#include "viewers/video/video_play_page.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <cmath>
#include <string>
#include <vector>

#include "components/media/tests/media_test_files.h"
#include "mpeg/testing/tone_program_stream.h"
#include "platform/ui/window/messages.h"
#include "playback/player/media_player.h"
#include "playback/players/dshow_audio_player.h"
#include "playback/players/haldor_video_player.h"
#include "testing/pulse_daemon.h"
#include "testing/scoped_env.h"
#include "testing/test_support.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"

namespace {

using corvala::testing::CPulseDaemon;

// `frames` frames of a CIF program stream at 25 fps with 48 kHz Layer II
// sound: bars that move right and a 1 kHz tone.
std::string ToneClip(const char* name, int frames) {
  constexpr int kWidth = 352, kHeight = 288;
  corvala::testing::ToneStreamSpec spec;
  spec.width = kWidth;
  spec.height = kHeight;
  spec.frames = frames;
  spec.bitRate = 2000000;
  const std::vector<std::uint8_t> stream =
      corvala::testing::EncodeToneProgramStream(spec, [](int index, std::uint8_t* y, std::uint8_t*, std::uint8_t*) {
        // The stripes are 32 pixels wide and shift by 8 each frame, so the pattern repeats after 8
        // frames. At x = 24, frame 0 gives 24 / 32 = 0 and luma 30, while frame 1 gives 32 / 32 =
        // 1 and luma 210. The chroma planes are left as the encoder hands them over.
        for (int row = 0; row < kHeight; ++row) {
          for (int x = 0; x < kWidth; ++x) y[row * kWidth + x] = ((x + 8 * index) / 32 % 2) ? 210 : 30;
        }
      });
  // The string is built from a range, so zero bytes in the stream do not cut it short.
  return corvala::testing::WriteTempFile(name, std::string(stream.begin(), stream.end())).string();
}

QImage Picture(CVideoPlayPage& page) {
  // Cropping to the picture area keeps the position text and the button out of the comparison. The
  // right and bottom edges serve as width and height, which relies on the area starting at 0, 0.
  const RECT picture = page.GetPictureRect();
  return page.GetWidget()->grab().toImage().copy(0, 0, picture.right, picture.bottom);
}

TEST(VideoPlayPage, PositionTextIsMinutesAndSeconds) {
  const struct {
    // Times are rounded down to whole seconds, so 1999 ms shows as 0:01 and 125500 ms as 2:05. A
    // negative duration shows as zero.
    unsigned position;
    int duration;
    const char* text;
  } cases[] = {{0, 0, "0:00 / 0:00"}, {1999, 2000, "0:01 / 0:02"}, {61000, 125500, "1:01 / 2:05"}, {0, -5, "0:00 / 0:00"}};
  for (const auto& c : cases) EXPECT_EQ(FormatPlayPosition(c.position, c.duration), c.text);
}

TEST(VideoPlayPage, AVideoPlaysItsPicturesAndItsToneInAnOffscreenWindow) {
  CPulseDaemon daemon;
  std::string why;
  // A machine that cannot run the sound server skips the test instead of failing it.
  if (!daemon.Start(&why)) GTEST_SKIP() << why;
  // Recording starts before the page exists, so the beginning of the tone is not lost.
  ASSERT_TRUE(daemon.StartRecording());
  // 75 frames at 25 fps last 3 seconds, the 3000 ms expected below.
  const std::string path = ToneClip("tone.mpg", 75);
  ASSERT_FALSE(path.empty());

  CVideoPlayPage page(path);
  ASSERT_TRUE(page.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 400, 332}));
  ASSERT_NE(page.GetPlayer(), nullptr);
  // A video plays through the video file player.
  EXPECT_NE(dynamic_cast<CHaldorVideoPlayer*>(page.GetPlayer()), nullptr);
  EXPECT_EQ(page.GetDuration(), 3000);
  EXPECT_TRUE(page.IsPlaying());

  // The picture moves while the position advances.
  ASSERT_TRUE(PumpUntil([&] { return page.GetReportedPosition() >= 400; }));
  // The two grabs are taken at least 400 ms and 1200 ms into the clip. Only the picture area is
  // compared, so a running clock text cannot make them differ.
  const QImage early = Picture(page);
  ASSERT_TRUE(PumpUntil([&] { return page.GetReportedPosition() >= 1200; }));
  const QImage later = Picture(page);
  EXPECT_NE(early, later);
  EXPECT_NE(page.GetPositionText().find(" / 0:03"), std::string::npos);

  // Space pauses and resumes; so does the button.
  page.SendMessage(WM_KEYDOWN, VK_SPACE, 0);
  EXPECT_FALSE(page.IsPlaying());
  EXPECT_EQ(page.GetPlayer()->GetState(), 1);
  page.SendMessage(WM_KEYDOWN, VK_SPACE, 0);
  EXPECT_TRUE(page.IsPlaying());
  const RECT button = page.GetButtonRect();
  // The click lands 2 pixels inside the button's corner, and the handler has to find the button
  // from the coordinates packed into the message.
  page.SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(button.left + 2, button.top + 2));
  EXPECT_FALSE(page.IsPlaying());
  page.SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(button.left + 2, button.top + 2));
  EXPECT_TRUE(page.IsPlaying());

  // It plays to the end.
  ASSERT_TRUE(PumpUntil([&] { return !page.IsPlaying(); }));
  EXPECT_EQ(page.GetPositionText(), "0:03 / 0:03");

  // The monitor heard a 1 kHz tone: about two zero crossings a millisecond.
  const std::vector<std::int16_t> recorded = daemon.Recorded();
  // If no loud sample turns up, first stays at the end of the recording and the assertion below
  // fails.
  std::size_t first = recorded.size();
  // Samples of the two channels alternate, so a step of 2 stays on one channel. Values up to 1000
  // are passed over as the quiet lead-in.
  for (std::size_t i = 0; i < recorded.size(); i += 2) {
    if (std::abs(recorded[i]) > 1000) {
      first = i;
      break;
    }
  }
  ASSERT_LT(first + 48000, recorded.size());
  int crossings = 0;
  // 48000 interleaved values are 24000 sample pairs, or half a second at 48 kHz. A 1 kHz tone has
  // 500 cycles in that time and changes sign twice in each, which gives the 1000 crossings.
  for (std::size_t i = first + 2; i < first + 48000; i += 2) {
    if ((recorded[i - 2] < 0) != (recorded[i] < 0)) ++crossings;
  }
  EXPECT_NEAR(crossings, 1000, 60);
  page.DestroyWindow();
}

TEST(VideoPlayPage, WithoutASoundServerItPlaysOnTheClock) {
  const auto missing = corvala::testing::TestRoot() / "no-server" / "native";
  // The variable points at a socket that no server listens on. It has to be set before the page is
  // made, and the scope object restores it when the test ends.
  corvala::testing::CScopedEnv env("PULSE_SERVER", "unix:" + missing.string());
  const std::string path = ToneClip("quiet.mpg", 25);
  ASSERT_FALSE(path.empty());
  CVideoPlayPage page(path);
  ASSERT_TRUE(page.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 200, 200}));
  ASSERT_NE(page.GetPlayer(), nullptr);
  ASSERT_TRUE(PumpUntil([&] { return !page.IsPlaying(); }));
  EXPECT_FALSE(page.GetPlayer()->IsSoundReady());
  EXPECT_EQ(page.GetPositionText(), "0:01 / 0:01");
  page.DestroyWindow();
}

TEST(VideoPlayPage, ASoundServerKilledMidPlayLeavesThePicturesOnTheClock) {
  CPulseDaemon daemon;
  std::string why;
  if (!daemon.Start(&why)) GTEST_SKIP() << why;
  const std::string path = ToneClip("killed.mpg", 75);
  ASSERT_FALSE(path.empty());
  CVideoPlayPage page(path);
  ASSERT_TRUE(page.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 200, 200}));
  ASSERT_NE(page.GetPlayer(), nullptr);
  ASSERT_TRUE(daemon.StartRecording());
  // The kill must come while sound is really flowing, so the wait asks for a recorded first sound
  // as well as a position. A default time point means that nothing was heard yet.
  ASSERT_TRUE(PumpUntil([&] {
    return page.GetReportedPosition() >= 600 && daemon.FirstSoundTime() != std::chrono::steady_clock::time_point{};
  }));
  daemon.Kill();
  // The position is read after the kill, so the next 800 ms of progress can only come from playing
  // without the server. The 3 second clip leaves room for that.
  const unsigned at = page.GetReportedPosition();
  ASSERT_TRUE(PumpUntil([&] { return page.GetReportedPosition() >= at + 800; }));
  ASSERT_TRUE(PumpUntil([&] { return !page.IsPlaying(); }));
  EXPECT_FALSE(page.GetPlayer()->IsSoundReady());
  EXPECT_EQ(page.GetPositionText(), "0:03 / 0:03");
  page.DestroyWindow();
}

TEST(VideoPlayPage, AFileWithoutAnElementShowsNoPlayer) {
  const std::string path = corvala::testing::WriteTempFile("note.txt", "text").string();
  CVideoPlayPage page(path);
  ASSERT_TRUE(page.Create(nullptr, WS_POPUP, RECT{0, 0, 100, 100}));
  EXPECT_EQ(page.GetPlayer(), nullptr);
  // With no player, Space must do nothing and must not make the page report that it plays.
  page.SendMessage(WM_KEYDOWN, VK_SPACE, 0);
  EXPECT_FALSE(page.IsPlaying());
  page.DestroyWindow();
}

}  // namespace

namespace {

TEST(VideoPlayPage, AMusicItemPlaysWithItsPicture) {
  CPulseDaemon daemon;
  std::string why;
  if (!daemon.Start(&why)) GTEST_SKIP() << why;
  ASSERT_TRUE(daemon.StartRecording());
  const std::string picture = corvala::testing::MakeTestMedia(
      "musicBigThumbnail.jp", "-f lavfi -i color=red:s=320x240 -frames:v 1 -f mjpeg");
  ASSERT_FALSE(picture.empty());
  // The picture path is shared state outside the page, so it is set before the page opens and
  // emptied at the end for the tests that follow.
  SetMusicBigThumbnailPath(picture);
  const std::string path = corvala::testing::MakeTone("page_tone.wav", 1.5, "-c:a pcm_s16le");
  ASSERT_FALSE(path.empty());

  CVideoPlayPage page(path);
  ASSERT_TRUE(page.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 400, 332}));
  ASSERT_NE(page.GetPlayer(), nullptr);
  EXPECT_TRUE(page.IsMusic());
  EXPECT_NE(dynamic_cast<CDShowAudioPlayer*>(page.GetPlayer()), nullptr);
  // 1.5 seconds give 1500 ms, which the text below rounds down to 0:01.
  EXPECT_EQ(page.GetDuration(), 1500);
  EXPECT_TRUE(page.IsPlaying());
  ASSERT_TRUE(PumpUntil([&] { return page.GetReportedPosition() >= 300; }));
  // The music picture fills the 4:3 rectangle of the picture area.
  const QImage shown = Picture(page);
  const QColor middle = shown.pixelColor(shown.width() / 2, shown.height() / 2);
  // The picture is pure red; the loose limits allow for JPEG loss and scaling.
  EXPECT_GT(middle.red(), 200);
  EXPECT_LT(middle.green(), 60);
  ASSERT_TRUE(PumpUntil([&] { return !page.IsPlaying(); }));
  EXPECT_EQ(page.GetPositionText(), "0:01 / 0:01");
  EXPECT_NE(daemon.FirstSoundTime(), std::chrono::steady_clock::time_point{});
  page.DestroyWindow();
  SetMusicBigThumbnailPath("");
}

}  // namespace
