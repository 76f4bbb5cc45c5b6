/*
 * Drives CDVCaptureEvents with hand-made event records and checks what it tells its window, then
 * checks the BMP files that SaveDib writes. TimeCode and Progress build the byte records,
 * CFakeDVHost answers the queries and logs the calls, and CRateProfiles supplies the rates behind
 * the size estimates. A recording test prepares host and settings first, calls BeginRecording,
 * then feeds reports and compares the call log, in which order counts. MakeDib builds bitmap
 * blocks, and the written file is read back and compared with them.
 */
#include "capture/base/dv_capture_events.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "capture/base/capture_profiles.h"
#include "capture/base/capture_settings.h"
#include "testing/test_support.h"

namespace {

namespace fs = std::filesystem;

// Records every call of the events object on its window.
class CFakeDVHost : public IDVEventHost {
 public:
  bool HasTransport() override { return transport; }
  bool GetControlProperty(int id, int* value) override {
    auto it = properties.find(id);
    // A property missing from the map is a failed query and leaves *value untouched.
    if (it == properties.end()) return false;
    *value = it->second;
    return true;
  }
  // Calls whose order matters share one log, each as a word and its argument, so an empty time
  // text is logged as "text " with its trailing space.
  void OnTimeTextChanged(const std::string& text) override { calls.push_back("text " + text); }
  void EndRecording() override { calls.push_back("end"); }
  void AddFileToLibrary(const std::string& file) override { calls.push_back("add " + file); }
  void HideWindow() override { calls.push_back("hide"); }
  void OnPlayPause() override { calls.push_back("playpause"); }
  void OnRecord() override { calls.push_back("record"); }
  void ShowMessage(UINT id) override { calls.push_back("message " + std::to_string(id)); }
  // Button states are kept by name outside the call log: only the last value set can be checked,
  // and button updates do not disturb a comparison of the log.
  void EnableButton(const char* name, bool enable) override { buttons[name] = enable; }
  void SetButtonPressed(const char* name, bool pressed, UINT tooltip) override {
    pressedState[name] = pressed;
    tooltips[name] = tooltip;
  }
  // The free space travels through the settings, so a test must set freeBytes before sending the
  // report that is to see it.
  void RefreshFreeSpace(CCaptureSettings& settings) override { settings.FreeBytes = freeBytes; }

