/*
 * Checks tuners that exist only as a line of text, from parsing that text to the picture and sound
 * they give. The parser turns each entry into a name and a set of device options; a test registers
 * those under the name, opens the moniker on a capture control and tunes through the control's
 * tuner. Signal, station name, picture and sound are then all expected to follow the tuned
 * channel. Registrations and the environment variable outlive a test body, so each test that makes
 * them undoes them by name at its end.
 */
#include "components/capture/simulated_tuners.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "components/capture/av_capture_control.h"
#include "components/capture/av_devices.h"
#include "platform/com/task_memory.h"
#include "platform/ui/window/messages.h"
#include "platform/ui/window/window.h"
#include "testing/pulse_daemon.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"

namespace {

TEST(SimulatedTuners, TheVariableNamesTunersRangesAndStations) {
  const struct {
    const char* text;
    std::vector<std::string> names;
  } cases[] = {
      {"", {}},
      {"TV One:1-40:5=ALPHA@/tmp/a.vbi,12=BETA@/tmp/b.vbi,33=", {"TV One"}},
      {"A:1-40;B:2-9:3=X", {"A", "B"}},
      // Malformed tuners are left out, the others kept.
      {"NoRange;C:1-9", {"C"}},
      {":1-9;D:9-1;E:x-9;F:1-;G:1-9", {"G"}},
      {"H:1-9;H:1-20", {"H"}},  // a name once
  };
  for (const auto& c : cases) {
    std::vector<std::string> names;
    for (const SimulatedTuner& t : ParseSimulatedTuners(c.text)) names.push_back(t.name);
    EXPECT_EQ(names, c.names) << c.text;
  }
  // The colon inside ALPHA's path must survive, so only the first two colons of an entry separate
  // fields. Of the two entries for channel 5 the first wins, and a missing file or name is kept as
  // an empty string.
  const auto tuners = ParseSimulatedTuners("TV One:1-40:5=ALPHA@/tmp/a:b.vbi,12=BETA,33=,50=FAR,x=BAD,5=AGAIN,7");
  ASSERT_EQ(tuners.size(), 1u);
  const PatternDeviceOptions& o = tuners[0].options;
  EXPECT_EQ(o.channelLow, 1);
  EXPECT_EQ(o.channelHigh, 40);
  EXPECT_EQ(o.inputTypes, (std::vector<int>{1, 2}));
  EXPECT_EQ(o.kind, kAvDeviceKindUsbOther);
  // Out of range, not a number, a channel twice and no '=' are skipped.
  const std::vector<TunerStation> stations = {{5, "ALPHA", "/tmp/a:b.vbi"}, {12, "BETA", ""}, {33, "", ""}};
  EXPECT_EQ(o.stations, stations);
}

TEST(SimulatedTuners, TheEnumeratorListsThemAmongTheTuners) {
  // Has to be set before Enumerate. The second entry has no range, so only the first may show up.
  setenv("CORVALA_EXTRA_TUNERS", "Listed Tuner:1-10:3=ONE;bad", 1);
  CAvDevices devices;
  ASSERT_EQ(devices.Enumerate(kAvDeviceMaskTuner), S_OK);
  // Cleared before the names are read, so the list must already hold the tuner by itself, and
  // later tests do not inherit the variable.
  unsetenv("CORVALA_EXTRA_TUNERS");
  int count = 0;
  ASSERT_EQ(devices.GetVideoDeviceCount(&count), S_OK);
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    std::string name;
    devices.GetVideoDeviceName(i, &name);
    names.push_back(name);
  }
  EXPECT_NE(std::find(names.begin(), names.end(), "Listed Tuner"), names.end());
  EXPECT_EQ(std::find(names.begin(), names.end(), "bad"), names.end());
  UnregisterTestDevice("Listed Tuner");
}

std::string StationName(CAvCaptureControl& control, HRESULT* result) {
  AvStationInfo info;
  *result = control.GetValueData(kAvPropStationInfo, &info, sizeof info);
  // Kept apart from an empty name: channel 33 has a station called "", while channel 6 has no
  // station at all.
  if (info.station == nullptr) return "<none>";
  std::string name(reinterpret_cast<const char*>(info.station + kAvStationNameOffset));
  // The block belongs to the caller, and the name has been copied out of it by now.
  CoTaskMemFree(info.station);
  return name;
}

