// The playback stream against a private sound server: what it plays comes
// out of the sink's monitor unchanged, cork and flush hold and drop it, its
// volume reaches the server, and a server that goes away fails it.

#include "components/audio/pulse_playback_stream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>

#include "components/audio/pulse_connection.h"
#include "components/audio/tests/tone.h"
#include "testing/pulse_daemon.h"
#include "testing/scoped_env.h"
#include "testing/test_support.h"

namespace {

using corvala::testing::CPulseDaemon;

class PulsePlaybackStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!m_daemon.Start(&why)) GTEST_SKIP() << why;
  }
  CPulseDaemon m_daemon;
};

TEST(PulseConnectionTest, NoServerRefusesToOpen) {
  const auto missing = corvala::testing::TestRoot() / "no-server" / "native";
  corvala::testing::CScopedEnv env("PULSE_SERVER", "unix:" + missing.string());
  EXPECT_FALSE(CPulseConnection::Instance().Connect());
  CPulsePlaybackStream stream;
  EXPECT_FALSE(stream.Open(48000, 2, 16, 0, 0, nullptr));
  EXPECT_FALSE(stream.IsOpen());
  EXPECT_TRUE(stream.IsFailed());
  EXPECT_EQ(stream.WritableSize(), 0u);
}

TEST_F(PulsePlaybackStreamTest, RefusesFormatsWithoutSampleFormat) {
  CPulsePlaybackStream stream;
  for (const int bits : {0, 12, 64}) EXPECT_FALSE(stream.Open(48000, 2, bits, 0, 0, nullptr)) << bits;
  EXPECT_FALSE(stream.Open(0, 2, 16, 0, 0, nullptr));
  EXPECT_FALSE(stream.Open(48000, 0, 16, 0, 0, nullptr));
}

TEST_F(PulsePlaybackStreamTest, PlaysWhatIsWrittenUnchangedAndCountsItPlayed) {
  ASSERT_TRUE(m_daemon.StartRecording());
  const long frames = 48000 / 2;
  const std::vector<std::int16_t> tone = audio_test::ToneFrames(0, frames);
  // Silence around the tone: the server may render a stream's first and
  // last moments twice (it rewinds when a stream starts or ends), and the
  // monitor keeps the first rendering; the tone stays clear of both.
  std::vector<std::int16_t> sound(9600, 0);
  sound.insert(sound.end(), tone.begin(), tone.end());
  sound.resize(sound.size() + 9600, 0);
  const std::size_t bytes = sound.size() * 2;
  std::size_t requested = 0;  // connection lock
  CPulsePlaybackStream stream;
  ASSERT_TRUE(stream.Open(48000, 2, 16, 7680, 3840, [&](std::size_t writable) { requested += writable; }));
  EXPECT_TRUE(stream.IsCorked());
  EXPECT_EQ(stream.BytesPerFrame(), 4);
  // The server asked for its target while the stream was being made.
  EXPECT_GT(stream.WritableSize(), 0u);
  ASSERT_TRUE(stream.Write(sound.data(), bytes));
  ASSERT_TRUE(stream.Cork(false));
  EXPECT_FALSE(stream.IsCorked());
  EXPECT_TRUE(stream.Drain(5000));
  EXPECT_EQ(stream.GetReadIndex(), static_cast<std::int64_t>(bytes));
  EXPECT_EQ(stream.GetWriteIndex(), static_cast<std::int64_t>(bytes));
  {
    CPulseLock lock;
    EXPECT_GT(requested, 0u);
  }

  ASSERT_TRUE(m_daemon.WaitForRecorded(sound.size(), 10000));
  std::vector<std::int16_t> recorded;
  long at = -1;
  for (int i = 0; i < 100; ++i) {
    recorded = m_daemon.Recorded();
    at = audio_test::FirstSound(recorded);
    if (at >= 0 && recorded.size() >= static_cast<std::size_t>(at) + tone.size() + 2) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_GE(at, 0);
  ASSERT_GE(recorded.size(), static_cast<std::size_t>(at) + tone.size());
  for (std::size_t i = 0; i < tone.size(); ++i) {
    ASSERT_EQ(recorded[static_cast<std::size_t>(at) + i], tone[i]) << "sample " << i;
  }
  // The tone is periodic: silence right after it shows it was not shifted.
  EXPECT_EQ(recorded[static_cast<std::size_t>(at) + tone.size()], 0);
  EXPECT_EQ(recorded[static_cast<std::size_t>(at) + tone.size() + 1], 0);
}

TEST_F(PulsePlaybackStreamTest, CorkHoldsThePositionAndFlushDropsTheQueue) {
  CPulsePlaybackStream stream;
  ASSERT_TRUE(stream.Open(48000, 2, 16, 7680, 3840, nullptr));
  const std::vector<std::int16_t> tone = audio_test::ToneFrames(0, 1920);
  ASSERT_TRUE(stream.Write(tone.data(), tone.size() * 2));
  // Corked, nothing is played.
  EXPECT_EQ(stream.GetReadIndex(), 0);
  EXPECT_TRUE(stream.Flush());
  EXPECT_EQ(stream.GetReadIndex(), 0);
  EXPECT_EQ(stream.GetWriteIndex(), 0);
}

TEST_F(PulsePlaybackStreamTest, VolumeInDecibelsReachesTheServer) {
  CPulsePlaybackStream stream;
  ASSERT_TRUE(stream.Open(48000, 2, 16, 0, 0, nullptr));
  const struct {
    double set;
    double expected;
  } cases[] = {{0.0, 0.0}, {-12.5, -12.5}, {-6.0, -6.0}, {-100.0, -INFINITY}, {-200.0, -INFINITY}};
  for (const auto& c : cases) {
    ASSERT_TRUE(stream.SetVolumeDb(c.set)) << c.set;
    double read = 1.0;
    ASSERT_TRUE(stream.GetVolumeDb(&read)) << c.set;
    if (std::isinf(c.expected)) {
      EXPECT_TRUE(std::isinf(read) && read < 0) << c.set << " read " << read;
    } else {
      EXPECT_NEAR(read, c.expected, 0.01) << c.set;
    }
  }
}

TEST_F(PulsePlaybackStreamTest, ALostServerFailsTheStreamAndTheNextOpenReconnects) {
  CPulsePlaybackStream stream;
  ASSERT_TRUE(stream.Open(48000, 2, 16, 0, 0, nullptr));
  EXPECT_FALSE(stream.IsFailed());
  m_daemon.Kill();
  // The connection notices the closed socket on its own thread.
  for (int i = 0; i < 200 && !stream.IsFailed(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(stream.IsFailed());
  EXPECT_FALSE(stream.Write("\0\0\0\0", 4));
  EXPECT_FALSE(stream.Cork(false));
  EXPECT_EQ(stream.GetReadIndex(), -1);

  CPulseDaemon second;
  std::string why;
  ASSERT_TRUE(second.Start(&why)) << why;
  EXPECT_TRUE(stream.Open(48000, 2, 16, 0, 0, nullptr));
  EXPECT_FALSE(stream.IsFailed());
}

}  // namespace
