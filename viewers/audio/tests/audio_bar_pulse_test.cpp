// The music bar with the real players and mixer under a private sound
// server: a WAV's tone reaches the monitor, the two players are chosen by
// the header's answer, the volume slider and the mute button follow and
// set the server's sink, and the volume keys stop at 100 and 0.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "components/audio/audio_mixer.h"
#include "platform/ui/window/messages.h"
#include "playback/players/dshow_audio_player.h"
#include "playback/players/wm_audio_player.h"
#include "skin/controls/graph_scroll_bar.h"
#include "skin/pages/graph_button.h"
#include "testing/pulse_daemon.h"
#include "viewers/audio/audio_bar_wnd.h"
#include "viewers/audio/tests/audio_bar_test_support.h"

namespace {

using audio_bar_test::AppCommand;

// Runs the bar against a sound server of the test's own, so volume and mute set through pactl
// touch no other sink. Each test calls MakeBar itself, because the bar reads volume and mute while
// it is created and some tests set the sink or the host first.
class AudioBarPulseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    // Skipping returns from SetUp but TearDown still runs, so TearDown has to cope with no bar and
    // a pane that was never created.
    if (!m_daemon.Start(&why)) GTEST_SKIP() << why;
    audio_bar_test::UseDefaultSkin();
    ASSERT_NE(m_music.Get(), nullptr);
    m_host.library = m_music.Get();
    ASSERT_TRUE(m_pane.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 600, 300}));
  }
  void TearDown() override {
    m_bar.reset();
    m_pane.DestroyWindow();
  }

  void MakeBar() {
    m_bar = std::make_unique<CAudioBarWnd>(m_host);
    // The reader looks at m_protected when it is called, not here, so a test may change the flag
    // up to the Open.
    m_bar->SetProtectionReader([this](const std::string&) { return m_protected; });
    ASSERT_TRUE(m_bar->CreateAt(&m_pane, WS_CHILD | WS_VISIBLE, 0, 100, 600, 0));
    m_pane.bar = m_bar.get();
  }

  // The sink's volume in percent as pactl prints it (first channel).
  int SinkPercent() {
    const std::string out = m_daemon.Pactl("get-sink-volume test");
    // A line such as "front-left: 19661 / 30% / ..." yields 30: the search finds the channel, then
    // the first slash after it, and atoi skips the blanks and stops at the percent sign. Output
    // without such a part gives -1, which no expected volume equals.
    const std::size_t slash = out.find('/', out.find("front-left"));
    return slash == std::string::npos ? -1 : std::atoi(out.c_str() + slash + 1);
  }

  void MoveVolumeSlider(int position) {
    CGraphScrollBar* slider = m_bar->GetVolumeSlider();
    // Placing the slider is only half of a user's drag. The bar acts on the WM_HSCROLL that names
    // the slider in lParam, and as that is sent rather than posted, the sink can be read as soon
    // as this returns.
    slider->SetPos(position, FALSE);
    m_bar->SendMessage(WM_HSCROLL, MAKEWPARAM(SB_ENDSCROLL, 0), reinterpret_cast<LPARAM>(slider->GetSafeHwnd()));
  }

  // Declared first and so destroyed last, after the bar whose player and mixer use the server.
  corvala::testing::CPulseDaemon m_daemon;
  audio_bar_test::MusicLibrary m_music;
  audio_bar_test::FakeBarHost m_host;
  audio_bar_test::FakeMediaPane m_pane;
  std::unique_ptr<CAudioBarWnd> m_bar;
  bool m_protected = false;
};