  bool transport = true;
  // A fresh host has a playing tape (property 101) and a property 1 of 0, which lets time codes
  // through; below 0 the time text stays empty.
  std::map<int, int> properties{{1, 0}, {100, 1}, {101, kTapeModePlay}};
  std::vector<std::string> calls;
  std::map<std::string, bool> buttons;
  std::map<std::string, bool> pressedState;
  std::map<std::string, UINT> tooltips;
  // 10 GiB keeps the free-space stop out of the tests that do not lower it.
  ULONGLONG freeBytes = 10ull << 30;
};

// Lays four 16-bit little-endian fields from byte 24: hours at 24, minutes at 26, seconds at 28,
// frames at 30. Two bytes per field let a test pass 0xFFFF for a field that is not available; the
// other bytes stay 0.
std::array<std::uint8_t, kTimeCodeRecordBytes> TimeCode(unsigned h, unsigned m, unsigned s, unsigned f) {
  std::array<std::uint8_t, kTimeCodeRecordBytes> record{};
  const unsigned fields[] = {h, m, s, f};
  for (int i = 0; i < 4; ++i) {
    record[24 + 2 * i] = static_cast<std::uint8_t>(fields[i]);
    record[25 + 2 * i] = static_cast<std::uint8_t>(fields[i] >> 8);
  }
  return record;
}

// Puts the milliseconds at byte 12 and two counts at 44 and 52. The expected MPEG times fit a *
// 100 / b seconds: a = 15000 and b = 2500 give 600 s.
std::array<std::uint8_t, kProgressRecordBytes> Progress(std::uint32_t ms, std::uint32_t a = 0, std::uint32_t b = 0) {
  std::array<std::uint8_t, kProgressRecordBytes> record{};
  // Writes the low byte first, so the layout does not depend on the machine's byte order.
  auto put = [&record](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) record[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  put(12, ms);
  put(44, a);
  put(52, b);
  return record;
}

// A profile list of one AVI profile and one MPEG profile of the given rates.
class CRateProfiles {
 public:
  CRateProfiles(UINT aviRate, UINT mpegRate) {
    fs::path folder = corvala::testing::MakeTempDir("rate_profiles");
    // Each temporary stream closes at the end of its statement, so both files are complete before
    // Load reads the folder.
    std::ofstream(folder / "1.prf") << "Name=A\nKind=3\nRate=" << aviRate << "\n";
    std::ofstream(folder / "2.prf") << "Name=M\nKind=2\nRate=" << mpegRate << "\n";
    // EXPECT is used because the ASSERT macros return from the function and cannot be used in a
    // constructor. The tests take GetAt(0) as the AVI profile and GetAt(1) as the MPEG one, so the
    // load order matters.
    EXPECT_EQ(profiles.Load(folder.string(), "/nonexistent"), 1);
  }
  CCaptureProfiles profiles;
};

TEST(CaptureTimeText, Formats) {
  EXPECT_EQ(FormatCaptureTime(1, 5, 9), "01:05:09");
  EXPECT_EQ(FormatCaptureTime(10, 0, 59), "10:00:59");
  // 3725 s is 1 x 3600 + 2 x 60 + 5.
  EXPECT_EQ(FormatElapsedSeconds(3725), "01:02:05");
  EXPECT_EQ(FormatElapsedSeconds(36000), "10:00:00");
  EXPECT_EQ(FormatElapsedSeconds(0), "00:00:00");
  // Hours neither wrap at 24 nor are cut to two digits: 360000 / 3600 = 100.
  EXPECT_EQ(FormatElapsedSeconds(360000), "100:00:00");
}

TEST(CaptureTimeText, EstimateIsSixtyFourBits) {
  // Format 0 scales by 1000: 4,000,000 x 750 / 1000 = 3,000,000.
  EXPECT_EQ(EstimateRecordingSize(0, false, 4000000, 750), 3000000u);
  // Format 1 takes the rate in bits and divides by 8; with the flag set the result is eight times
  // as large.
  EXPECT_EQ(EstimateRecordingSize(1, false, 8000000, 1), 1000000u);
  EXPECT_EQ(EstimateRecordingSize(1, true, 8000000, 1), 8000000u);
  // A format other than 0 and 1 estimates 0 whatever the rate and time.
  EXPECT_EQ(EstimateRecordingSize(2, false, 8000000, 100), 0u);
  // 8 Mbit/s for 600 s: 600,000,000 x 8 would have wrapped in 32 bits.
  EXPECT_EQ(EstimateRecordingSize(1, true, 8000000, 600), 4800000000ull);
  // 8,000,000 / 8 x 600 = 600,000,000, the same recording without the factor of 8.
  EXPECT_EQ(EstimateRecordingSize(1, false, 8000000, 600), 600000000ull);
}

// An out-of-range field is replaced by 0 on its own, while a field of 0xFFFF or a negative
// property 1 empties the whole text. The limits are inclusive: 24 hours, 60 minutes and 60 seconds
// are shown as they come.
TEST(DVCaptureEvents, TimeCodeTexts) {
  const struct {
    const char* what;
    std::array<std::uint8_t, kTimeCodeRecordBytes> record;
    int property1;
    const char* text;
  } cases[] = {
      {"plain", TimeCode(1, 5, 9, 3), 0, "01:05:09"},
      {"out of range fields become 0", TimeCode(25, 61, 10, 0), 0, "00:00:10"},
      {"24 and 60 stay", TimeCode(24, 60, 60, 0), 0, "24:60:60"},
      {"hours not available", TimeCode(0xFFFF, 1, 2, 3), 0, ""},
      {"frames not available", TimeCode(1, 1, 2, 0xFFFF), 0, ""},
      {"property 1 below 0", TimeCode(1, 1, 2, 3), -1, ""},
  };
  for (const auto& c : cases) {
    CFakeDVHost host;
    host.properties[1] = c.property1;
    CCaptureSettings settings(kCaptureDeviceDV, 0);
    CDVCaptureEvents events(&host, &settings, kCaptureDeviceDV);
    events.OnControlEvent(AV_EVENT_TIMECODE, 0, c.record);
    EXPECT_EQ(events.TimeText(), c.text) << c.what;
    ASSERT_FALSE(host.calls.empty()) << c.what;
    // Only the first call is compared, because the playing tape of a fresh host also causes a
    // play-pause call after the text.
    EXPECT_EQ(host.calls.front(), std::string("text ") + c.text) << c.what;
  }
  // A short record or no transport changes nothing.
  CFakeDVHost host;
  CCaptureSettings settings(kCaptureDeviceDV, 0);
  CDVCaptureEvents events(&host, &settings, kCaptureDeviceDV);
  auto record = TimeCode(1, 2, 3, 4);
  // One byte less than a full record must be rejected before any field is read; the second call
  // then sends a full record with the transport gone.
  events.OnTimeCode(0, std::span<const std::uint8_t>(record.data(), record.size() - 1));
  host.transport = false;
  events.OnTimeCode(0, record);
  EXPECT_TRUE(host.calls.empty());
}

// Play is the one mode that enables Record and SnapShot and shows the play button pressed with the
// pause tooltip. A mode that is not known, here 4299, counts as stopped.
TEST(DVCaptureEvents, TransportModesAndButtons) {
  const struct {
    int mode;
    int state;
    bool recordEnabled;
  } cases[] = {
      {kTapeModePlay, kTransportPlaying, true},      {kTapeModeStop, kTransportStopped, false},
      {kTapeModeFreeze, kTransportPaused, false},    {kTapeModeFastForward, kTransportFastForward, false},
      {kTapeModeRewind, kTransportRewind, false},    {4299, kTransportStopped, false},
  };
  for (const auto& c : cases) {
    CFakeDVHost host;
    host.properties[101] = c.mode;
    CCaptureSettings settings(kCaptureDeviceDV, 0);
    CDVCaptureEvents events(&host, &settings, kCaptureDeviceDV);
    // A time code report is also what makes the events object read the tape mode and update the
    // buttons.
    events.OnTimeCode(0, TimeCode(0, 0, 1, 0));
    EXPECT_EQ(events.TransportState(), c.state) << c.mode;
    EXPECT_EQ(host.buttons["Record"], c.recordEnabled) << c.mode;
    EXPECT_EQ(host.buttons["SnapShot"], c.recordEnabled) << c.mode;
    // Looking up a name that was never set yields false, so this true value is what shows that the
    // buttons were really updated.
    EXPECT_TRUE(host.buttons["FastForward"]) << c.mode;
    EXPECT_EQ(host.pressedState["DVPlayPause"], c.recordEnabled) << c.mode;
    EXPECT_EQ(host.tooltips["DVPlayPause"], c.recordEnabled ? kIdsPause : kIdsPlay) << c.mode;
    const bool playPaused = std::find(host.calls.begin(), host.calls.end(), "playpause") != host.calls.end();
    EXPECT_EQ(playPaused, c.mode == kTapeModePlay) << c.mode;
  }
}

TEST(DVCaptureEvents, TapeStopWhileRecordingEndsIt) {
  CFakeDVHost host;
  // The tape is already stopped when recording begins, so the first time code report has to end
  // it.
  host.properties[101] = kTapeModeStop;
  CCaptureSettings settings(kCaptureDeviceDV, 0);
  CDVCaptureEvents events(&host, &settings, kCaptureDeviceDV);
  events.BeginRecording("/rec/a.avi", 0);
  events.OnTimeCode(0, TimeCode(0, 0, 1, 0));
  EXPECT_FALSE(events.IsRecording());
  EXPECT_EQ(events.TransportState(), kTransportStopped);
  // The file is closed before it is offered to the library, and the time text is cleared last. The
  // time code 00:00:01 of this same report does not appear.
  EXPECT_EQ(host.calls, (std::vector<std::string>{"end", "add /rec/a.avi", "text "}));
  EXPECT_TRUE(events.FileName().empty());

  // Recording on: transport buttons off, the time text stays the elapsed one.
  CFakeDVHost playing;
  // The host's default tape mode is play, so this recording is not ended and the buttons are off
  // because of the recording itself.
  CDVCaptureEvents recording(&playing, &settings, kCaptureDeviceDV);
  recording.BeginRecording("/rec/b.avi", 0);
  recording.OnTimeCode(0, TimeCode(0, 0, 1, 0));
  EXPECT_FALSE(playing.buttons["Record"]);
  EXPECT_FALSE(playing.buttons["FastBackward"]);
  // No progress report has come yet, so there is no elapsed time to show.
  EXPECT_TRUE(recording.TimeText().empty());

  // A web camera shown in the DV window has no tape.
  CFakeDVHost camera;
  // The settings still name a DV device; the kind given to the constructor alone makes this a
  // camera.
  CDVCaptureEvents cameraEvents(&camera, &settings, kCaptureDeviceWebCamera);
  cameraEvents.OnTimeCode(0, TimeCode(0, 0, 1, 0));
  EXPECT_TRUE(camera.buttons.empty());
}

// Reason 2 ends the recording, marks the device as removed and hides the window; reason 1 only
// ends the recording. The reasons 0, -3 and 6 leave it running.
TEST(DVCaptureEvents, DeviceStateAndPaused) {
  const struct {
    int reason;
    bool ends;
    bool removed;
  } cases[] = {{0, false, false}, {-3, false, false}, {6, false, false}, {2, true, true}, {1, true, false}};
  for (const auto& c : cases) {
    CFakeDVHost host;
    CCaptureSettings settings(kCaptureDeviceDV, 0);
    CDVCaptureEvents events(&host, &settings, kCaptureDeviceDV);
    events.BeginRecording("/rec/a.avi", 0);
    events.OnControlEvent(AV_EVENT_DEVICE_STATE, c.reason, {});
    EXPECT_EQ(events.IsRecording(), !c.ends) << c.reason;
    EXPECT_EQ(events.DeviceRemoved(), c.removed) << c.reason;
    const bool hidden = std::find(host.calls.begin(), host.calls.end(), "hide") != host.calls.end();
    EXPECT_EQ(hidden, c.removed) << c.reason;
  }
  CFakeDVHost host;
  CCaptureSettings settings(kCaptureDeviceDV, 0);
  CDVCaptureEvents events(&host, &settings, kCaptureDeviceDV);
  events.OnControlEvent(AV_EVENT_PAUSED, 0, {});
  EXPECT_EQ(events.TransportState(), kTransportPaused);
  // An unknown event is ignored. The empty log covers the paused event as well, which changes the
  // state without any of the logged calls.
  events.OnControlEvent(9999, 0, {});
  EXPECT_TRUE(host.calls.empty());
}

// Pins the edge of the free-space stop for this profile: a recording ends with 112 MiB free and
// goes on with 113 MiB.
TEST(DVCaptureEvents, FreeSpaceStopsAtOneHundredMiB) {
  const struct {
    ULONGLONG mib;
    bool stops;
  } cases[] = {{111, true}, {112, true}, {113, false}};
  CRateProfiles rates(4000000, 6000);
  for (const auto& c : cases) {
    CFakeDVHost host;
    host.freeBytes = c.mib * 1048576;
    CCaptureSettings settings(kCaptureDeviceDV, 0);
    // The settings only point at the profiles, so rates is declared before them and outlives every
    // pass of the loop.
    settings.Profiles = &rates.profiles;
    settings.CurrentProfile = rates.profiles.GetAt(0);
    settings.VideoFormat = 0;
    CDVCaptureEvents events(&host, &settings, kCaptureDeviceDV);
    events.BeginRecording("/rec/a.avi", 0);
    events.OnControlEvent(AV_EVENT_PROGRESS, 0, Progress(5000));
    EXPECT_EQ(events.IsRecording(), !c.stops) << c.mib;
    if (c.stops) {
      // The message comes last, when the file is already closed and handed to the library and the
      // time text is cleared.
      EXPECT_EQ(host.calls, (std::vector<std::string>{"end", "add /rec/a.avi", "text ", "message 17000"})) << c.mib;
    } else {
      EXPECT_EQ(events.TimeText(), "00:00:05");
    }
  }
}

// At 4,000,000 the estimate is 2,996,000 after 749 s and 3,000,000 after 750 s, and the split is
// expected exactly at that step.
TEST(DVCaptureEvents, SplitsOnceAtTheEstimateLimit) {
  CRateProfiles rates(4000000, 8000000);
  CFakeDVHost host;
  CCaptureSettings settings(kCaptureDeviceDV, 0);
  settings.Profiles = &rates.profiles;
  settings.CurrentProfile = rates.profiles.GetAt(0);
  settings.VideoFormat = 0;
  CDVCaptureEvents events(&host, &settings, kCaptureDeviceDV);
  events.BeginRecording("/rec/a.avi", 0);
  events.OnRecordProgress(0, Progress(749999));
  EXPECT_TRUE(events.IsRecording());
  // Part seconds are dropped: 749999 ms is 749 s, or 12 x 60 + 29.
  EXPECT_EQ(events.TimeText(), "00:12:29");
  host.calls.clear();
  events.OnRecordProgress(0, Progress(750000));
  // The split ends this file first and then asks the window to record again; the events object
  // does not start the next file itself.
  EXPECT_EQ(host.calls, (std::vector<std::string>{"end", "add /rec/a.avi", "text ", "record"}));
  EXPECT_FALSE(events.IsRecording());
  EXPECT_EQ(events.OverSizeCounter(), 1);

  // The window's record command starts the next file; the next report is
  // over the limit again with the counter at 2: no second split.
  events.BeginRecording("/rec/b.avi", 0);
  // Clears the log so that only the calls of the next report are compared.
  host.calls.clear();
  events.OnRecordProgress(0, Progress(760000));
  EXPECT_TRUE(events.IsRecording());
  EXPECT_EQ(events.OverSizeCounter(), 2);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"text 00:12:40"}));
  // Below the limit the counter starts again.
  events.OnRecordProgress(0, Progress(1000));
  // The reset to 0 arms the split again, since a split happens when the counter goes from 0 to 1.
  EXPECT_EQ(events.OverSizeCounter(), 0);
}

