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
#include "mpeg/encoder/encoder_queues.h"
#include "mpeg/encoder/mpeg_encoder.h"
#include "mpeg/mux/program_multiplexer.h"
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

class CCollectStream : public CMuxOutput {
 public:
  int Write(int size, const std::uint8_t* bytes) override {
    data.insert(data.end(), bytes, bytes + size);
    return size;
  }
  void End() override {}
  std::vector<std::uint8_t> data;
};

// `frames` frames of a CIF program stream at 25 fps with 48 kHz Layer II
// sound: bars that move right and a 1 kHz tone.
std::string ToneClip(const char* name, int frames) {
  constexpr int kWidth = 352, kHeight = 288;
  constexpr int kSlotValues = 3840;  // 1/25 s of 48 kHz stereo
  CCollectStream output;
  CEncoderAudioQueue audio(16, kSlotValues);
  if (audio.Allocate() <= 0) return {};
  CEncoderFrameQueue queue(4, kWidth, kHeight);
  if (queue.Allocate() <= 0) return {};
  auto core = std::make_unique<CMpegEncoderCore>(&audio, &queue, &output);
  SVideoEncoderSettings video;
  video.horizontalSize = kWidth;
  video.verticalSize = kHeight;
  video.bitRate = 2000000;
  core->SetupVideo(video);
  SAudioEncoderSettings sound;
  sound.layer = 2;
  sound.sampleRateIndex = 1;
  sound.bitRateIndex = 10;
  core->SetupAudio(sound);
  SMuxSettings mux;
  mux.muxType = 2;
  mux.videoBitRate = 2000000;
  mux.audioBitRateIndex = 10;
  core->SetMultiplexer(std::make_unique<CProgramMultiplexer>(*core, mux));
  {
    CMpegEncoder encoder(std::move(core));
    std::vector<std::uint8_t> y(kWidth * kHeight), cb(kWidth * kHeight / 4, 128), cr(kWidth * kHeight / 4, 128);
    std::vector<std::int16_t> slot(kSlotValues);
    for (int i = 0; i < frames; ++i) {
      for (int row = 0; row < kHeight; ++row) {
        for (int x = 0; x < kWidth; ++x) {
          y[static_cast<std::size_t>(row * kWidth + x)] = static_cast<std::uint8_t>(((x + 8 * i) / 32 % 2) ? 210 : 30);
        }
      }
      for (;;) {
        const int result = encoder.SubmitFrame(y.data(), cb.data(), cr.data(), kWidth, kWidth / 2, i);
        if (result == CMpegEncoder::kGoingOn) break;
        encoder.Finish(false);
      }
      for (int k = 0; k < kSlotValues / 2; ++k) {
        const double t = (i * (kSlotValues / 2) + k) / 48000.0;
        slot[static_cast<std::size_t>(2 * k)] = static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * 1000 * t));
        slot[static_cast<std::size_t>(2 * k + 1)] = slot[static_cast<std::size_t>(2 * k)];
      }
      encoder.EncodeAudio(reinterpret_cast<const std::uint8_t*>(slot.data()), kSlotValues * 2, false);
    }
    encoder.Finish(false);
  }
  return corvala::testing::WriteTempFile(name, std::string(output.data.begin(), output.data.end())).string();
}

QImage Picture(CVideoPlayPage& page) {
  const RECT picture = page.GetPictureRect();
  return page.GetWidget()->grab().toImage().copy(0, 0, picture.right, picture.bottom);
}

TEST(VideoPlayPage, PositionTextIsMinutesAndSeconds) {
  const struct {
    unsigned position;
    int duration;
    const char* text;
  } cases[] = {{0, 0, "0:00 / 0:00"}, {1999, 2000, "0:01 / 0:02"}, {61000, 125500, "1:01 / 2:05"}, {0, -5, "0:00 / 0:00"}};
  for (const auto& c : cases) EXPECT_EQ(FormatPlayPosition(c.position, c.duration), c.text);
}

TEST(VideoPlayPage, AVideoPlaysItsPicturesAndItsToneInAnOffscreenWindow) {
  CPulseDaemon daemon;
  std::string why;
  if (!daemon.Start(&why)) GTEST_SKIP() << why;
  ASSERT_TRUE(daemon.StartRecording());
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
  page.SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(button.left + 2, button.top + 2));
  EXPECT_FALSE(page.IsPlaying());
  page.SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(button.left + 2, button.top + 2));
  EXPECT_TRUE(page.IsPlaying());

  // It plays to the end.
  ASSERT_TRUE(PumpUntil([&] { return !page.IsPlaying(); }));
  EXPECT_EQ(page.GetPositionText(), "0:03 / 0:03");

  // The monitor heard a 1 kHz tone: about two zero crossings a millisecond.
  const std::vector<std::int16_t> recorded = daemon.Recorded();
  std::size_t first = recorded.size();
  for (std::size_t i = 0; i < recorded.size(); i += 2) {
    if (std::abs(recorded[i]) > 1000) {
      first = i;
      break;
    }
  }
  ASSERT_LT(first + 48000, recorded.size());
  int crossings = 0;
  for (std::size_t i = first + 2; i < first + 48000; i += 2) {
    if ((recorded[i - 2] < 0) != (recorded[i] < 0)) ++crossings;
  }
  EXPECT_NEAR(crossings, 1000, 60);
  page.DestroyWindow();
}

TEST(VideoPlayPage, WithoutASoundServerItPlaysOnTheClock) {
  const auto missing = corvala::testing::TestRoot() / "no-server" / "native";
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
  ASSERT_TRUE(PumpUntil([&] {
    return page.GetReportedPosition() >= 600 && daemon.FirstSoundTime() != std::chrono::steady_clock::time_point{};
  }));
  daemon.Kill();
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
  SetMusicBigThumbnailPath(picture);
  const std::string path = corvala::testing::MakeTone("page_tone.wav", 1.5, "-c:a pcm_s16le");
  ASSERT_FALSE(path.empty());

  CVideoPlayPage page(path);
  ASSERT_TRUE(page.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 400, 332}));
  ASSERT_NE(page.GetPlayer(), nullptr);
  EXPECT_TRUE(page.IsMusic());
  EXPECT_NE(dynamic_cast<CDShowAudioPlayer*>(page.GetPlayer()), nullptr);
  EXPECT_EQ(page.GetDuration(), 1500);
  EXPECT_TRUE(page.IsPlaying());
  ASSERT_TRUE(PumpUntil([&] { return page.GetReportedPosition() >= 300; }));
  // The music picture fills the 4:3 rectangle of the picture area.
  const QImage shown = Picture(page);
  const QColor middle = shown.pixelColor(shown.width() / 2, shown.height() / 2);
  EXPECT_GT(middle.red(), 200);
  EXPECT_LT(middle.green(), 60);
  ASSERT_TRUE(PumpUntil([&] { return !page.IsPlaying(); }));
  EXPECT_EQ(page.GetPositionText(), "0:01 / 0:01");
  EXPECT_NE(daemon.FirstSoundTime(), std::chrono::steady_clock::time_point{});
  page.DestroyWindow();
  SetMusicBigThumbnailPath("");
}

}  // namespace