TEST_F(AudioBarPulseTest, AnOpenedWavsToneReachesTheMonitorAndTheSeekSliderAdvances) {
  const std::int32_t id = m_music.AddTone("tone.wav", 3.0);
  ASSERT_GE(id, 0);
  ASSERT_TRUE(m_daemon.StartRecording());
  MakeBar();
  ASSERT_EQ(m_bar->Open(id, 0, 0), 1);
  EXPECT_EQ(m_bar->GetPlayerKind(), kAudioBarGraphPlayer);
  EXPECT_EQ(m_bar->GetPlayState(), kAudioBarPlaying);
  // The range counts steps of 25 ms from zero: 3000 / 25 = 120 steps, so the last one is 119.
  EXPECT_EQ(m_bar->GetSeekSlider()->GetRangeMax(), 3000 / 25 - 1);
  // A second of sound, with the slider past its first steps.
  ASSERT_TRUE(PumpUntil([this] {
    const std::vector<std::int16_t> recorded = m_daemon.Recorded();
    const auto loud = std::count_if(recorded.begin(), recorded.end(), [](std::int16_t s) { return std::abs(s) > 2000; });
    // Position 8 stands for 200 ms, so the slider can only get past it through progress notices of
    // the running player.
    return loud > 48000 && m_bar->GetSeekSlider()->GetPos() > 8;
  }));
  m_bar->Stop();
  m_daemon.StopRecording();
  // 1 kHz at 48 kHz: the sign of the left channel changes about twice a
  // millisecond where it is loud.
  const std::vector<std::int16_t> recorded = m_daemon.Recorded();
  std::size_t loudWindows = 0;
  std::size_t crossings = 0;
  // Each window is 480 frames, 10 ms at 48 kHz. The samples are interleaved stereo, hence the
  // factor 2 in the bound and in the indexes; an incomplete window at the end is left out.
  for (std::size_t start = 0; (start + 480) * 2 <= recorded.size(); start += 480) {
    int peak = 0;
    for (std::size_t i = start; i < start + 480; ++i) peak = std::max(peak, std::abs(int{recorded[i * 2]}));
    // Silence before the tone and after it would lower the average, so quiet windows count neither
    // as time nor for crossings.
    if (peak < 2000) continue;
    ++loudWindows;
    // Starting at the second frame leaves out a sign change on the border of two windows. Ten
    // periods have 20 changes, so a window may show 19, or 1.9 per millisecond, which the
    // tolerance of 0.3 allows.
    for (std::size_t i = start + 1; i < start + 480; ++i) {
      if ((recorded[i * 2] < 0) != (recorded[(i - 1) * 2] < 0)) ++crossings;
    }
  }
  // Asks for over half a second of tone and also keeps the division below from having a zero
  // divisor.
  ASSERT_GT(loudWindows, 50u);
  EXPECT_NEAR(static_cast<double>(crossings) / (static_cast<double>(loudWindows) * 10.0), 2.0, 0.3);
}

TEST_F(AudioBarPulseTest, AnUnprotectedWmaPlaysThroughTheGraphPlayerAndAProtectedOneThroughWindowsMedia) {
  const std::int32_t id = m_music.AddTone("piece.wma", 1.0);
  ASSERT_GE(id, 0);
  for (bool isProtected : {false, true}) {
    // The same file serves both rounds; only the reader's answer differs, so nothing else can
    // decide the player.
    m_protected = isProtected;
    MakeBar();
    ASSERT_EQ(m_bar->Open(id, 0, 0), 1) << isProtected;
    ASSERT_NE(m_bar->GetPlayer(), nullptr);
    // Checks the class of the object itself, since the kind the bar reports is only its own record
    // of the choice.
    const bool windowsMedia = dynamic_cast<CWMAudioPlayer*>(m_bar->GetPlayer()) != nullptr;
    EXPECT_EQ(windowsMedia, isProtected);
    EXPECT_EQ(m_bar->GetPlayerKind(), isProtected ? kAudioBarWindowsMediaPlayer : kAudioBarGraphPlayer);
    m_bar.reset();
  }
}