// The middle of the first bar of a grabbed picture (bottom-up 24-bit DIB).
std::uint32_t FirstBarPixel(const std::vector<std::uint8_t>& dib, int width, int height) {
  // Rows are taken as unpadded, which holds for widths divisible by 4, such as 320 (960 bytes).
  const std::size_t row = static_cast<std::size_t>(width) * 3;
  // Skips the 40-byte header. Rows run bottom-up, so for a height of 240 row 179 is the one 60
  // lines below the top; the pixel is the eleventh from the left.
  const std::uint8_t* p = dib.data() + 40 + row * static_cast<std::size_t>(height - 1 - height / 4) + 10 * 3;
  // The bytes lie as blue, green, red and are joined to 0xRRGGBB, so that they compare with
  // kPatternBarColors.
  return static_cast<std::uint32_t>(p[2] << 16 | p[1] << 8 | p[0]);
}

TEST(SimulatedTuners, ListedChannelsHaveASignalAndAStationOthersAreBlack) {
  const auto tuners = ParseSimulatedTuners("Signal Tuner:1-40:5=ALPHA,12=BETA,33=");
  ASSERT_EQ(tuners.size(), 1u);
  auto moniker = RegisterTestDevice(tuners[0].name, tuners[0].options);
  CAvCaptureControl control;
  ASSERT_EQ(control.Open(moniker, nullptr, nullptr, nullptr, 0, ""), S_OK);
  std::shared_ptr<IAvTuner> tuner = control.QueryTuner();
  ASSERT_NE(tuner, nullptr);
  int low = 0, high = 0, value = -1;
  ASSERT_EQ(tuner->GetChannelRange(&low, &high), S_OK);
  EXPECT_EQ(low, 1);
  EXPECT_EQ(high, 40);
  EXPECT_EQ(control.GetValue(65, &value), S_OK);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(tuner->SetInputType(1), S_OK);
  ASSERT_EQ(tuner->GetInputType(&value), S_OK);
  EXPECT_EQ(value, 1);
  const struct {
    int channel;
    HRESULT tuned;
    HRESULT stationResult;
    const char* station;
  } cases[] = {
      {5, S_OK, S_OK, "ALPHA"},   {12, S_OK, S_OK, "BETA"},  {33, S_OK, S_OK, ""},
      {6, S_FALSE, S_FALSE, "<none>"}, {40, S_FALSE, S_FALSE, "<none>"},
  };
  // S_FALSE still moves the tuner: the channel reads back as set, only without a signal. The last
  // case leaves channel 40 tuned, which the refusals below rely on.
  for (const auto& c : cases) {
    EXPECT_EQ(tuner->SetChannel(c.channel), c.tuned) << c.channel;
    ASSERT_EQ(tuner->GetChannel(&value), S_OK);
    EXPECT_EQ(value, c.channel);
    HRESULT result = E_FAIL;
    EXPECT_EQ(StationName(control, &result), c.station) << c.channel;
    EXPECT_EQ(result, c.stationResult) << c.channel;
  }
  // Outside the range nothing is tuned.
  for (int bad : {0, 41, -3}) {
    EXPECT_EQ(tuner->SetChannel(bad), E_INVALIDARG) << bad;
    ASSERT_EQ(tuner->GetChannel(&value), S_OK);
    EXPECT_EQ(value, 40);
  }
  // A name the VBI reported wins while its channel stays tuned.
  ASSERT_EQ(tuner->SetChannel(33), S_OK);
  control.ReportStation(33, "GAMMA");
  HRESULT result = E_FAIL;
  EXPECT_EQ(StationName(control, &result), "GAMMA");
  ASSERT_EQ(tuner->SetChannel(5), S_OK);
  EXPECT_EQ(StationName(control, &result), "ALPHA");
  AvStationInfo small;
  EXPECT_EQ(control.GetValueData(kAvPropStationInfo, &small, sizeof small - 1), E_INVALIDARG);

  // The picture: bars on a station, black elsewhere.
  ASSERT_EQ(control.SetValue(26, (320 << 16) | 240), S_OK);
  ASSERT_EQ(control.StartPreview(), S_OK);
  std::vector<std::uint8_t> dib;
  const std::uint32_t bar = kPatternBarColors[0];
  // False also means "not yet": no picture, or one shorter than 230,440 bytes, which FirstBarPixel
  // could not read. Each colour byte may be off by 4.
  const auto shows = [&](std::uint32_t want) {
    if (control.GrabStill(&dib) != S_OK || dib.size() < 40 + 320 * 3 * 240) return false;
    const std::uint32_t got = FirstBarPixel(dib, 320, 240);
    for (int shift : {0, 8, 16}) {
      if (std::abs(static_cast<int>((got >> shift) & 0xFF) - static_cast<int>((want >> shift) & 0xFF)) > 4) return false;
    }
    return true;
  };
  EXPECT_TRUE(PumpUntil([&] { return shows(bar); }));
  ASSERT_EQ(tuner->SetChannel(6), S_FALSE);
  EXPECT_TRUE(PumpUntil([&] { return shows(0); }));
  ASSERT_EQ(tuner->SetChannel(12), S_OK);
  EXPECT_TRUE(PumpUntil([&] { return shows(bar); }));
  control.Close();
  UnregisterTestDevice(tuners[0].name);
}