TEST(DVCaptureEvents, MpegSplitAndSkipCounter) {
  CRateProfiles rates(4000000, 8000000);
  // Both values of MpegDevice must split at the same report, although their estimates differ by a
  // factor of 8.
  for (int mpegDevice : {0, 1}) {
    CFakeDVHost host;
    CCaptureSettings settings(kCaptureDeviceDV, 0);
    settings.Profiles = &rates.profiles;
    settings.CurrentProfile = rates.profiles.GetAt(1);
    settings.VideoFormat = 1;
    settings.MpegDevice = mpegDevice;
    CDVCaptureEvents events(&host, &settings, kCaptureDeviceDV);
    events.BeginRecording("/rec/a.mpg", 0);
    events.OnRecordProgress(0, Progress(999, 25, 2500));
    EXPECT_TRUE(events.IsRecording());
    // The frame counts equal those of the report before; only the milliseconds grew from 999 to
    // 1000, so the split goes by that field.
    events.OnRecordProgress(0, Progress(1000, 25, 2500));
    EXPECT_FALSE(events.IsRecording()) << mpegDevice;
  }

  // Not recording to the hard disk: no space check, no split; the skip
  // counter shows 0 seconds for its reports; MPEG time from the frame counts.
  CFakeDVHost host;
  // With no free space at all, a recording to the hard disk would end at its first report.
  host.freeBytes = 0;
  CCaptureSettings settings(kCaptureDeviceDV, 0);
  settings.Profiles = &rates.profiles;
  settings.CurrentProfile = rates.profiles.GetAt(1);
  settings.VideoFormat = 1;
  settings.CaptureTo = 1;
  CDVCaptureEvents events(&host, &settings, kCaptureDeviceDV);
  // The second argument is the number of reports to skip: the counter goes from 2 to 1 on the
  // first report, and the third report is the first to show its time.
  events.BeginRecording("/rec/a.m2ts", 2);
  events.OnRecordProgress(0, Progress(600000, 15000, 2500));
  EXPECT_EQ(events.TimeText(), "00:00:00");
  EXPECT_EQ(events.SkipCounter(), 1);
  events.OnRecordProgress(0, Progress(600000, 15000, 2500));
  events.OnRecordProgress(0, Progress(600000, 15000, 2500));
  EXPECT_EQ(events.TimeText(), "00:10:00");
  // A zero second count must not be divided by. The 600000 ms of this report would give ten
  // minutes, so the 0 also shows that the time comes from the frame counts.
  events.OnRecordProgress(0, Progress(600000, 15000, 0));
  EXPECT_EQ(events.TimeText(), "00:00:00");
  EXPECT_TRUE(events.IsRecording());
  // A short record is ignored.
  auto record = Progress(1000);
  host.calls.clear();
  events.OnRecordProgress(0, std::span<const std::uint8_t>(record.data(), record.size() - 1));
  EXPECT_TRUE(host.calls.empty());
}

