// The six-segment sound output: its sizes and volume levels, its answers
// without a buffer or a server, and against a private sound server a tone
// written segment by segment the way the player writes it, restarts after
// a pause, one event per segment, volumes and a lost server.
//
// Nothing here waits a fixed time: every wait is for a condition (the
// server ready, an event, the recording holding the tone) with a bound far
// beyond what a loaded machine takes.

#include "components/audio/dsound_output.h"

#include <gtest/gtest.h>

#include <chrono>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "components/audio/auto_reset_event.h"
#include "components/audio/pulse_connection.h"
#include "components/audio/pulse_playback_stream.h"
#include "components/audio/tests/tone.h"
#include "platform/com/unknown.h"
#include "testing/pulse_daemon.h"
#include "testing/scoped_env.h"
#include "testing/test_support.h"

namespace {

using corvala::testing::CPulseDaemon;

// Bounds of the waits: the server's readiness (its first 2 s block and a
// loaded machine) and an event (a segment of 40 ms, or a stream's first
// request).
constexpr int kReadyBoundMs = 20000;
constexpr int kEventBoundMs = 20000;

// Polls `done` every `stepMs`, at most `timeoutMs`; true when it came true.
template <typename Done>
bool WaitFor(Done done, int timeoutMs, int stepMs = 10) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(stepMs));
  }
  return true;
}

// The tone found in a recording from sample `at` on.
struct SToneMatch {
  std::size_t reached = 0;       // the tone sample the walk reached
  long wrong = -1;               // the first recorded sample that differs
  std::size_t silentFrames = 0;  // silence the server played in between
};

// Walks the recording from `at`: the tone comes out in order, sample for
// sample. A loaded machine can let the server's queue run dry: it then
// plays silence (whole silent stereo frames, never one of the tone's) and
// drops what it missed, so after silence the tone goes on from a later
// sample, found by its phase within one period (48 frames). Anything else,
// sound that is not the tone or the tone out of step within a run, is
// wrong.
SToneMatch MatchTone(const std::vector<std::int16_t>& recorded, std::size_t at,
                     const std::vector<std::int16_t>& expected) {
  constexpr std::size_t kPeriodSamples = 96;
  SToneMatch match;
  bool afterSilence = false;
  for (std::size_t r = at; r + 1 < recorded.size() && match.reached < expected.size(); r += 2) {
    if (recorded[r] == 0 && recorded[r + 1] == 0) {
      ++match.silentFrames;
      afterSilence = true;
      continue;
    }
    std::size_t k = match.reached;
    const std::size_t last = afterSilence ? std::min(k + kPeriodSamples, expected.size()) : k + 2;
    while (k < last && (expected[k] != recorded[r] || expected[k + 1] != recorded[r + 1])) k += 2;
    if (k >= last) {
      match.wrong = static_cast<long>(r);
      break;
    }
    match.reached = k + 2;
    afterSilence = false;
  }
  return match;
}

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
      ASSERT_TRUE(event.Wait(kEventBoundMs)) << "frame " << f;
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
  // The last frames written are still ahead of the cursor: they play (the
  // ring goes on looping over them) until the recording holds the tone.
  PlayToneFrames(output, event, frames, 6, &next);

  const std::vector<std::int16_t> expected = audio_test::ToneFrames(0, frames * 1920);
  SToneMatch match;
  std::vector<std::int16_t> recorded;
  long at = -1;
  const bool complete = WaitFor(
      [&] {
        recorded = m_daemon.Recorded();
        at = audio_test::FirstSound(recorded);
        if (at < 0) return false;
        match = MatchTone(recorded, static_cast<std::size_t>(at), expected);
        return match.wrong >= 0 || match.reached == expected.size();
      },
      kEventBoundMs);
  ASSERT_EQ(output.Stop(), S_OK);
  EXPECT_FALSE(output.IsPlaying());
  ASSERT_GE(at, 0) << "no sound recorded";
  if (match.wrong >= 0) {
    const std::size_t r = static_cast<std::size_t>(match.wrong);
    FAIL() << "recorded sample " << r - static_cast<std::size_t>(at) << " is " << recorded[r] << ", "
           << recorded[r + 1] << " where tone sample " << match.reached << " is " << expected[match.reached] << ", "
           << expected[match.reached + 1];
  }
  ASSERT_TRUE(complete) << "the recording reached tone sample " << match.reached << " of " << expected.size();
  if (match.silentFrames > 0) std::printf("the server ran dry: %zu silent frames\n", match.silentFrames);
}

