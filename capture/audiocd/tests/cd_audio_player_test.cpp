// The player over the engine's "cdaudio" device on disc images: track 2
// heard at the private sound server's monitor as the image holds it, the
// notice at the track's end, lengths and positions, SeekTo, pause and
// resume, and a data track refused before anything plays.

#include "capture/audiocd/cd_audio_player.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture/audiocd/tests/audio_cd_test_support.h"
#include "components/optical/cd_audio_device.h"
#include "platform/ui/window/window.h"
#include "testing/pulse_daemon.h"
#include "testing/scoped_env.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"

namespace {

using audiocd_test::ImageDrives;

// Plays disc images through CCDAudioPlayer and checks the sound, the positions, the play state and
// the notice at a track's end. A player is built from an engine, a drive letter, a track and the
// window to notify; it reports -1 for positions until it is opened, and Play opens it when needed.
// The window here records each MM_MCINOTIFY, and the tests pump messages before they judge what
// arrived. One test compares recorded samples with the image, the other runs without a sound
// server.
class PlayerNoticeWindow : public CWindow {
 public:
  std::vector<std::pair<WPARAM, LPARAM>> notices;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == MM_MCINOTIFY) notices.emplace_back(wParam, lParam);
    return CWindow::WindowProc(message, wParam, lParam);
  }
};

TEST(CDAudioPlayer, TrackTwoReachesTheMonitorAsTheImageHoldsItAndNotifiesAtItsEnd) {
  // The rate of CD audio, so the samples need no resampling and can be compared exactly.
  corvala::testing::CPulseDaemon daemon(44100);
  std::string why;
  if (!daemon.Start(&why)) GTEST_SKIP() << why;
  ImageDrives drives;
  const cd_test::Disc disc = cd_test::AudioDisc(3, 2);
  const int letter = drives.Add(disc);
  PlayerNoticeWindow window;
  ASSERT_TRUE(window.Create(nullptr, WS_POPUP, RECT{0, 0, 10, 10}));
  CCDAudioPlayer player(drives.list->GetEngine(), letter, 2, window.GetSafeHwnd());
  EXPECT_EQ(player.GetPositionMinutes(), -1);
  int minutes = 0;
  int seconds = 0;
  // Before Open the length is unknown, and the call overwrites the 0 in minutes with -1.
  player.GetTrackLength(2, &minutes, &seconds);
  EXPECT_EQ(minutes, -1);
  ASSERT_EQ(player.Open(), 1);
  player.GetTrackLength(2, &minutes, &seconds);
  EXPECT_EQ(minutes, 0);
  EXPECT_EQ(seconds, 2);
  // Recording starts before the play, or the beginning of the track could be missed.
  ASSERT_TRUE(daemon.StartRecording());
  ASSERT_EQ(player.Play(1, -1), 1);
  // Preset to the opposite of the expected value, so the check proves that GetState wrote it.
  bool paused = true;
  EXPECT_TRUE(player.GetState(&paused));
  EXPECT_FALSE(paused);
  ASSERT_TRUE(PumpUntil([&] { return !window.notices.empty(); }, 20000));
  EXPECT_EQ(window.notices[0].first, MCI_NOTIFY_SUCCESSFUL);
  // lParam carries the device id, by which a receiver can tell this player's notice from
  // another's.
  EXPECT_EQ(static_cast<UINT>(window.notices[0].second), player.GetDeviceId());
  // After the end the position rests at the track's length, 0:02.
  EXPECT_EQ(player.GetPositionMinutes(), 0);
  EXPECT_EQ(player.GetPositionSeconds(), 2);

  // The index counts from 0, so 1 is track 2, the one played.
  const std::vector<std::int16_t> track = cd_test::TrackSamples(drives.cues[0], disc, 1);
  ASSERT_TRUE(daemon.WaitForRecorded(track.size(), 10000));
  const std::vector<std::int16_t> recorded = daemon.Recorded();
  // Two seconds of 44100 Hz stereo are 176400 samples, so the probe starts at sample 44100, an
  // even index and thus a left sample.
  const std::size_t probeAt = track.size() / 4;
  long found = -1;
  // The recording may begin with silence of unknown length, so 64 samples of the track are
  // searched for. Steps of 2 keep left and right in place.
  for (std::size_t i = 0; i + 64 <= recorded.size(); i += 2) {
    if (std::equal(track.begin() + static_cast<long>(probeAt), track.begin() + static_cast<long>(probeAt + 64),
                   recorded.begin() + static_cast<long>(i))) {
      found = static_cast<long>(i);
      break;
    }
  }
  ASSERT_GE(found, 0);
  // 88200 samples from the probe on end at 132300, well inside the track, so its very start and
  // end are not compared.
  const std::size_t compare = track.size() / 2;
  ASSERT_GE(recorded.size(), static_cast<std::size_t>(found) + compare);
  for (std::size_t i = 0; i < compare; ++i) {
    ASSERT_EQ(recorded[static_cast<std::size_t>(found) + i], track[probeAt + i]) << "sample " << i << " of " << compare;
  }
}