// The mean absolute level of the last `frames` stereo frames recorded, and
// the share of the 1 kHz tone in them.
struct HeardSound {
  double level = 0;
  double tone = 0;
};
// Looks at the left channel only, and at the end of the recording, so that older sound drops out
// as more is recorded. With too few frames both values stay 0.
HeardSound Heard(const std::vector<std::int16_t>& recorded, std::size_t frames) {
  HeardSound heard;
  if (recorded.size() < frames * 2) return heard;
  const std::size_t from = recorded.size() - frames * 2;
  double sum = 0, power = 0, s1 = 0, s2 = 0;
  // Goertzel coefficient for 1 kHz at 48 kHz, a period of 48 frames. The 4,800 frames used below
  // hold 100 whole periods, so the tone does not leak into neighbouring frequencies.
  const double c = 2 * std::cos(2 * M_PI * 1000.0 / 48000.0);
  for (std::size_t i = from; i < recorded.size(); i += 2) {
    const double v = recorded[i];
    sum += std::abs(v);
    power += v * v;
    const double s0 = v + c * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  heard.level = sum / static_cast<double>(frames);
  const double goertzel = s1 * s1 + s2 * s2 - c * s1 * s2;
  // Scaled so that a pure tone gives 1: amplitude A over N frames has goertzel (A x N / 2)² and
  // power N x A² / 2. Complete silence would divide by zero and counts as no tone.
  heard.tone = power > 0 ? 2 * goertzel / (static_cast<double>(frames) * power) : 0;
  return heard;
}

// Keeps the mixer notices it is posted.
class CMixerNoticeWindow : public CWindow {
 public:
  // For this message lParam carries the id of the changed control. The base class still handles
  // every message.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == MM_MIXM_CONTROL_CHANGE) controls.push_back(static_cast<int>(lParam));
    return CWindow::WindowProc(message, wParam, lParam);
  }
  std::vector<int> controls;
};