TEST_F(DSoundOutputTest, OneEventPerSegmentAndPlayAfterPauseRestartsAtSegmentZero) {
  // A ready sink takes a stream at once, and again after each pause.
  ASSERT_TRUE(m_daemon.WaitUntilReady(kReadyBoundMs));
  CAutoResetEvent event;
  CDSoundOutput output(nullptr);
  ASSERT_EQ(output.Open(&event, 2, 48000, 16, 25.0), S_OK);
  EXPECT_EQ(output.GetPlaySegment(), 0);
  ASSERT_EQ(output.Play(), S_OK);
  std::uint64_t events = 0;
  while (events < 9) {
    const std::uint64_t got = event.WaitCount(kEventBoundMs);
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
  ASSERT_GT(event.WaitCount(kEventBoundMs), 0u);
  EXPECT_GT(output.GetSegmentsPlayed(), played);

  // Pause twice (the second does nothing), then Play starts at segment 0:
  // the segments counted from there are exactly the events since, where
  // going on would have counted the ten and more played before the pause
  // as well. (Read at once after Play, the count would race the server,
  // which may already have taken a segment on a loaded machine.)
  ASSERT_EQ(output.Pause(), S_OK);
  ASSERT_EQ(output.Pause(), S_OK);
  EXPECT_FALSE(output.IsPlaying());
  const long beforePause = output.GetSegmentsPlayed();
  ASSERT_GE(beforePause, 10);
  event.Reset();
  ASSERT_EQ(output.Play(), S_OK);
  events = 0;
  while (events < 3) {
    const std::uint64_t got = event.WaitCount(kEventBoundMs);
    ASSERT_GT(got, 0u);
    events += got;
  }
  ASSERT_EQ(output.Stop(), S_OK);
  events += event.WaitCount(0);
  const long restarted = output.GetSegmentsPlayed();
  EXPECT_EQ(static_cast<std::uint64_t>(restarted), events);
  EXPECT_EQ(output.GetPlaySegment(), static_cast<int>(restarted % kSoundSegmentCount));
}

// Stopped in the middle of a segment, the server holds less than two
// segments (more than it played: the stop takes back what its sink had
// rendered ahead) and has asked for part of the next; played again, it
// waits until its start threshold is queued. The output hands whole
// segments only: with the server's own threshold (the two segments but a
// request) the server waited for sound and the output for room for a
// segment, and no event came again. Each round stops once the server holds
// between one and one and a half segments.
TEST_F(DSoundOutputTest, PlayAfterAStopInTheMiddleOfASegmentGoesOn) {
  ASSERT_TRUE(m_daemon.WaitUntilReady(kReadyBoundMs));
  CAutoResetEvent event;
  CDSoundOutput output(nullptr);
  ASSERT_EQ(output.Open(&event, 2, 48000, 16, 25.0), S_OK);
  const auto segment = static_cast<std::int64_t>(output.GetSegmentBytes());
  CPulsePlaybackStream& stream = *output.GetStream();
  ASSERT_EQ(output.Play(), S_OK);
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_GT(event.WaitCount(kEventBoundMs), 0u);
    ASSERT_TRUE(WaitFor(
        [&] {
          const std::int64_t played = stream.GetReadIndex();
          const std::int64_t queued = stream.GetWriteIndex() - played;
          return played >= 0 && queued > segment && queued < segment * 3 / 2;
        },
        kEventBoundMs, 1));
    ASSERT_EQ(output.Stop(), S_OK);
    event.Reset();
    ASSERT_EQ(output.Play(), S_OK);
    std::uint64_t events = 0;
    while (events < 3) {
      const std::uint64_t got = event.WaitCount(kEventBoundMs);
      ASSERT_GT(got, 0u) << "after " << events << " events";
      events += got;
    }
  }
  ASSERT_EQ(output.Stop(), S_OK);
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
  // The sink is not made ready here: its monitor's recording would ask for
  // a latency of its own. Idle, it takes a new stream after up to 2 s.
  ASSERT_GT(event.WaitCount(kEventBoundMs), 0u);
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
  ASSERT_TRUE(WaitFor([&] { return output.IsLost(); }, kEventBoundMs));
  const std::vector<BYTE> sound(output.GetSegmentBytes(), 0x22);
  EXPECT_EQ(output.Write(sound.data(), sound.size(), 1), DSERR_BUFFERLOST);
  EXPECT_EQ(output.Restore(), DSERR_BUFFERLOST);

  CPulseDaemon second;
  std::string why;
  ASSERT_TRUE(second.Start(&why)) << why;
  // A new server's sink takes its first stream after up to 2 s, more on a
  // loaded machine: the restored stream's event is awaited once it is
  // ready.
  ASSERT_TRUE(second.WaitUntilReady(kReadyBoundMs));
  EXPECT_EQ(output.Write(sound.data(), sound.size(), 1), S_OK);
  EXPECT_FALSE(output.IsLost());
  EXPECT_TRUE(output.IsPlaying());
  // The ring and the volume survive the restore.
  EXPECT_EQ(output.ReadSegment(1), sound);
  double read = 0.0;
  ASSERT_TRUE(output.GetStream()->GetVolumeDb(&read));
  EXPECT_NEAR(read, -12.5, 0.01);
  EXPECT_GT(event.WaitCount(kEventBoundMs), 0u);
}

}  // namespace