TEST(DVCaptureEvents, EightMbitPerSecondForTenMinutes) {
  // An MPEG device at 8 Mbit/s: 600 s estimate 4.8 GB, far past the limit,
  // so the counter keeps counting and no report splits a second time.
  CRateProfiles rates(4000000, 8000000);
  CFakeDVHost host;
  CCaptureSettings settings(kCaptureDeviceDV, 0);
  settings.Profiles = &rates.profiles;
  settings.CurrentProfile = rates.profiles.GetAt(1);
  settings.VideoFormat = 1;
  settings.MpegDevice = 1;
  CDVCaptureEvents events(&host, &settings, kCaptureDeviceDV);
  events.BeginRecording("/rec/a.mpg", 0);
  events.OnRecordProgress(0, Progress(600000, 15000, 2500));
  EXPECT_FALSE(events.IsRecording());
  events.BeginRecording("/rec/b.mpg", 0);
  // The counter stands at 1 after the split, and BeginRecording does not reset it. Three reports
  // over the limit take it to 4, and none of these values splits.
  for (int i = 0; i < 3; ++i) events.OnRecordProgress(0, Progress(600000, 15000, 2500));
  EXPECT_TRUE(events.IsRecording());
  EXPECT_EQ(events.OverSizeCounter(), 4);
  EXPECT_EQ(events.TimeText(), "00:10:00");
}

