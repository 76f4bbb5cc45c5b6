// The volume mixer: its scales as tables, and against a private sound
// server the line and master volumes and mutes, the microphone line, the
// notices of changes made by another client, and no server at all.

#include "components/audio/audio_mixer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/window/messages.h"
#include "platform/ui/window/window.h"
#include "testing/pulse_daemon.h"
#include "testing/scoped_env.h"
#include "testing/test_support.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"

namespace {

using corvala::testing::CPulseDaemon;

// The percent is rounded to the nearest whole: 327 of 65535 is 0.499 % and reads 0, while 328 is
// 0.5005 % and reads 1. A range whose bounds are equal has no width to divide by and must read 0.
TEST(AudioMixerScales, LinePercentRoundsAndEqualBoundsReadZero) {
  const struct {
    DWORD value, minimum, maximum;
    int percent;
  } cases[] = {
      {32768, 0, 65535, 50}, {0, 0, 65535, 0},   {65535, 0, 65535, 100}, {655, 0, 65535, 1},
      {327, 0, 65535, 0},    {328, 0, 65535, 1}, {15, 10, 20, 50},       {7, 7, 7, 0},
      {0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MixerLinePercent(c.value, c.minimum, c.maximum), c.percent) << c.value << " of " << c.minimum << ".."
                                                                          << c.maximum;
  }
}

// These conversions cut the fraction off: 50 % of 65535 is 32767.5 and gives 32767, and 1 % is
// 655.35 and gives 655. The master percent is cut as well, so 655 (0.9995 %) reads 0 and 656 is
// the first value to read 1, whereas the line percent above rounds 655 up to 1.
TEST(AudioMixerScales, LineValueMasterValueAndMasterPercent) {
  EXPECT_EQ(MixerLineValue(50, 0, 65535), 32767u);
  EXPECT_EQ(MixerLineValue(100, 0, 65535), 65535u);
  EXPECT_EQ(MixerLineValue(0, 0, 65535), 0u);
  EXPECT_EQ(MixerLineValue(1, 0, 65535), 655u);
  EXPECT_EQ(MixerMasterValue(100), 65535u);
  EXPECT_EQ(MixerMasterValue(1), 655u);
  EXPECT_EQ(MixerMasterValue(0), 0u);
  EXPECT_EQ(MixerMasterPercent(655), 0);
  EXPECT_EQ(MixerMasterPercent(656), 1);
  EXPECT_EQ(MixerMasterPercent(65535), 100);
}

// The server's normal volume is 65536, one more than the control's top value, so the two scales
// cannot match one to one. What must hold is that a control value sent to the device and read back
// is unchanged.
TEST(AudioMixerScales, DeviceVolumesRoundTripEveryControlValue) {
  for (DWORD value = 0; value <= kMixerValueMax; ++value) {
    // ASSERT stops at the first value that differs; EXPECT could print tens of thousands of
    // failures.
    ASSERT_EQ(MixerValueFromDevice(MixerDeviceFromValue(value)), value) << value;
  }
  EXPECT_EQ(MixerValueFromDevice(0x10000), kMixerValueMax);
  EXPECT_EQ(MixerValueFromDevice(0x30000), kMixerValueMax);  // above normal is clamped
  EXPECT_EQ(MixerValueFromDevice(32768), 32768u);
}

// Uses no fixture, so it runs even where the private server cannot start. The socket path lies in
// a directory of the test root that is expected not to exist.
TEST(AudioMixerServer, NoServerOpensNothing) {
  const auto missing = corvala::testing::TestRoot() / "no-server" / "native";
  corvala::testing::CScopedEnv env("PULSE_SERVER", "unix:" + missing.string());
  CAudioMixer mixer;
  EXPECT_FALSE(mixer.Open(nullptr, MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT));
  EXPECT_EQ(mixer.GetHandle(), 0u);
  EXPECT_EQ(mixer.GetVolumeControlId(), -1);
  EXPECT_EQ(mixer.GetMuteControlId(), -1);
  // Two different marker values: they must come back untouched, which shows that GetVolume writes
  // nothing when no line is open. The 5 below does the same for the master calls.
  int left = 77;
  int right = 78;
  mixer.GetVolume(&left, &right);
  EXPECT_EQ(left, 77);
  EXPECT_EQ(right, 78);
  // Without an open line both setters must simply do nothing; the mute state read afterwards is
  // still 0.
  mixer.SetVolume(10, 10);
  mixer.SetMute(1);
  EXPECT_EQ(mixer.GetMute(), 0);
  int value = 5;
  EXPECT_EQ(CAudioMixer::GetMasterVolume(&value), MMSYSERR_NODRIVER);
  EXPECT_EQ(CAudioMixer::SetMasterVolume(50), MMSYSERR_NODRIVER);
  EXPECT_EQ(CAudioMixer::SetMasterMute(1), MMSYSERR_NODRIVER);
  EXPECT_EQ(CAudioMixer::GetMasterMute(&value), MMSYSERR_NODRIVER);
  EXPECT_EQ(value, 5);
}

// Keeps the mixer's two notices in order of arrival and passes every message on to the base class,
// so the window otherwise behaves as usual.
class RecordingWindow : public CWindow {
 public:
  struct Msg {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
  };
  std::vector<Msg> messages;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == MM_MIXM_CONTROL_CHANGE || message == MM_MIXM_LINE_CHANGE) {
      messages.push_back({message, wParam, lParam});
    }
    return CWindow::WindowProc(message, wParam, lParam);
  }
  // Compares all three values: the notice, the handle of the mixer that sent it, and the control's
  // id (0 for the line change awaited below).
  bool Has(UINT message, WPARAM wParam, LPARAM lParam) const {
    for (const Msg& m : messages) {
      if (m.message == message && m.wParam == wParam && m.lParam == lParam) return true;
    }
    return false;
  }
};