TEST(SimulatedTuners, TheStationsSoundIsHeardAtItsVolumeAndMuted) {
  corvala::testing::CPulseDaemon daemon;
  std::string why;
  if (!daemon.Start(&why)) GTEST_SKIP() << why;
  ASSERT_TRUE(daemon.WaitUntilReady(10000));
  ASSERT_TRUE(daemon.StartRecording());
  const auto tuners = ParseSimulatedTuners("Sound Tuner:1-9:2=TWO");
  auto moniker = RegisterTestDevice(tuners[0].name, tuners[0].options);
  CMixerNoticeWindow owner;
  ASSERT_TRUE(owner.Create(nullptr, WS_POPUP, RECT{0, 0, 10, 10}));
  CAvCaptureControl control;
  ASSERT_EQ(control.Open(moniker, nullptr, owner.GetSafeHwnd(), nullptr, 0, ""), S_OK);
  ASSERT_EQ(control.QueryTuner()->SetChannel(2), S_OK);
  std::vector<std::uint8_t> mixer;
  ASSERT_EQ(control.GetMixerInfo(&mixer), S_OK);
  ASSERT_EQ(mixer.size(), kAvMixerInfoBytes);
  // Reads a 32-bit little-endian id: bytes 2C 01 00 00 give 300.
  const auto idAt = [&](std::size_t at) {
    return static_cast<int>(mixer[at] | mixer[at + 1] << 8 | mixer[at + 2] << 16 | mixer[at + 3] << 24);
  };
  const int volumeId = idAt(kAvMixerVolumeIdOffset);
  const int muteId = idAt(kAvMixerMuteIdOffset);
  // The notices below are told apart by these ids alone.
  EXPECT_NE(volumeId, muteId);
  ASSERT_EQ(control.StartPreview(), S_OK);
  // Heard: the tone at full volume (the pattern's amplitude 8000: a mean
  // level of about 5,100).
  const auto hears = [&](double low, double high, bool tone) {
    return PumpUntil([&] {
      const HeardSound heard = Heard(daemon.Recorded(), 4800);
      return heard.level >= low && heard.level <= high && (!tone || heard.tone > 0.8);
    });
  };
  EXPECT_TRUE(hears(4000, 6500, true));
  // The level is the sound's amplitude: the mean level of the tone as the
  // device gives it (8000 x 2 / pi) times level / 255.
  const struct {
    int level;
  } levels[] = {{255}, {128}, {100}, {40}};
  for (const auto& l : levels) {
    SCOPED_TRACE(l.level);
    ASSERT_EQ(control.SetValue(92, l.level), S_OK);
    // Level 128 gives about 2,556 and level 40 about 799. The 10% bands of the four levels do not
    // overlap, so sound left from the previous level cannot pass for the next.
    const double expected = 8000.0 * 2.0 / M_PI * l.level / 255.0;
    EXPECT_TRUE(hears(expected * 0.9, expected * 1.1, true));
  }
  // Mute is silence, unmuted it comes back.
  ASSERT_EQ(control.SetValue(92, 128), S_OK);
  ASSERT_EQ(control.SetValue(91, 1), S_OK);
  EXPECT_TRUE(hears(0, 5, false));
  ASSERT_EQ(control.SetValue(91, 0), S_OK);
  ASSERT_EQ(control.SetValue(92, 255), S_OK);
  EXPECT_TRUE(hears(4000, 6500, true));
  // Changes from outside reach the properties and the owner window.
  const std::string index = std::to_string(control.MonitorServerIndex());
  // The SetValue calls above may have left the same ids here; only notices that come after this
  // point should count.
  owner.controls.clear();
  // -12 dB from outside: a quarter of the amplitude.
  daemon.Pactl("set-sink-input-volume " + index + " -12dB");
  ASSERT_TRUE(PumpUntil([&] {
    return std::find(owner.controls.begin(), owner.controls.end(), volumeId) != owner.controls.end();
  }));
  int value = -1;
  ASSERT_EQ(control.GetValue(92, &value), S_OK);
  // -12 dB is a factor of 0.251, and 0.251 x 255 is about 64.
  EXPECT_NEAR(value, 64, 1);
  daemon.Pactl("set-sink-input-mute " + index + " 1");
  ASSERT_TRUE(PumpUntil([&] {
    return std::find(owner.controls.begin(), owner.controls.end(), muteId) != owner.controls.end();
  }));
  ASSERT_EQ(control.GetValue(91, &value), S_OK);
  EXPECT_EQ(value, 1);
  EXPECT_TRUE(hears(0, 5, false));
  // Unmuted here, it is heard again at the volume set from outside.
  ASSERT_EQ(control.SetValue(91, 0), S_OK);
  // About 1,146 to 1,400. Had unmuting brought back the 255 set earlier, the level would be near
  // 5,093.
  EXPECT_TRUE(hears(5093 * 0.25 * 0.9, 5093 * 0.25 * 1.1, true));
  // A channel without a station is silent.
  ASSERT_EQ(control.QueryTuner()->SetChannel(3), S_FALSE);
  EXPECT_TRUE(hears(0, 5, false));
  // Closed while the owner window still exists, since the control was opened with its handle for
  // the notices.
  control.Close();
  owner.DestroyWindow();
  UnregisterTestDevice(tuners[0].name);
}

}  // namespace