// Builds a 40-byte header, a palette of 4 bytes per colour and the pixel rows, filled with 0x5A.
// The size field is written as given and does not affect the block's real size, so a test can make
// the two disagree; extra adds bytes behind the pixels.
std::vector<std::uint8_t> MakeDib(int width, int height, int bits, std::uint32_t sizeField, std::size_t extra = 0) {
  const std::size_t palette = bits == 8 ? 1024 : bits == 4 ? 64 : bits == 1 ? 8 : 0;
  // Rows are padded to whole 32-bit words: 17 pixels of 1 bit give (17 + 31) / 32 * 4 = 4 bytes.
  const std::size_t stride = (static_cast<std::size_t>(width) * bits + 31) / 32 * 4;
  // A negative height marks a top-down picture and still has that many rows.
  std::vector<std::uint8_t> block(40 + palette + stride * static_cast<std::size_t>(std::abs(height)) + extra, 0x5A);
  auto put32 = [&block](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) block[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  put32(0, 40);
  put32(4, static_cast<std::uint32_t>(width));
  put32(8, static_cast<std::uint32_t>(height));
  block[12] = 1;
  block[13] = 0;
  block[14] = static_cast<std::uint8_t>(bits);
  block[15] = 0;
  // Compression 0 is plain uncompressed pixels.
  put32(16, 0);
  put32(20, sizeField);
  return block;
}

std::vector<std::uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::uint32_t Le32(const std::vector<std::uint8_t>& b, std::size_t at) {
  // The top byte is widened before the shift, because shifting it as an int could reach the sign
  // bit.
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

TEST(CaptureSaveDib, WritesTheFileHeaderAndTheBlock) {
  fs::path folder = corvala::testing::MakeTempDir("dib");
  const struct {
    int width, height, bits;
    std::uint32_t sizeField;
    std::uint32_t offset;
    std::uint32_t imageSize;
  } cases[] = {
      {10, 4, 8, 48, 1078, 48},      // 8-bit: palette of 256
      {10, 4, 8, 0, 1078, 48},       // a zero size field is derived
      {3, -2, 24, 0, 54, 24},        // top-down, no palette
      {17, 3, 1, 0, 62, 12},         // 1-bit: palette of 2
      {5, 5, 4, 0, 118, 20},         // 4-bit: palette of 16
      {2, 2, 32, 16, 54, 16},
  };
  for (const auto& c : cases) {
    // The 7 extra bytes must not reach the file, whose size has to be exactly the pixel offset
    // plus the image size.
    auto block = MakeDib(c.width, c.height, c.bits, c.sizeField, 7);
    fs::path file = folder / ("p" + std::to_string(c.bits) + std::to_string(c.sizeField) + ".bmp");
    ASSERT_EQ(SaveDib(file.string(), block), 1) << c.bits;
    auto bytes = ReadBytes(file);
    // The offset is 14 + 40 + palette, so 1078 for 8 bits; with 48 bytes of pixels the file has
    // 1126 bytes.
    ASSERT_EQ(bytes.size(), 14u + c.offset - 14 + c.imageSize) << c.bits;
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[1], 'M');
    EXPECT_EQ(Le32(bytes, 2), bytes.size());
    EXPECT_EQ(Le32(bytes, 6), 0u);
    EXPECT_EQ(Le32(bytes, 10), c.offset);
    EXPECT_EQ(Le32(bytes, 14 + 20), c.imageSize);
    // Comparison starts behind the size field at bytes 20 to 23, because a size of 0 in the block
    // is replaced by the derived one in the file.
    EXPECT_TRUE(std::equal(bytes.begin() + 14 + 24, bytes.end(), block.begin() + 24)) << c.bits;
  }
}

// A refused block returns 0 and leaves no file behind, not even an empty one.
TEST(CaptureSaveDib, RefusesBadBlocksAndFailedWrites) {
  fs::path folder = corvala::testing::MakeTempDir("dib_bad");
  auto good = MakeDib(10, 4, 8, 0);
  struct Case {
    const char* what;
    std::vector<std::uint8_t> block;
  };
  // Each block breaks one rule. The huge size field guards against 32-bit sums: 0xFFFFFFF0 + 1078
  // would wrap to 1062 and seem to fit.
  std::vector<Case> cases = {
      {"empty", {}},
      {"short header", std::vector<std::uint8_t>(good.begin(), good.begin() + 39)},
      {"pixels cut", std::vector<std::uint8_t>(good.begin(), good.end() - 1)},
      {"size field past the block", MakeDib(10, 4, 8, 4000)},
      {"header size not 40", [&] { auto b = good; b[0] = 12; return b; }()},
      {"zero width", MakeDib(0, 4, 8, 0)},
      {"huge size field", MakeDib(10, 4, 8, 0xFFFFFFF0u)},
  };
  for (const Case& c : cases) {
    fs::path file = folder / "bad.bmp";
    EXPECT_EQ(SaveDib(file.string(), c.block), 0) << c.what;
    EXPECT_FALSE(fs::exists(file)) << c.what;
  }
  // SaveDib does not create a missing folder; the good block shows that the path alone makes it
  // fail.
  EXPECT_EQ(SaveDib((folder / "missing" / "a.bmp").string(), good), 0);
  // This Linux device accepts an open and fails writes as if the disk were full; systems without
  // it skip the check.
  if (fs::exists("/dev/full")) {
    // A failed write to a device leaves the device where it was.
    EXPECT_EQ(SaveDib("/dev/full", good), 0);
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
  }
}

}  // namespace