// Each test gets its own server, since the fixture is made anew for each. Where the server cannot
// start, the test is skipped with the reason and does not fail.
class AudioMixerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!m_daemon.Start(&why)) GTEST_SKIP() << why;
  }
  // The raw volume of the sink "test" as pactl prints it (first channel).
  long SinkRawVolume() {
    const std::string out = m_daemon.Pactl("get-sink-volume test");
    // Searches from the channel's name on, because the line has an earlier colon after its
    // "Volume" label. If the name is missing, the inner search gives npos, the outer one then
    // finds nothing either, and the result is -1.
    const std::size_t colon = out.find(':', out.find("front-left"));
    // stol skips the blanks after the colon and stops at the first character that is no digit, so
    // " 32768 /  50%" gives 32768.
    return colon == std::string::npos ? -1 : std::stol(out.substr(colon + 1));
  }
  CPulseDaemon m_daemon;
};

TEST_F(AudioMixerTest, WaveOutLineReadsAndWritesTheDefaultSink) {
  CAudioMixer mixer;
  ASSERT_TRUE(mixer.Open(nullptr, MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT));
  EXPECT_NE(mixer.GetHandle(), 0u);
  EXPECT_EQ(mixer.GetVolumeControlId(), kMixerSinkVolumeId);
  EXPECT_EQ(mixer.GetMuteControlId(), kMixerSinkMuteId);
  EXPECT_EQ(mixer.GetVolumeMin(), 0u);
  EXPECT_EQ(mixer.GetVolumeMax(), 65535u);
  EXPECT_EQ(mixer.GetControlTag(), 'V');
  EXPECT_NE(std::string(mixer.GetLineName()), " ");

  // 32768 of 0..65535 on both channels is 50 %.
  m_daemon.Pactl("set-sink-volume test 32768");
  // -1 is no percent, so a GetVolume that left the variables alone would fail the checks.
  int left = -1;
  int right = -1;
  mixer.GetVolume(&left, &right);
  EXPECT_EQ(left, 50);
  EXPECT_EQ(right, 50);

  // Different values left and right show that the channels are not mixed up or averaged. On the
  // line scales 25 % is 16383, which is 24.999 % and rounds back to 25.
  mixer.SetVolume(25, 75);
  mixer.GetVolume(&left, &right);
  EXPECT_EQ(left, 25);
  EXPECT_EQ(right, 75);

  EXPECT_EQ(mixer.GetMute(), 0);
  mixer.SetMute(1);
  EXPECT_EQ(mixer.GetMute(), 1);
  mixer.SetMute(0);
  EXPECT_EQ(mixer.GetMute(), 0);
}

// Playback and microphone lines must reach different devices through different controls and
// handles, and a line type the mixer does not know must be refused even though a server is there.
TEST_F(AudioMixerTest, SpeakersAndMicrophoneLinesAndAnUnknownType) {
  CAudioMixer speakers;
  ASSERT_TRUE(speakers.Open(nullptr, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS));
  EXPECT_EQ(speakers.GetVolumeControlId(), kMixerSinkVolumeId);

  // The microphone is the default source (here the sink's monitor).
  CAudioMixer microphone;
  ASSERT_TRUE(microphone.Open(nullptr, MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE));
  EXPECT_EQ(microphone.GetVolumeControlId(), kMixerSourceVolumeId);
  EXPECT_EQ(microphone.GetMuteControlId(), kMixerSourceMuteId);
  EXPECT_NE(speakers.GetHandle(), microphone.GetHandle());
  // The mute is checked from both sides: pactl sees it on the source, and the speakers' line stays
  // unmuted.
  microphone.SetMute(1);
  EXPECT_NE(m_daemon.Pactl("get-source-mute test.monitor").find("yes"), std::string::npos);
  EXPECT_EQ(speakers.GetMute(), 0);
  microphone.SetVolume(40, 40);
  int left = -1;
  int right = -1;
  microphone.GetVolume(&left, &right);
  EXPECT_EQ(left, 40);
  EXPECT_EQ(right, 40);

  CAudioMixer unknown;
  // After the refusal the object answers like one that was never opened: ids of -1 and no mute.
  EXPECT_FALSE(unknown.Open(nullptr, 0x1004));
  EXPECT_EQ(unknown.GetVolumeControlId(), -1);
  EXPECT_EQ(unknown.GetMuteControlId(), -1);
  EXPECT_EQ(unknown.GetMute(), 0);
}