TEST(CDAudioPlayer, SeekPauseResumeAndADataTrackRefused) {
  // Without a server the clock paces the play: positions still move.
  const auto missing = corvala::testing::TestRoot() / "no-server" / "native";
  // The socket path does not exist, so connecting fails. Set before any player is made and in
  // force for the whole test.
  corvala::testing::CScopedEnv env("PULSE_SERVER", ("unix:" + missing.string()).c_str());
  ImageDrives drives;
  cd_test::Disc disc = cd_test::AudioDisc(2, 1);
  // Lengthened before the data track goes in front, so this becomes track 3, with 40 seconds to
  // seek in.
  disc.tracks[1].sectors = 40 * 75;
  disc.tracks.insert(disc.tracks.begin(), cd_test::Track{20, true, "", ""});
  const int letter = drives.Add(disc);
  PlayerNoticeWindow window;
  ASSERT_TRUE(window.Create(nullptr, WS_POPUP, RECT{0, 0, 10, 10}));

  CCDAudioPlayer data(drives.list->GetEngine(), letter, 1, window.GetSafeHwnd());
  EXPECT_EQ(data.Play(1, -1), 0);  // opens, then refuses the data track
  EXPECT_TRUE(data.IsOpen());
  EXPECT_FALSE(data.IsAudioTrack(1));
  // A null pointer is accepted when only the playing state is wanted.
  EXPECT_FALSE(data.GetState(nullptr));

  CCDAudioPlayer player(drives.list->GetEngine(), letter, 3, window.GetSafeHwnd());
  EXPECT_EQ(player.SeekTo(3, 0, 30, 0), 0);  // not open
  ASSERT_EQ(player.Open(), 1);
  EXPECT_TRUE(player.IsAudioTrack(3));
  ASSERT_EQ(player.Play(1, -1), 1);
  // Track 3, 0 minutes, 30 seconds. The play goes on meanwhile, so the position is checked as at
  // least 30.
  ASSERT_EQ(player.SeekTo(3, 0, 30, 0), 1);
  EXPECT_EQ(player.GetPositionMinutes(), 0);
  EXPECT_GE(player.GetPositionSeconds(), 30);
  bool paused = true;
  EXPECT_TRUE(player.GetState(&paused));
  EXPECT_FALSE(paused);  // played on after the seek
  player.Pause();
  EXPECT_TRUE(player.GetState(&paused));
  EXPECT_TRUE(paused);
  const int at = player.GetPositionSeconds();
  EXPECT_GE(at, 30);
  // Read twice: a paused position must not move with the clock.
  EXPECT_EQ(player.GetPositionSeconds(), at);
  // Resumes from the position.
  ASSERT_EQ(player.Play(0, -1), 1);
  EXPECT_GE(player.GetPositionSeconds(), at);
  EXPECT_TRUE(player.GetState(&paused));
  EXPECT_FALSE(paused);
  // From a given second.
  ASSERT_EQ(player.Play(0, 10), 1);
  EXPECT_EQ(player.GetPositionSeconds(), 10);
  player.Stop();
  EXPECT_FALSE(player.GetState(&paused));
  // Stop goes back to the start but keeps the device open; only after Close is the position -1
  // again.
  EXPECT_EQ(player.GetPositionSeconds(), 0);
  player.Close();
  EXPECT_EQ(player.GetPositionSeconds(), -1);
  // Delivers anything still queued, so the empty list really means that pause, seek, stop and
  // close sent no notice.
  PumpPending();
  EXPECT_TRUE(window.notices.empty());
}

}  // namespace
