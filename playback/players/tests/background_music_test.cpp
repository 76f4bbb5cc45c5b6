// The background music against a private sound server: the elements of a
// music track play in order (told apart by their tone at the monitor) and
// the music stops after the last, or starts again with `loop`; a file that
// does not open is skipped; seeks inside and past the track.

#include "playback/players/background_music_player.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "playback/engine/music_clip.h"
#include "playback/engine/timeline_engine.h"
#include "playback/engine/timeline_track.h"
#include "playback/players/tests/audio_test_support.h"
#include "testing/pulse_daemon.h"

namespace {

using corvala::testing::CPulseDaemon;
using namespace players_test;

constexpr int kMusicTones[] = {440, 880, 1320};

class BackgroundMusicTest : public ::testing::Test {
 protected:
  BackgroundMusicTest() : m_daemon(kTestRate) {}
  void SetUp() override {
    std::string why;
    if (!m_daemon.Start(&why)) GTEST_SKIP() << why;
    for (const int tone : kMusicTones) {
      m_files.push_back(MakeTone("music" + std::to_string(tone) + ".wav", tone, 1.0, "-c:a pcm_s16le"));
      ASSERT_FALSE(m_files.back().empty());
    }
  }

  // A track of 1 s elements, one after the other, of these files.
  static void FillTrack(CTimelineTrack& track, const std::vector<std::string>& files) {
    for (std::size_t i = 0; i < files.size(); ++i) {
      auto clip = std::make_unique<CMusicClip>(files[i]);
      clip->start = static_cast<int>(i) * 1000;
      clip->duration = 1000;
      ASSERT_EQ(track.InsertAt(std::move(clip), static_cast<int>(i)), static_cast<int>(i));
    }
  }

  // The tones heard in order: each stretch of 100 ms whose two halves are
  // clearly the same one of the three (a stretch across the change from
  // one file to the next counts as neither); repeats folded.
  std::vector<int> TonesHeard() {
    const std::vector<std::int16_t> recorded = m_daemon.Recorded();
    std::vector<int> heard;
    const std::size_t half = kTestRate / 20;
    auto toneOf = [&](std::size_t at) {
      double energy = 0;
      for (std::size_t i = at; i < at + half; ++i) energy += std::abs(recorded[2 * i]);
      if (energy / static_cast<double>(half) < 1000) return 0;
      const double frequency = FrequencyOf(recorded, at, half, kTestRate);
      for (const int tone : kMusicTones) {
        if (std::abs(frequency - tone) < tone * 0.1) return tone;
      }
      return 0;
    };
    for (std::size_t at = 0; at + 2 * half <= recorded.size() / 2; at += 2 * half) {
      const int tone = toneOf(at);
      if (tone != 0 && toneOf(at + half) == tone && (heard.empty() || heard.back() != tone)) heard.push_back(tone);
    }
    return heard;
  }

  CPulseDaemon m_daemon;
  std::vector<std::string> m_files;
};

TEST_F(BackgroundMusicTest, ElementsPlayInOrderAndTheMusicStopsAfterTheLast) {
  CTimelineTrack track(1);
  FillTrack(track, m_files);
  ASSERT_TRUE(m_daemon.StartRecording());
  CBackgroundMusicPlayer music(&track, 0);
  ASSERT_TRUE(music.Play(0));
  EXPECT_TRUE(WaitFor([&] { return !music.IsThreadRunning(); }, 30000));
  EXPECT_EQ(music.GetState(), 2);
  WaitFor([&] { return TonesHeard().size() >= 3; }, 10000);
  EXPECT_EQ(TonesHeard(), (std::vector<int>{440, 880, 1320}));
}

TEST_F(BackgroundMusicTest, LoopStartsAgainAtTheFirstElement) {
  CTimelineTrack track(1);
  FillTrack(track, m_files);
  ASSERT_TRUE(m_daemon.StartRecording());
  CBackgroundMusicPlayer music(&track, 1);
  ASSERT_TRUE(music.Play(0));
  EXPECT_TRUE(WaitFor([&] { return TonesHeard().size() >= 4; }, 30000));
  EXPECT_TRUE(music.IsThreadRunning());
  music.Stop();
  EXPECT_FALSE(music.IsThreadRunning());
  EXPECT_EQ(music.GetCurrent(), nullptr);
  EXPECT_EQ(music.GetPosition(), 0u);
  const std::vector<int> heard = TonesHeard();
  ASSERT_GE(heard.size(), 4u);
  EXPECT_EQ(std::vector<int>(heard.begin(), heard.begin() + 4), (std::vector<int>{440, 880, 1320, 440}));
}

TEST_F(BackgroundMusicTest, AFileThatDoesNotOpenIsSkipped) {
  CTimelineTrack track(1);
  FillTrack(track, {m_files[0], (corvala::testing::TestRoot() / "gone.wav").string(), m_files[2]});
  ASSERT_TRUE(m_daemon.StartRecording());
  CBackgroundMusicPlayer music(&track, 0);
  ASSERT_TRUE(music.Play(0));
  EXPECT_TRUE(WaitFor([&] { return !music.IsThreadRunning(); }, 30000));
  WaitFor([&] { return TonesHeard().size() >= 2; }, 10000);
  EXPECT_EQ(TonesHeard(), (std::vector<int>{440, 1320}));
}

TEST_F(BackgroundMusicTest, SeeksInsideTheTrackAndRefusesItsEnd) {
  CTimelineTrack track(1);
  FillTrack(track, m_files);
  CBackgroundMusicPlayer music(&track, 0);
  EXPECT_FALSE(music.Seek(3000));
  EXPECT_FALSE(music.Seek(4000));
  EXPECT_TRUE(music.Seek(1500));
  EXPECT_EQ(music.GetPosition(), 1500u);
  ASSERT_TRUE(m_daemon.StartRecording());
  ASSERT_TRUE(music.Play(1500));
  EXPECT_TRUE(WaitFor([&] { return !music.IsThreadRunning(); }, 30000));
  WaitFor([&] { return TonesHeard().size() >= 2; }, 10000);
  EXPECT_EQ(TonesHeard(), (std::vector<int>{880, 1320}));
}

TEST(BackgroundMusicRulesTest, NoTrackOrAnEmptyOneGivesNothingToPlay) {
  CBackgroundMusicPlayer none(nullptr, 0);
  EXPECT_FALSE(none.Play(0));
  EXPECT_FALSE(none.Start(true));
  EXPECT_FALSE(none.Seek(0));
  none.Stop();
  CTimelineTrack empty(1);
  CBackgroundMusicPlayer silent(&empty, 1);
  EXPECT_FALSE(silent.Play(0));
  EXPECT_FALSE(silent.IsThreadRunning());
  EXPECT_EQ(silent.GetState(), 2);
  // A preview of anything but an engine has no music.
  EXPECT_NE(dynamic_cast<CNullBackgroundMusic*>(MakeStoryboardMusic(nullptr).get()), nullptr);
  CTimelineEngine engine;
  EXPECT_EQ(dynamic_cast<CNullBackgroundMusic*>(MakeStoryboardMusic(&engine).get()), nullptr);
}

}  // namespace
