// The six-segment sound output: its sizes and volume levels, its answers
// without a buffer or a server, and against a private sound server a tone
// written segment by segment the way the player writes it, restarts after
// a pause, one event per segment, volumes and a lost server.

#include "components/audio/dsound_output.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "components/audio/auto_reset_event.h"
#include "components/audio/pulse_playback_stream.h"
#include "components/audio/tests/tone.h"
#include "platform/com/unknown.h"
#include "testing/pulse_daemon.h"
#include "testing/scoped_env.h"
#include "testing/test_support.h"

namespace {

using corvala::testing::CPulseDaemon;

TEST(DSoundOutputRules, SegmentBytesFollowRateFrameRateAndFormat) {
  const struct {
    int channels, rate, bits;
    double fps;
    std::size_t bytes;
  } cases[] = {
      {2, 48000, 16, 25.0, 7680},   {2, 44100, 16, 25.0, 7056}, {1, 8000, 8, 25.0, 320},
      {2, 48000, 16, 29.97, 6408},  {2, 48000, 16, 5.0, 38400}, {2, 48000, 0, 25.0, 0},
      {2, 48000, 16, 0.0, 0},       {0, 48000, 16, 25.0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SoundSegmentBytes(c.channels, c.rate, c.bits, c.fps), c.bytes)
        << c.channels << " " << c.rate << " " << c.bits << " " << c.fps;
  }
  EXPECT_EQ(SoundSegmentBytes(2, 48000, 16, 25.0) * kSoundSegmentCount, 46080u);
}

TEST(DSoundOutputRules, VolumeLevelIsTheCubeOfTheRemainderRounded) {
  const struct {
    int volume;
    LONG level;
  } cases[] = {{0, -10000}, {50, -1250}, {100, 0}, {1, -9703}, {99, -0}, {90, -10}, {10, -7290}};
  for (const auto& c : cases) EXPECT_EQ(SoundVolumeLevel(c.volume), c.level) << c.volume;
}

// The output's result codes come from the COM layer, so that code holding
// both headers sees one CO_E_NOTINITIALIZED of the system's value.
static_assert(CO_E_NOTINITIALIZED == static_cast<HRESULT>(0x800401F0u));

TEST(DSoundOutputRules, EveryOperationWithoutABufferIsNotInitialized) {
  CDSoundOutput output(nullptr);
  EXPECT_EQ(output.SetFormat(2, 48000, 16), CO_E_NOTINITIALIZED);
  EXPECT_EQ(output.CreateBuffer(nullptr), CO_E_NOTINITIALIZED);
  EXPECT_EQ(output.Play(), CO_E_NOTINITIALIZED);
  EXPECT_EQ(output.Stop(), CO_E_NOTINITIALIZED);
  EXPECT_EQ(output.Pause(), CO_E_NOTINITIALIZED);
  EXPECT_EQ(output.GetPlaySegment(), CO_E_NOTINITIALIZED);
  EXPECT_EQ(output.GetPlayCursor(), CO_E_NOTINITIALIZED);
  EXPECT_EQ(output.Write(nullptr, 0, 0), CO_E_NOTINITIALIZED);
  EXPECT_EQ(output.Clear(16), CO_E_NOTINITIALIZED);
  EXPECT_EQ(output.SetVolumePercent(50), CO_E_NOTINITIALIZED);
  EXPECT_EQ(output.Restore(), CO_E_NOTINITIALIZED);
  EXPECT_FALSE(output.IsPlaying());
}

TEST(DSoundOutputRules, NoServerIsNoDriver) {
  const auto missing = corvala::testing::TestRoot() / "no-server" / "native";
  corvala::testing::CScopedEnv env("PULSE_SERVER", "unix:" + missing.string());
  CDSoundOutput output(nullptr);
  CAutoResetEvent event;
  EXPECT_EQ(output.Open(&event, 2, 48000, 16, 25.0), DSERR_NODRIVER);
  EXPECT_FALSE(output.HasBuffer());
}

class DSoundOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!m_daemon.Start(&why)) GTEST_SKIP() << why;
  }

  // Plays `frames` video frames of the tone through the output as the
  // player does: wait for a segment to end, write the next frame's sound
  // into the segment after the last one written (never the one playing).
  void PlayToneFrames(CDSoundOutput& output, CAutoResetEvent& event, long firstFrame, long frames, int* next) {
    const long samples = static_cast<long>(output.GetSegmentBytes() / 4);
    for (long f = firstFrame; f < firstFrame + frames; ++f) {
      ASSERT_TRUE(event.Wait(2000)) << "frame " << f;
      const int playing = output.GetPlaySegment();
      int n = *next >= kSoundSegmentCount ? 0 : *next;
      if (n == playing) n = n == 0 ? kSoundSegmentCount - 1 : n - 1;
      const std::vector<std::int16_t> tone = audio_test::ToneFrames(f * samples, samples);
      ASSERT_EQ(output.Write(reinterpret_cast<const BYTE*>(tone.data()), tone.size() * 2, n), S_OK);
      *next = n + 1;
    }
  }

  CPulseDaemon m_daemon;
};