TEST_F(AudioBarPulseTest, TheVolumeSliderAndMuteFollowAndSetTheSink) {
  m_daemon.Pactl("set-sink-volume test 50%");
  m_daemon.Pactl("set-sink-mute test 0");
  MakeBar();
  ASSERT_TRUE(m_bar->GetMixer() != nullptr);
  // The bar starts with 60 in its volume field, so 50 shows that it read the sink on creation.
  EXPECT_EQ(m_bar->GetVolume(), 50);
  EXPECT_EQ(m_bar->GetVolumeSlider()->GetPos(), 50);
  EXPECT_FALSE(m_bar->GetButton("Audio")->GetCheck());

  MoveVolumeSlider(30);
  EXPECT_EQ(SinkPercent(), 30);

  // Another client mutes the sink: the button follows.
  m_daemon.Pactl("set-sink-mute test 1");
  // A change from outside reaches the bar through its message queue, so the test has to pump for
  // it; the bar's own changes are checked at once.
  ASSERT_TRUE(PumpUntil([this] { return m_bar->GetButton("Audio")->GetCheck() != FALSE; }, 10000));
  EXPECT_EQ(m_bar->GetMute(), 1);
  // The mute button turns it off again.
  m_bar->SendMessage(WM_COMMAND, MAKEWPARAM(kAudioBarMute, BN_CLICKED), 0);
  EXPECT_EQ(m_bar->GetMute(), 0);
  EXPECT_NE(m_daemon.Pactl("get-sink-mute test").find("no"), std::string::npos);
  // Another client's volume moves the slider.
  m_daemon.Pactl("set-sink-volume test 70%");
  ASSERT_TRUE(PumpUntil([this] { return m_bar->GetVolumeSlider()->GetPos() == 70; }, 10000));
}

TEST_F(AudioBarPulseTest, VolumeKeysStepByTenAndStopAtTheEnds) {
  MakeBar();
  MoveVolumeSlider(95);
  ASSERT_EQ(SinkPercent(), 95);
  // The commands are the APPCOMMAND numbers of Windows: 8 mute, 9 volume down, 10 volume up. From
  // 95 a step of ten would give 105, which is cut to 100.
  EXPECT_EQ(m_bar->OnAppCommand(0, AppCommand(10)), 1);
  EXPECT_EQ(m_bar->GetVolume(), 100);
  EXPECT_EQ(m_bar->GetVolumeSlider()->GetPos(), 100);
  EXPECT_EQ(SinkPercent(), 100);
  MoveVolumeSlider(5);
  // From 5 the step down would give -5 and ends at 0.
  EXPECT_EQ(m_bar->OnAppCommand(0, AppCommand(9)), 1);
  EXPECT_EQ(m_bar->GetVolume(), 0);
  EXPECT_EQ(SinkPercent(), 0);
  // Mute by key.
  EXPECT_EQ(m_bar->OnAppCommand(0, AppCommand(8)), 1);
  EXPECT_EQ(m_bar->GetMute(), 1);
  EXPECT_NE(m_daemon.Pactl("get-sink-mute test").find("yes"), std::string::npos);
}

TEST_F(AudioBarPulseTest, TheMasterPathReadsAndSetsTheDefaultSinkWhenTheHostAsksForIt) {
  // Set before the bar exists, because the first reading of volume and mute already depends on it.
  m_host.master = true;
  m_daemon.Pactl("set-sink-volume test 40%");
  m_daemon.Pactl("set-sink-mute test 0");
  MakeBar();
  EXPECT_EQ(m_bar->GetVolume(), 40);
  EXPECT_EQ(m_bar->GetVolumeSlider()->GetPos(), 40);
  MoveVolumeSlider(60);
  EXPECT_EQ(SinkPercent(), 60);
  m_bar->SendMessage(WM_COMMAND, MAKEWPARAM(kAudioBarMute, BN_CLICKED), 0);
  EXPECT_EQ(m_bar->GetMute(), 1);
  EXPECT_NE(m_daemon.Pactl("get-sink-mute test").find("yes"), std::string::npos);
  // Any change notice reads the master volume and mute again.
  m_daemon.Pactl("set-sink-mute test 0");
  m_daemon.Pactl("set-sink-volume test 20%");
  // Volume and mute are changed by two separate commands, so the test waits until both have
  // arrived.
  ASSERT_TRUE(PumpUntil([this] { return m_bar->GetVolumeSlider()->GetPos() == 20 && m_bar->GetMute() == 0; }, 10000));
  EXPECT_FALSE(m_bar->GetButton("Audio")->GetCheck());
}

}  // namespace
