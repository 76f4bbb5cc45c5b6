// The preview player on a virtual clock with a fake source, output and
// window: the play loop's frames, sound segments and notices, the edge
// cases of seeking, playing, stepping and volume, the surfaces of each
// mode and path, a surface lost while playing, silence and failures, and a
// stop that must not wait for ever.

#include "playback/player/media_player.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "playback/player/tests/player_fakes.h"

namespace {

using player_test::FakeClock;
using player_test::FakeOutput;
using player_test::FakeSource;
using player_test::FakeWindow;
using player_test::OutputLog;

struct Rig {
  explicit Rig(int durationMs, int intervalMs = 40) : source(durationMs, intervalMs) {}

  std::unique_ptr<CMediaPlayer> Make(int mode) {
    PlayerServices services;
    services.window = window;
    services.clock = clock;
    auto log = outputs;
    auto c = clock;
    services.makeOutput = [log, c]() -> std::unique_ptr<IPlayerSoundOutput> {
      return std::make_unique<FakeOutput>(log, c);
    };
    return std::make_unique<CMediaPlayer>(&source, mode, std::move(services));
  }

  FakeSource source;
  std::shared_ptr<FakeWindow> window = std::make_shared<FakeWindow>();
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  std::shared_ptr<OutputLog> outputs = std::make_shared<OutputLog>();
};

// Waits (real time, generously bounded) until the play thread ended.
bool WaitForEnd(CMediaPlayer& player) {
  for (int i = 0; i < 60000 && player.IsPlayThreadRunning(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return !player.IsPlayThreadRunning();
}

TEST(MediaPlayerLoop, TenSecondsAt25FpsRenderEveryFrameOnceInOrderWithExactNotices) {
  Rig rig(10000);
  auto player = rig.Make(0);
  ASSERT_EQ(player->Play(), 1);
  ASSERT_TRUE(WaitForEnd(*player));

  // Prepare's seek rendered frame 0 once; playing starts again from 0.
  std::vector<int> expected = {0};
  for (int k = 0; k < 250; ++k) expected.push_back(k);
  EXPECT_EQ(rig.source.rendered, expected);

  std::vector<std::pair<long, long>> notices = {{0, 40}};  // the seek of Prepare
  for (long t = 40; t < 10000; t += 40) notices.emplace_back(t, 40);
  notices.emplace_back(10000, 40);  // the end
  EXPECT_EQ(rig.window->Notices(), notices);
  EXPECT_EQ(player->GetPosition(), 0u);
  EXPECT_EQ(player->GetState(), 2);

  // Every frame's sound went to a segment that was not playing, the first
  // to segment 5, in frame order.
  std::lock_guard<std::mutex> guard(rig.outputs->mutex);
  EXPECT_EQ(rig.outputs->opened, 1);
  ASSERT_EQ(rig.outputs->writes.size(), 250u);
  EXPECT_EQ(rig.outputs->writes.front().first, 5);
  for (std::size_t k = 0; k < rig.outputs->writes.size(); ++k) {
    EXPECT_NE(rig.outputs->writes[k].first, rig.outputs->writes[k].second) << k;
    EXPECT_EQ(rig.outputs->sounds[k].size(), 7680u);
    EXPECT_EQ(rig.outputs->sounds[k][0], static_cast<BYTE>((k + 1) & 0xFF)) << k;
  }
  EXPECT_EQ(rig.outputs->volumes.front(), 100);
}

TEST(MediaPlayerLoop, Mode2EndsWithoutANoticeAtTheEnd) {
  Rig rig(400);
  auto player = rig.Make(2);
  ASSERT_EQ(player->Play(), 1);
  ASSERT_TRUE(WaitForEnd(*player));
  const auto notices = rig.window->Notices();
  ASSERT_FALSE(notices.empty());
  EXPECT_EQ(notices.back(), std::make_pair(360L, 40L));
}

TEST(MediaPlayerLoop, WithoutSoundTheClockPacesEveryFrame) {
  Rig rig(2000);
  rig.outputs->failOpen = true;
  auto player = rig.Make(0);
  const DWORD start = rig.clock->Now();
  ASSERT_EQ(player->Play(), 1);
  ASSERT_TRUE(WaitForEnd(*player));
  EXPECT_FALSE(player->IsSoundReady());
  EXPECT_EQ(rig.source.rendered.size(), 1u + 50u);
  // Each frame took its interval on the clock (plus the 1 ms between frames).
  EXPECT_GE(rig.clock->Now() - start, 50u * 40u);
  std::lock_guard<std::mutex> guard(rig.outputs->mutex);
  EXPECT_TRUE(rig.outputs->writes.empty());
}

TEST(MediaPlayerLoop, ASegmentEventThatNeverComesFallsBackToTheClock) {
  Rig rig(2000);
  rig.outputs->waitsBeforeTimeOut = 10;
  auto player = rig.Make(0);
  ASSERT_EQ(player->Play(), 1);
  ASSERT_TRUE(WaitForEnd(*player));
  EXPECT_FALSE(player->IsSoundReady());
  EXPECT_EQ(rig.source.rendered.size(), 1u + 50u);
  EXPECT_EQ(rig.window->Notices().back(), std::make_pair(2000L, 40L));
  std::lock_guard<std::mutex> guard(rig.outputs->mutex);
  EXPECT_EQ(rig.outputs->writes.size(), 10u);
}

TEST(MediaPlayerLoop, ResultTwoIsSilenceAndANegativeResultStopsWithZeroZero) {
  Rig rig(2000);
  rig.source.results[3] = 2;
  rig.source.results[6] = -1;
  auto player = rig.Make(0);
  ASSERT_EQ(player->Play(), 1);
  ASSERT_TRUE(WaitForEnd(*player));
  EXPECT_EQ(rig.window->Notices().back(), std::make_pair(0L, 0L));
  EXPECT_EQ(player->GetPosition(), 0u);
  std::lock_guard<std::mutex> guard(rig.outputs->mutex);
  ASSERT_EQ(rig.outputs->sounds.size(), 6u);
  EXPECT_EQ(rig.outputs->sounds[2][0], 3);
  EXPECT_EQ(rig.outputs->sounds[3], std::vector<BYTE>(7680, 0));
}

TEST(MediaPlayerLoop, AudioRoomFollowsTheSourcesChunkWhateverTheRate) {
  // 96 kHz at 5 frames a second: 76,800 bytes a frame, more than 32 KB.
  Rig rig(1000, 200);
  rig.source.audioRate = 96000;
  rig.source.soundBytes = 76800;
  auto player = rig.Make(0);
  ASSERT_EQ(player->Play(), 1);
  ASSERT_TRUE(WaitForEnd(*player));
  for (const int capacity : rig.source.audioCapacities) EXPECT_GE(capacity, 76800);
  std::lock_guard<std::mutex> guard(rig.outputs->mutex);
  for (const auto& sound : rig.outputs->sounds) EXPECT_EQ(sound.size(), 76800u);
}

TEST(MediaPlayerLoop, ASurfaceLostWhilePlayingIsMadeAgainAndRefilled) {
  Rig rig(2000);
  auto player = rig.Make(0);
  int madeBefore = -1;
  rig.source.onRender = [&](int frame) {
    if (frame != 10 || madeBefore >= 0) return;
    {
      std::lock_guard<std::mutex> guard(rig.window->mutex);
      madeBefore = rig.window->surfacesMade;
    }
    rig.window->LoseSurfaces();
  };
  ASSERT_EQ(player->Play(), 1);
  ASSERT_TRUE(WaitForEnd(*player));
  // The next pass made both surfaces again, had the source draw the current
  // frame, and held the sound meanwhile.
  EXPECT_EQ(rig.source.currentFrames, 1);
  EXPECT_EQ(rig.window->surfacesMade, madeBefore + 2);
  EXPECT_EQ(rig.source.rendered.size(), 1u + 50u);
  EXPECT_EQ(rig.window->Notices().back(), std::make_pair(2000L, 40L));
  std::lock_guard<std::mutex> guard(rig.outputs->mutex);
  EXPECT_EQ(rig.outputs->pauses, 1);
  EXPECT_GE(rig.outputs->plays, 2);
}

// A slide show whose window grows while it plays draws at the new size
// from the next frame on, and the source draws its current picture into the
// new surface shown first (a still picture draws only what changed).
TEST(MediaPlayerLoop, AWindowResizedWhilePlayingGetsSurfacesOfItsSizeWithThePictureRedrawn) {
  Rig rig(2000);
  rig.window->clientWidth = 400;
  rig.window->clientHeight = 300;
  auto player = rig.Make(2);
  rig.source.onRender = [&](int frame) {
    if (frame != 10) return;
    rig.window->clientWidth = 1200;
    rig.window->clientHeight = 900;
  };
  ASSERT_EQ(player->Play(), 1);
  ASSERT_TRUE(WaitForEnd(*player));
  EXPECT_EQ(rig.source.currentFrames, 1);
  int w = 0, h = 0;
  player->GetSurfaceSize(&w, &h);
  EXPECT_EQ(w, 1200);
  EXPECT_EQ(h, 900);
}

TEST(MediaPlayerEdges, ALostSurfaceWithoutAPlayThreadIsMendedByPaint) {
  for (const int noRefresh : {0, 1}) {
    Rig rig(1000);
    auto player = rig.Make(0);
    player->SetNoRefreshOnLoss(noRefresh);
    ASSERT_EQ(player->Seek(0, TRUE), 1);
    rig.window->LoseSurfaces();
    player->Paint(nullptr, FALSE);
    EXPECT_EQ(rig.source.currentFrames, noRefresh != 0 ? 0 : 1) << noRefresh;
    EXPECT_EQ(rig.window->surfacesMade, 4);
  }
}

TEST(MediaPlayerLoop, StopAgainstABlockingSourceReturnsWithinItsBound) {
  Rig rig(100000);
  auto player = rig.Make(0);
  player->SetStopTimeout(200);
  ASSERT_EQ(player->Seek(0, TRUE), 1);
  {
    std::lock_guard<std::mutex> guard(rig.source.mutex);
    rig.source.blockRender = true;
  }
  ASSERT_EQ(player->Play(), 1);
  {
    std::unique_lock<std::mutex> lock(rig.source.mutex);
    ASSERT_TRUE(rig.source.blockedSignal.wait_for(lock, std::chrono::seconds(60), [&] { return rig.source.blocked; }));
  }
  player->Stop(FALSE);
  EXPECT_EQ(player->GetState(), 2);
  EXPECT_FALSE(player->IsPlayThreadRunning());
  EXPECT_GE(CMediaPlayer::LivePlayThreads(), 1);
  // The thread left behind ends once its source lets it go.
  rig.source.Release();
  for (int i = 0; i < 60000 && CMediaPlayer::LivePlayThreads() > 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(CMediaPlayer::LivePlayThreads(), 0);
  // The player plays again after the time-out.
  rig.source.duration = 200;
  ASSERT_EQ(player->Seek(0, TRUE), 1);
  ASSERT_EQ(player->Play(), 1);
  ASSERT_TRUE(WaitForEnd(*player));
  EXPECT_EQ(rig.window->Notices().back(), std::make_pair(200L, 40L));
}

TEST(MediaPlayerLoop, PauseHoldsTheSoundAndPlayResumes) {
  Rig rig(100000);
  auto player = rig.Make(0);
  ASSERT_EQ(player->Play(), 1);
  player->Pause();
  EXPECT_EQ(player->GetState(), 1);
  ASSERT_EQ(player->Play(), 1);
  EXPECT_EQ(player->GetState(), 0);
  player->Stop(TRUE);
  EXPECT_EQ(player->GetState(), 2);
  EXPECT_EQ(player->GetPosition(), 0u);
  EXPECT_EQ(rig.window->Notices().back(), std::make_pair(0L, 40L));
}

// ---- the edge cases without a play thread --------------------------------------------

TEST(MediaPlayerEdges, PrepareHandsTheSourceThePreset) {
  for (const bool fourcc : {false, true}) {
    for (const int mode : {0, 1, 2}) {
      Rig rig(1000);
      rig.window->fourcc = fourcc;
      auto player = rig.Make(mode);
      ASSERT_EQ(player->SetOutputSize(352, 288, TRUE), 1);
      const COutputPreset& p = rig.source.preset;
      EXPECT_EQ(p.width, 352u);
      EXPECT_EQ(p.height, 288u);
      EXPECT_EQ(p.frameRate, 25.0);
      EXPECT_EQ(p.pixelFormat, fourcc && mode != 1 ? 4 : 0) << fourcc << " " << mode;
      EXPECT_EQ(p.sourceKind, 0);
      EXPECT_EQ(p.streamClass, -1);
      EXPECT_EQ(p.tvSystem, 1);
      EXPECT_EQ(p.channels, 2);
      EXPECT_EQ(p.audioRate, 48000);
      EXPECT_EQ(p.bits, 16);
      EXPECT_EQ(p.streamChannels, 2);
      EXPECT_EQ(p.formatId, 0);
      EXPECT_EQ(player->IsYuvPath(), fourcc && mode == 0);
    }
  }
}

TEST(MediaPlayerEdges, ASourceOfDurationZeroPlaysNothingAndSeeksToBlack) {
  Rig rig(0);
  rig.window->fourcc = true;
  auto player = rig.Make(0);
  EXPECT_EQ(player->Seek(500, TRUE), 0);
  EXPECT_EQ(rig.window->Notices().back(), std::make_pair(0L, 0L));
  ASSERT_FALSE(rig.window->presents.empty());
  EXPECT_EQ(rig.window->presents.back().firstWord, 0x808000u);  // black on YUY2
  EXPECT_EQ(player->Play(), 1);
  EXPECT_FALSE(player->IsPlayThreadRunning());
  EXPECT_TRUE(rig.source.rendered.empty());
}

TEST(MediaPlayerEdges, SeekRulesAtTheEndInsideAndOnTheNextFrame) {
  Rig rig(1000);
  auto player = rig.Make(0);
  ASSERT_EQ(player->Seek(400, TRUE), 1);
  EXPECT_EQ(rig.source.seeks.back(), 400);
  EXPECT_EQ(rig.window->Notices().back(), std::make_pair(400L, 40L));

  // The next frame needs no seek of the source.
  const std::size_t seeks = rig.source.seeks.size();
  const unsigned at = player->GetPosition();
  ASSERT_EQ(player->Seek(static_cast<int>(at) + 40, TRUE), 1);
  EXPECT_EQ(rig.source.seeks.size(), seeks);

  // At or past the end: the last frame, position = duration.
  for (const int t : {1000, 5000}) {
    ASSERT_EQ(player->Seek(t, TRUE), 1);
    EXPECT_EQ(rig.source.seeks.back(), 960);
  }
  player->GoToEnd();
  EXPECT_EQ(rig.source.seeks.back(), 960);
  // Play from the end starts again at 0.
  rig.source.seeks.clear();
  ASSERT_EQ(player->Seek(1000, FALSE), 1);
  EXPECT_EQ(player->GetPosition(), 1000u);
  ASSERT_EQ(player->Play(), 1);
  EXPECT_EQ(rig.source.seeks.back(), 0);
  player->Stop(FALSE);

  // A refused seek leaves the position.
  rig.source.seekResult = 0;
  EXPECT_EQ(player->Seek(200, TRUE), 0);
}

TEST(MediaPlayerEdges, PlayInsideTheMediaContinuesWithoutASeek) {
  Rig rig(100000);
  auto player = rig.Make(0);
  ASSERT_EQ(player->Seek(4000, FALSE), 1);
  rig.source.seeks.clear();
  ASSERT_EQ(player->Play(), 1);
  EXPECT_TRUE(rig.source.seeks.empty());
  player->Stop(FALSE);
}

TEST(MediaPlayerEdges, ASourceShorterThanOneIntervalSeeksToZeroAtItsEnd) {
  Rig rig(30, 40);
  auto player = rig.Make(0);
  ASSERT_EQ(player->Seek(30, TRUE), 1);
  EXPECT_EQ(rig.source.seeks.back(), 0);
  EXPECT_EQ(player->GetPosition(), 40u);  // the time after the frame rendered
}

TEST(MediaPlayerEdges, StepBackwardBelowTwoIntervalsGoesToZero) {
  const struct {
    int from;
    int seekTo;
  } cases[] = {{79, 0}, {40, 0}, {0, 0}, {80, 0}, {400, 320}};
  for (const auto& c : cases) {
    Rig rig(1000);
    auto player = rig.Make(0);
    ASSERT_EQ(player->Seek(c.from, FALSE), 1);
    rig.source.seeks.clear();
    player->StepBackward();
    ASSERT_FALSE(rig.source.seeks.empty()) << c.from;
    EXPECT_EQ(rig.source.seeks.back(), c.seekTo) << c.from;
  }
}

TEST(MediaPlayerEdges, SetVolumeStoresTheArgumentPlusOneClamped) {
  const struct {
    int given;
    int stored;
  } cases[] = {{0, 1}, {100, 100}, {99, 100}, {50, 51}, {-5, 0}, {-1, 0}};
  Rig rig(1000);
  auto player = rig.Make(0);
  EXPECT_EQ(player->GetVolume(), 100);
  for (const auto& c : cases) {
    player->SetVolume(c.given);
    EXPECT_EQ(player->GetVolume(), c.stored) << c.given;
  }
}

// A media item's player draws at most at the item's size; the storyboard
// preview (mode 1) and the slide show (mode 2) at the size of the picture
// shown, the 4:3 rectangle of the client area, whatever the frame size.
TEST(MediaPlayerEdges, SurfaceSizesFollowTheClientAndTheFrame) {
  const struct {
    int mode;
    int clientW, clientH;
    int frameW, frameH;
    int surfaceW, surfaceH;
  } cases[] = {
      {0, 200, 150, 320, 240, 200, 150},     // client smaller: client size
      {0, 800, 600, 320, 240, 320, 240},     // larger: frame size
      {0, 200, 600, 320, 240, 320, 240},     // larger one way: frame size
      {0, 800, 600, 0, 0, 320, 240},         // a source without a size: 320 x 240
      {1, 800, 600, 720, 576, 800, 600},     // mode 1: the picture shown
      {1, 200, 150, 720, 576, 200, 150},
      {1, 1000, 600, 320, 240, 800, 600},    // the 4:3 picture of a wide client
      {2, 1920, 1080, 800, 600, 1440, 1080},  // a full-screen show
      {2, 800, 600, 0, 0, 800, 600},
      {2, 0, 0, 0, 0, 320, 240},             // no client size told: the frame's
  };
  for (const auto& c : cases) {
    Rig rig(1000);
    rig.window->clientWidth = c.clientW;
    rig.window->clientHeight = c.clientH;
    rig.source.width = c.frameW;
    rig.source.height = c.frameH;
    auto player = rig.Make(c.mode);
    ASSERT_EQ(player->Seek(0, TRUE), 1);
    int w = 0;
    int h = 0;
    player->GetSurfaceSize(&w, &h);
    EXPECT_EQ(w, c.surfaceW) << c.mode << " " << c.clientW << "x" << c.clientH;
    EXPECT_EQ(h, c.surfaceH) << c.mode << " " << c.clientW << "x" << c.clientH;
  }
}

TEST(MediaPlayerEdges, RgbAndYuy2PathsByTheBlitCapabilityAndClassCode) {
  const struct {
    bool fourcc;
    int mode;
    int classCode;
    bool yuv;
  } cases[] = {
      {false, 0, 4, false}, {true, 0, 4, true},  {true, 1, 1, false}, {true, 2, 0, true},
      {true, 2, 1, true},   {true, 2, 2, true},  {true, 2, 4, false}, {true, 2, 6, false},
      {false, 2, 1, false},
  };
  for (const auto& c : cases) {
    Rig rig(1000);
    rig.window->fourcc = c.fourcc;
    rig.source.classCode = c.classCode;
    auto player = rig.Make(c.mode);
    ASSERT_EQ(player->Seek(0, TRUE), 1);
    EXPECT_EQ(player->IsYuvPath(), c.yuv) << c.fourcc << " " << c.mode << " " << c.classCode;
    ASSERT_FALSE(rig.window->presents.empty());
    EXPECT_EQ(rig.window->presents.back().fitted, c.yuv);
    EXPECT_EQ(rig.window->presents.back().firstWord, 1u);  // frame 0 shown
  }
}

TEST(MediaPlayerEdges, PaintFitsFourByThreeAndDrawsBandsOnlyWhenInvalidated) {
  Rig rig(1000);
  rig.window->clientWidth = 400;
  rig.window->clientHeight = 200;
  auto player = rig.Make(0);
  ASSERT_EQ(player->Seek(0, TRUE), 1);
  RECT used{};
  player->Paint(&used, FALSE);
  EXPECT_EQ(used.right - used.left, 267);
  EXPECT_EQ(used.bottom - used.top, 200);
  EXPECT_EQ(rig.window->presents.back().target.left, used.left);
  const std::size_t bands = rig.window->bands.size();
  player->Paint(nullptr, FALSE);
  EXPECT_EQ(rig.window->bands.size(), bands);
  player->InvalidateBorders();
  player->Paint(nullptr, FALSE);
  EXPECT_EQ(rig.window->bands.size(), bands + 1);
}

TEST(MediaPlayerEdges, KeepAspectInModeTwoCentresTheSourceSize) {
  Rig rig(1000);
  rig.window->fourcc = true;
  rig.source.classCode = 1;
  rig.window->clientWidth = 641;
  rig.window->clientHeight = 481;
  auto player = rig.Make(2);
  ASSERT_EQ(player->Seek(0, TRUE), 1);
  player->SetKeepAspect(1);
  const RECT target = rig.window->presents.back().target;
  EXPECT_EQ(target.left, 641 / 2 - 320 / 2);
  EXPECT_EQ(target.top, 481 / 2 - 240 / 2);
  EXPECT_EQ(target.right - target.left, 320);
  player->SetKeepAspect(0);
  EXPECT_EQ(rig.window->presents.back().target.right, 641);
}

TEST(MediaPlayerEdges, RefusedOpenOrStartPreparesNothing) {
  for (const bool refuseOpen : {true, false}) {
    Rig rig(1000);
    if (refuseOpen) {
      rig.source.openResult = 0;
    } else {
      rig.source.startResult = 0;
    }
    auto player = rig.Make(0);
    EXPECT_EQ(player->Seek(0, TRUE), 0);
    EXPECT_EQ(player->Play(), 1);
    EXPECT_FALSE(player->IsPlayThreadRunning());
    EXPECT_FALSE(player->IsPrepared());
  }
}

TEST(MediaPlayerEdges, SmallSlotsStoreAndReport) {
  Rig rig(1000);
  auto player = rig.Make(1);
  EXPECT_EQ(player->GetState(), 2);
  EXPECT_EQ(player->GetThreadPriority(), 15);
  player->SetThreadPriority(2);
  EXPECT_EQ(player->GetThreadPriority(), 2);
  EXPECT_EQ(player->GetFrameInterval(), 40);
  EXPECT_EQ(player->GetStopTimeout(), kPlayerStopTimeoutMs);
  int w = -1;
  int h = -1;
  player->GetOutputSize(&w, &h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(player->IsFramePending(), 0);
  EXPECT_EQ(player->Reopen(), 1);
  EXPECT_TRUE(player->IsPrepared());
}

}  // namespace