TEST_F(DSoundOutputTest, AToneWrittenSegmentBySegmentComesOutSampleForSample) {
  ASSERT_TRUE(m_daemon.StartRecording());
  CAutoResetEvent event;
  CDSoundOutput output(nullptr);
  ASSERT_EQ(output.Open(&event, 2, 48000, 16, 25.0), S_OK);
  EXPECT_EQ(output.GetSegmentBytes(), 7680u);
  ASSERT_EQ(output.Clear(16), S_OK);
  ASSERT_EQ(output.Play(), S_OK);
  EXPECT_TRUE(output.IsPlaying());
  int next = 5;
  const long frames = 50;
  PlayToneFrames(output, event, 0, frames, &next);
  // The last frames written are still ahead of the cursor: let them play.
  PlayToneFrames(output, event, frames, 6, &next);
  ASSERT_EQ(output.Stop(), S_OK);
  EXPECT_FALSE(output.IsPlaying());

  const std::vector<std::int16_t> expected = audio_test::ToneFrames(0, frames * 1920);
  ASSERT_TRUE(m_daemon.WaitForRecorded(expected.size(), 10000));
  std::vector<std::int16_t> recorded;
  long at = -1;
  for (int i = 0; i < 100; ++i) {
    recorded = m_daemon.Recorded();
    at = audio_test::FirstSound(recorded);
    if (at >= 0 && recorded.size() >= static_cast<std::size_t>(at) + expected.size()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_GE(at, 0);
  ASSERT_GE(recorded.size(), static_cast<std::size_t>(at) + expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(recorded[static_cast<std::size_t>(at) + i], expected[i]) << "sample " << i;
  }
}

TEST_F(DSoundOutputTest, OneEventPerSegmentAndPlayAfterPauseRestartsAtSegmentZero) {
  CAutoResetEvent event;
  CDSoundOutput output(nullptr);
  ASSERT_EQ(output.Open(&event, 2, 48000, 16, 25.0), S_OK);
  EXPECT_EQ(output.GetPlaySegment(), 0);
  ASSERT_EQ(output.Play(), S_OK);
  std::uint64_t events = 0;
  while (events < 9) {
    const std::uint64_t got = event.WaitCount(2000);
    ASSERT_GT(got, 0u);
    events += got;
  }
  // Stop holds the position; Play continues from there.
  ASSERT_EQ(output.Stop(), S_OK);
  events += event.WaitCount(0);
  const long played = output.GetSegmentsPlayed();
  EXPECT_EQ(static_cast<std::uint64_t>(played), events);
  EXPECT_EQ(output.GetPlaySegment(), static_cast<int>(played % kSoundSegmentCount));
  ASSERT_EQ(output.Play(), S_OK);
  ASSERT_GT(event.WaitCount(2000), 0u);
  EXPECT_GT(output.GetSegmentsPlayed(), played);

  // Pause twice (the second does nothing), then Play starts at segment 0.
  ASSERT_EQ(output.Pause(), S_OK);
  ASSERT_EQ(output.Pause(), S_OK);
  EXPECT_FALSE(output.IsPlaying());
  event.Reset();
  ASSERT_EQ(output.Play(), S_OK);
  EXPECT_EQ(output.GetSegmentsPlayed(), 0);
  EXPECT_EQ(output.GetPlaySegment(), 0);
  events = 0;
  while (events < 3) {
    const std::uint64_t got = event.WaitCount(2000);
    ASSERT_GT(got, 0u);
    events += got;
  }
  ASSERT_EQ(output.Stop(), S_OK);
  events += event.WaitCount(0);
  EXPECT_EQ(static_cast<std::uint64_t>(output.GetSegmentsPlayed()), events);
}

TEST_F(DSoundOutputTest, ThePlayingOutputAsksTheSinkForAQuarterSegmentOfLatency) {
  // The events need the server to take sound in small steps, but a sink
  // driven at its smallest blocks (half a millisecond) wakes thousands of
  // times a second: the output asks for a quarter segment (10 ms at 25
  // frames a second), which the server reports as the sink's configured
  // latency while nothing else asks for less.
  CAutoResetEvent event;
  CDSoundOutput output(nullptr);
  ASSERT_EQ(output.Open(&event, 2, 48000, 16, 25.0), S_OK);
  ASSERT_EQ(output.Play(), S_OK);
  // A freshly started server plays a new stream after up to 2 s.
  ASSERT_GT(event.WaitCount(5000), 0u);
  const std::string sinks = m_daemon.Pactl("list sinks");
  const std::size_t at = sinks.find("configured ");
  ASSERT_NE(at, std::string::npos) << sinks;
  const long configuredUs = std::atol(sinks.c_str() + at + std::strlen("configured "));
  EXPECT_GE(configuredUs, 5000) << sinks;
  EXPECT_LE(configuredUs, 20000) << sinks;
  ASSERT_EQ(output.Stop(), S_OK);
}

TEST_F(DSoundOutputTest, WritesArePaddedWithTheLastSampleFrameOrCut) {
  CAutoResetEvent event;
  CDSoundOutput output(nullptr);
  ASSERT_EQ(output.Open(&event, 2, 48000, 16, 25.0), S_OK);
  const std::size_t segment = output.GetSegmentBytes();
  std::vector<BYTE> shortSound = {1, 2, 3, 4, 5, 6, 7, 8, 9};  // two whole frames and a stray byte
  ASSERT_EQ(output.Write(shortSound.data(), shortSound.size(), 2), S_OK);
  std::vector<BYTE> got = output.ReadSegment(2);
  ASSERT_EQ(got.size(), segment);
  EXPECT_EQ(std::vector<BYTE>(got.begin(), got.begin() + 4), std::vector<BYTE>({1, 2, 3, 4}));
  for (std::size_t at = 4; at < segment; at += 4) {
    ASSERT_EQ(std::vector<BYTE>(got.begin() + static_cast<std::ptrdiff_t>(at), got.begin() + static_cast<std::ptrdiff_t>(at) + 4),
              std::vector<BYTE>({5, 6, 7, 8}))
        << at;
  }
  std::vector<BYTE> longSound(segment * 2, 0x11);
  ASSERT_EQ(output.Write(longSound.data(), longSound.size(), 3), S_OK);
  EXPECT_EQ(output.ReadSegment(3), std::vector<BYTE>(segment, 0x11));
  EXPECT_EQ(output.ReadSegment(4), std::vector<BYTE>(segment, 0));
  ASSERT_EQ(output.Write(nullptr, 0, 3), S_OK);
  EXPECT_EQ(output.ReadSegment(3), std::vector<BYTE>(segment, 0));
  EXPECT_EQ(output.Write(longSound.data(), 4, 6), E_INVALIDARG);
  EXPECT_EQ(output.Write(longSound.data(), 4, -1), E_INVALIDARG);
}

TEST_F(DSoundOutputTest, SilenceIs0x80At8BitsAndZeroOtherwise) {
  CAutoResetEvent event;
  for (const int bits : {8, 16}) {
    CDSoundOutput output(nullptr);
    ASSERT_EQ(output.Open(&event, 2, 48000, bits, 25.0), S_OK) << bits;
    std::vector<BYTE> noise(output.GetSegmentBytes(), 0x33);
    for (int i = 0; i < kSoundSegmentCount; ++i) ASSERT_EQ(output.Write(noise.data(), noise.size(), i), S_OK);
    ASSERT_EQ(output.Clear(bits), S_OK);
    const BYTE silence = bits == 8 ? 0x80 : 0;
    for (int i = 0; i < kSoundSegmentCount; ++i) {
      EXPECT_EQ(output.ReadSegment(i), std::vector<BYTE>(output.GetSegmentBytes(), silence)) << bits << " " << i;
    }
  }
}

TEST_F(DSoundOutputTest, VolumesGiveMuteMinus12Point5AndZeroDecibels) {
  CAutoResetEvent event;
  CDSoundOutput output(nullptr);
  ASSERT_EQ(output.Open(&event, 2, 48000, 16, 25.0), S_OK);
  const struct {
    int volume;
    LONG level;
    double decibels;
  } cases[] = {{0, -10000, -INFINITY}, {50, -1250, -12.5}, {100, 0, 0.0}};
  for (const auto& c : cases) {
    ASSERT_EQ(output.SetVolumePercent(c.volume), S_OK);
    EXPECT_EQ(output.GetVolumeLevel(), c.level);
    double read = 1.0;
    ASSERT_TRUE(output.GetStream()->GetVolumeDb(&read));
    if (std::isinf(c.decibels)) {
      EXPECT_TRUE(std::isinf(read) && read < 0) << read;
    } else {
      EXPECT_NEAR(read, c.decibels, 0.01) << c.volume;
    }
  }
}

TEST_F(DSoundOutputTest, ALostBufferIsRestoredFromANewServerOrReportedLost) {
  CAutoResetEvent event;
  CDSoundOutput output(nullptr);
  ASSERT_EQ(output.Open(&event, 2, 48000, 16, 25.0), S_OK);
  ASSERT_EQ(output.SetVolumePercent(50), S_OK);
  ASSERT_EQ(output.Play(), S_OK);
  m_daemon.Kill();
  for (int i = 0; i < 200 && !output.IsLost(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(output.IsLost());
  const std::vector<BYTE> sound(output.GetSegmentBytes(), 0x22);
  EXPECT_EQ(output.Write(sound.data(), sound.size(), 1), DSERR_BUFFERLOST);
  EXPECT_EQ(output.Restore(), DSERR_BUFFERLOST);

  CPulseDaemon second;
  std::string why;
  ASSERT_TRUE(second.Start(&why)) << why;
  EXPECT_EQ(output.Write(sound.data(), sound.size(), 1), S_OK);
  EXPECT_FALSE(output.IsLost());
  EXPECT_TRUE(output.IsPlaying());
  // The ring and the volume survive the restore.
  EXPECT_EQ(output.ReadSegment(1), sound);
  double read = 0.0;
  ASSERT_TRUE(output.GetStream()->GetVolumeDb(&read));
  EXPECT_NEAR(read, -12.5, 0.01);
  EXPECT_GT(event.WaitCount(2000), 0u);
}

}  // namespace
