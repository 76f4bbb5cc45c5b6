// The player with its real sound output on a private sound server: the
// frame notices follow the sound as the server plays it. The time from Play
// to the first frame notice and the time from Play to the first sound at
// the server's monitor are taken on the same clock; they differ by the
// segments the first frame's sound waits behind (it goes to the last
// segment of the ring), not by the time the server takes to start a stream.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "playback/player/media_player.h"
#include "playback/player/server_sound_output.h"
#include "playback/player/tests/player_fakes.h"
#include "testing/pulse_daemon.h"

namespace {

using Clock = std::chrono::steady_clock;
using corvala::testing::CPulseDaemon;
using player_test::FakeSource;
using player_test::FakeWindow;

// A fake window that also keeps the arrival time of every notice.
class CTimedWindow : public FakeWindow {
 public:
  void Notify(WPARAM position, LPARAM step) override {
    {
      std::lock_guard<std::mutex> guard(mutex);
      times.push_back(Clock::now());
    }
    FakeWindow::Notify(position, step);
  }
  std::vector<Clock::time_point> times;
};

double SyncMs(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

TEST(PlayerSoundSync, TheFirstFrameNoticeComesWithTheSoundNotBeforeIt) {
  CPulseDaemon daemon;
  std::string why;
  if (!daemon.Start(&why)) GTEST_SKIP() << why;
  ASSERT_TRUE(daemon.StartRecording());

  // Four seconds of frames whose sound is never silent.
  FakeSource source(4000, 40);
  auto window = std::make_shared<CTimedWindow>();
  PlayerServices services;
  services.window = window;
  services.clock = std::make_shared<CMonotonicClock>();
  services.makeOutput = []() -> std::unique_ptr<IPlayerSoundOutput> {
    return std::make_unique<CServerSoundOutput>();
  };
  // What is checked is where the first notice falls against the sound, not
  // how the player gives up on a stalled server: a loaded machine's server
  // may stall past the listener's bound.
  services.soundSlackMs = 10000;
  CMediaPlayer player(&source, 0, std::move(services));

  const Clock::time_point play = Clock::now();
  ASSERT_EQ(player.Play(), 1);
  for (int i = 0; i < 30000 && player.IsPlayThreadRunning(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_FALSE(player.IsPlayThreadRunning());
  EXPECT_TRUE(player.IsSoundReady());

  // Play prepares the player, whose seek to 0 posts (0, 40) at once; the
  // play thread's first notice is the first frame's, (40, 40).
  Clock::time_point firstNotice;
  {
    std::lock_guard<std::mutex> guard(window->mutex);
    ASSERT_GE(window->notices.size(), 2u);
    EXPECT_EQ(window->notices[0], std::make_pair(0L, 40L));
    EXPECT_EQ(window->notices[1], std::make_pair(40L, 40L));
    firstNotice = window->times[1];
  }
  const Clock::time_point firstSound = daemon.FirstSoundTime();
  ASSERT_NE(firstSound, Clock::time_point{});
  const double noticeMs = SyncMs(firstNotice - play);
  const double soundMs = SyncMs(firstSound - play);
  // The first frame's sound is written to the last of the six segments
  // when the cursor leaves the first: it is heard four segments after the
  // first notice. A freshly started server plays a new stream only after
  // the block it rendered ahead (up to 2 s), which delays both alike.
  // Three segments either way allow for the server's blocks and the
  // scheduling of the threads.
  const double expectedGapMs = 4 * 40.0;
  EXPECT_NEAR(soundMs - noticeMs, expectedGapMs, 3 * 40.0)
      << "notice " << noticeMs << " ms, sound " << soundMs << " ms";
}

}  // namespace