// The master calls are static and need no open mixer. Volume and mute are read back through the
// mixer and also checked with pactl, so a value merely remembered in the process would not pass.
TEST_F(AudioMixerTest, MasterVolumeAndMuteUseTheDefaultSink) {
  ASSERT_EQ(CAudioMixer::SetMasterVolume(100), MMSYSERR_NOERROR);
  EXPECT_EQ(SinkRawVolume(), 65536);  // 65535 is the device's normal volume
  int percent = -1;
  ASSERT_EQ(CAudioMixer::GetMasterVolume(&percent), MMSYSERR_NOERROR);
  EXPECT_EQ(percent, 100);

  // 1 % is stored as 655, which the master scale cuts to 0 when read back. The 0 expected below is
  // that loss, not a failed write.
  ASSERT_EQ(CAudioMixer::SetMasterVolume(1), MMSYSERR_NOERROR);
  EXPECT_EQ(MixerValueFromDevice(static_cast<std::uint32_t>(SinkRawVolume())), 655u);
  ASSERT_EQ(CAudioMixer::GetMasterVolume(&percent), MMSYSERR_NOERROR);
  EXPECT_EQ(percent, 0);

  int mute = -1;
  ASSERT_EQ(CAudioMixer::SetMasterMute(1), MMSYSERR_NOERROR);
  ASSERT_EQ(CAudioMixer::GetMasterMute(&mute), MMSYSERR_NOERROR);
  EXPECT_EQ(mute, 1);
  EXPECT_NE(m_daemon.Pactl("get-sink-mute test").find("yes"), std::string::npos);
  ASSERT_EQ(CAudioMixer::SetMasterMute(0), MMSYSERR_NOERROR);
  ASSERT_EQ(CAudioMixer::GetMasterMute(&mute), MMSYSERR_NOERROR);
  EXPECT_EQ(mute, 0);
}

// Changes are made with pactl, so the notices have to come from the server's events and not from
// the mixer's own setters. They arrive as window messages, so each wait pumps the message loop
// until the notice is there, at most 10 s.
TEST_F(AudioMixerTest, ChangesFromAnotherClientPostControlAndLineNotices) {
  RecordingWindow window;
  ASSERT_TRUE(window.Create(nullptr, WS_POPUP, RECT{0, 0, 10, 10}));
  CAudioMixer mixer;
  ASSERT_TRUE(mixer.Open(window.GetSafeHwnd(), MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT));
  // Kept because the notices name their mixer in wParam.
  const WPARAM handle = mixer.GetHandle();

  m_daemon.Pactl("set-sink-volume test 20000");
  ASSERT_TRUE(PumpUntil([&] { return window.Has(MM_MIXM_CONTROL_CHANGE, handle, kMixerSinkVolumeId); }, 10000));
  // A volume change must not be reported as a mute change too. This has to be checked before the
  // next step, which causes a real mute notice.
  EXPECT_FALSE(window.Has(MM_MIXM_CONTROL_CHANGE, handle, kMixerSinkMuteId));

  m_daemon.Pactl("set-sink-mute test 1");
  ASSERT_TRUE(PumpUntil([&] { return window.Has(MM_MIXM_CONTROL_CHANGE, handle, kMixerSinkMuteId); }, 10000));

  // A second sink made the default is a line change.
  m_daemon.Pactl("load-module module-null-sink sink_name=other");
  // The sink has to be loaded before it can be named as the default.
  m_daemon.Pactl("set-default-sink other");
  ASSERT_TRUE(PumpUntil([&] { return window.Has(MM_MIXM_LINE_CHANGE, handle, 0); }, 10000));

  // Nothing more reaches the window once the mixer is gone.
  const std::size_t before = window.messages.size();
  {
    // The block destroys this mixer before the volume changes below. The outer mixer is still open
    // on the same window, so the change is made to a source, which its playback line does not
    // cover.
    CAudioMixer closing;
    ASSERT_TRUE(closing.Open(window.GetSafeHwnd(), MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE));
  }
  m_daemon.Pactl("set-source-volume test.monitor 30000");
  PumpPending();
  EXPECT_EQ(window.messages.size() - before, 0u);
}

}  // namespace
