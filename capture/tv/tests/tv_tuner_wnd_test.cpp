// The TV window on the packed skin and a simulated tuner (offscreen): the
// first open scans and names the stations, the channel steps show the
// station's picture, a stored list is used without a scan, a tuner without
// stations leaves "Channel 0", sound switches and steps, and a tuner that
// goes away closes the window.

#include "capture/tv/tv_tuner_wnd.h"
#include "capture/tv/channel_setting_dlg.h"

#include <gtest/gtest.h>

#include <QTimer>
#include <cstdio>
#include <functional>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "capture/base/av_control_wrapper.h"
#include "capture/base/capture_profiles.h"
#include "capture/base/capture_settings.h"
#include "capture/camera/dv_camcorder_wnd.h"
#include "capture/sheet/capture_settings_sheet.h"
#include "components/capture/av_capture_control.h"
#include "components/capture/av_devices.h"
#include "components/capture/simulated_tuners.h"
#include "idl/vbi_decoder.h"
#include "imaging/model/image_buffer.h"
#include "libs/teletext/ttx_c_api.h"
#include "libs/tv/vbidecoder/tests/sordane_test_support.h"
#include "platform/com/activation.h"
#include "platform/ui/controls/list_box.h"
#include "platform/ui/display/display_qt.h"
#include "platform/ui/window/messages.h"
#include "platform/win/profile.h"
#include "resources/strings/string_table.h"
#include "skin/controls/graph_combo.h"
#include "skin/controls/graph_scroll_bar.h"
#include "skin/package/wui_package.h"
#include "skin/pages/graph_button.h"
#include "skin/pages/skin_resources.h"
#include "testing/build_paths.h"
#include "testing/pulse_daemon.h"
#include "testing/teletext/station_vbi_file.h"
#include "testing/test_support.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"
#include "testing/ui/real_mouse.h"

namespace {

namespace fs = std::filesystem;

class CTvTestHost : public IDVCamcorderHost {
 public:
  std::string CaptureVideoFolder() override { return folder; }
  std::string CapturePictureFolder() override { return folder; }
  void AddFileToLibrary(const std::string& file) override { library.push_back(file); }
  void ShowMessage(UINT id) override { messages.push_back(id); }
  void AllowScreenSaver(bool allow) override { screenSaver.push_back(allow); }
  std::tm LocalTime() override {
    std::tm time{};
    time.tm_year = 2006 - 1900;
    time.tm_mon = 2;
    time.tm_mday = 4;
    time.tm_hour = 5;
    time.tm_min = 6;
    time.tm_sec = 7;
    return time;
  }
  void RefreshFreeSpace(CCaptureSettings& settings) override { settings.FreeBytes = freeBytes; }
  std::string RegistryPath() override { return registryPath; }
  bool RunSettingsSheet(CWindow* owner, CCaptureSettings& edited, CAVControl* control,
                        const CCaptureProfiles& profiles) override {
    return runSheet ? runSheet(owner, edited, control, profiles)
                    : IDVCamcorderHost::RunSettingsSheet(owner, edited, control, profiles);
  }
  std::function<bool(CWindow*, CCaptureSettings&, CAVControl*, const CCaptureProfiles&)> runSheet;
  std::string registryPath;
  std::uint64_t freeBytes = 100ull << 30;
  int LoadProfiles(CCaptureProfiles& profiles) override {
    return noProfiles ? 0 : profiles.Load(CORVALA_PROFILES_DIR, CORVALA_PROFILES_DIR);
  }
  bool noProfiles = false;
  std::string folder;
  std::vector<std::string> library;
  std::vector<UINT> messages;
  std::vector<bool> screenSaver;
};

// A window that counts the marker messages posted to it: a marker posted
// after another message has arrived once that message has been handled.
constexpr UINT kMarkerMessage = WM_APP + 0x51;
class CMarkerWnd : public CWindow {
 public:
  int seen = 0;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == kMarkerMessage) {
      ++seen;
      return 0;
    }
    return CWindow::WindowProc(message, wParam, lParam);
  }
};

// The real capture operations, with a hook run on the first look at the
// writer's progress (inside the window's wait for the writer).
class CHookedCaptureOps : public IDVCaptureOps {
 public:
  HRESULT StartRecord(IAvControl* control, const CCaptureProfile* profile, const std::string& file) override {
    return m_real->StartRecord(control, profile, file);
  }
  HRESULT Stop(IAvControl* control) override { return m_real->Stop(control); }
  HRESULT RecordPercent(IAvControl* control, int* percent) override {
    if (onFirstPercent) std::exchange(onFirstPercent, nullptr)();
    return m_real->RecordPercent(control, percent);
  }
  HRESULT GrabStill(IAvControl* control, std::vector<std::uint8_t>* dib) override {
    return m_real->GrabStill(control, dib);
  }
  std::function<void()> onFirstPercent;

 private:
  std::unique_ptr<IDVCaptureOps> m_real = MakeDVCaptureOps();
};

class TvTunerWndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetSkinFolder(CORVALA_UI_DIR);
    FlushWuiPackageCache();
    SetSkinTextLoader(&LoadResStringInto);
    InstallGraphButtonMakers();
    SetAvControlFactory([](std::shared_ptr<IAvControl>* out) {
      *out = std::shared_ptr<IAvControl>(CreateAvCaptureControl());
      return S_OK;
    });
    m_root = corvala::testing::MakeTempDir("tv_window");
    m_host.folder = (m_root / "Captures").string();
    m_config = (m_root / "CaptureAV.cfg").string();
    ASSERT_TRUE(m_parent.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 800, 520}));
  }

  void TearDown() override {
    m_wnd.reset();
    m_parent.DestroyWindow();
    SetAvControlFactory(nullptr);
    for (const std::string& name : m_tuners) UnregisterTestDevice(name);
  }

  // Registers the tuner, makes the window and opens the tuner in it.
  void Open(const std::string& spec) {
    const auto tuners = ParseSimulatedTuners(spec);
    ASSERT_EQ(tuners.size(), 1u);
    RegisterTestDevice(tuners[0].name, tuners[0].options);
    m_tuners.push_back(tuners[0].name);
    ASSERT_EQ(m_devices.Enumerate(kAvDeviceMaskTuner), S_OK);
    int count = 0, index = -1;
    m_devices.GetVideoDeviceCount(&count);
    for (int i = 0; i < count; ++i) {
      std::string name;
      m_devices.GetVideoDeviceName(i, &name);
      if (name == tuners[0].name) index = i;
    }
    ASSERT_GE(index, 0);
    m_wnd = std::make_unique<CTVTunerWnd>(m_host, m_config);
    ASSERT_TRUE(m_wnd->CreateInPane(&m_parent, RECT{0, 0, 800, 520}));
    m_wnd->ShowWindow(SW_SHOW);
    m_wnd->SetDeviceName(tuners[0].name);
    m_wnd->SetDeviceIndex(index);
    m_index = index;
    m_wnd->AttachDevices(&m_devices);
  }

  bool Enabled(const char* name) const {
    CGraphButton* button = m_wnd->GetButton(name);
    return button != nullptr && button->IsWindowEnabled();
  }

  std::vector<std::string> ComboLines() const {
    std::vector<std::string> lines;
    CGraphCombo* combo = m_wnd->GetCombo();
    for (int i = 0; combo != nullptr && i < combo->GetCount(); ++i) lines.push_back(combo->GetLBText(i));
    return lines;
  }

  std::string ComboSelection() const {
    CGraphCombo* combo = m_wnd->GetCombo();
    return combo != nullptr && combo->GetCurSel() >= 0 ? combo->GetLBText(combo->GetCurSel()) : std::string();
  }

  // Whether the video window shows the bars (true) or black (false) in
  // the middle of its first bar.
  bool Shows(bool bars) const {
    CCaptureVideoWnd* video = m_wnd->GetVideoWindow();
    if (video == nullptr) return false;
    const QImage shown = ComposeDisplayWindow(video->GetSafeHwnd());
    const RECT rect = video->VideoRect();
    if (shown.isNull() || shown.width() < rect.right || rect.right <= rect.left) return false;
    const QRgb pixel = shown.pixel(rect.left + (rect.right - rect.left) / 16, rect.top + 20);
    return bars ? qRed(pixel) > 170 && qGreen(pixel) > 170 && qBlue(pixel) > 170
                : qRed(pixel) < 30 && qGreen(pixel) < 30 && qBlue(pixel) < 30;
  }

  // Unplugs the tuner from inside the window's nested loop that runs now,
  // and pumps there until the window has seen the loss and the close it
  // posted for it has been handled. The close waits: the device is still
  // open when this returns.
  void UnplugInsideTheLoop(const std::string& tuner) {
    EXPECT_TRUE(m_wnd->InNestedLoop());
    UnplugTestDevice(tuner);
    ASSERT_TRUE(PumpUntil([&] { return m_wnd->IsDeviceLost(); }));
    CMarkerWnd marker;
    ASSERT_TRUE(marker.Create(nullptr, WS_POPUP, RECT{0, 0, 1, 1}));
    ::PostMessage(marker.GetSafeHwnd(), kMarkerMessage, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return marker.seen > 0; }));
    marker.DestroyWindow();
    EXPECT_TRUE(m_wnd->IsOpen());
    EXPECT_TRUE(m_wnd->IsClosePending());
    m_unpluggedInside = true;
  }

  // After the loop: the window closes and hides, once.
  void ExpectClosedAfterTheLoop() {
    EXPECT_TRUE(m_unpluggedInside);
    EXPECT_FALSE(m_wnd->InNestedLoop());
    EXPECT_TRUE(PumpUntil([&] { return !m_wnd->IsOpen(); }));
    EXPECT_TRUE(m_wnd->IsDeviceLost());
    EXPECT_FALSE(m_wnd->IsWindowVisible());
    EXPECT_FALSE(m_wnd->IsClosePending());
    EXPECT_EQ(m_host.screenSaver, (std::vector<bool>{false, true}));
  }

  std::string ConfigValue(const char* key) const {
    char text[2048] = {};
    GetPrivateProfileString(kTVCaptureOptionSection, key, "", text, sizeof text, m_config.c_str());
    return text;
  }

  CTvTestHost m_host;
  CAvDevices m_devices;
  CWindow m_parent;
  fs::path m_root;
  std::string m_config;
  std::vector<std::string> m_tuners;
  std::unique_ptr<CTVTunerWnd> m_wnd;
  int m_index = -1;
  bool m_unpluggedInside = false;
};

TEST_F(TvTunerWndTest, TheFirstOpenScansNamesAndStepsThroughTheStations) {
  Open("Scan Window Tuner:1-40:5=ALPHA,12=BETA,33=");
  ASSERT_TRUE(m_wnd->IsOpen());
  EXPECT_TRUE(m_host.messages.empty());
  EXPECT_EQ(m_wnd->GetValidChannels(), (std::vector<int>{5, 12, 33}));
  EXPECT_EQ(ComboLines(), (std::vector<std::string>{"ALPHA", "BETA", "Channel  33"}));
  EXPECT_EQ(ConfigValue("ValidChannels"), "5,12,33,");
  EXPECT_EQ(ConfigValue("CurrentChannel"), "5");
  EXPECT_EQ(m_wnd->GetCurrentChannel(), 5);
  EXPECT_EQ(ComboSelection(), "ALPHA");
  for (const char* name : {"Record", "SnapShot", "ScanChannel", "ChannelUp", "ChannelDown"}) {
    EXPECT_TRUE(Enabled(name)) << name;
  }
  for (const char* name : {"TVPlayPause", "Stop"}) EXPECT_FALSE(Enabled(name)) << name;
  EXPECT_TRUE(PumpUntil([&] { return Shows(true); }));
  // The scan left sound on, the screen saver is held while open.
  int muted = -1;
  ASSERT_EQ(m_wnd->GetCurrentControl()->GetValue(91, &muted), S_OK);
  EXPECT_EQ(muted, 0);
  EXPECT_EQ(m_host.screenSaver, (std::vector<bool>{false}));

  const struct {
    UINT command;
    int channel;
    const char* selection;
  } steps[] = {
      {kTvCmdChannelUp, 12, "BETA"},
      {kTvCmdChannelUp, 33, "Channel  33"},
      {kTvCmdChannelUp, 5, "ALPHA"},         // wraps to the first
      {kTvCmdChannelDown, 33, "Channel  33"},  // wraps to the last
      {kTvCmdChannelDown, 12, "BETA"},
  };
  for (const auto& s : steps) {
    m_wnd->SendMessage(WM_COMMAND, MAKEWPARAM(s.command, 0), 0);
    EXPECT_EQ(m_wnd->GetCurrentChannel(), s.channel);
    EXPECT_EQ(ComboSelection(), s.selection);
    int tuned = -1;
    ASSERT_EQ(m_wnd->GetTuner()->GetChannel(&tuned), S_OK);
    EXPECT_EQ(tuned, s.channel);
  }
  EXPECT_TRUE(PumpUntil([&] { return Shows(true); }));
  // Choosing in the combo tunes that channel; a change without a
  // selection does nothing.
  m_wnd->GetCombo()->SetCurSel(0);
  m_wnd->SendMessage(WM_COMMAND, MAKEWPARAM(kTvChannelCombo, CBN_SELCHANGE), 0);
  EXPECT_EQ(m_wnd->GetCurrentChannel(), 5);
  m_wnd->GetCombo()->SetCurSel(-1);
  m_wnd->SendMessage(WM_COMMAND, MAKEWPARAM(kTvChannelCombo, CBN_SELCHANGE), 0);
  EXPECT_EQ(m_wnd->GetCurrentChannel(), 5);
}

TEST_F(TvTunerWndTest, AStoredListIsUsedWithoutAScan) {
  // Without the last comma; the stored current channel is not valid.
  ASSERT_TRUE(WriteValidChannels(m_config, {3, 7, 12}));
  WritePrivateProfileString(kTVCaptureOptionSection, "ValidChannels", "3,7,12", m_config.c_str());
  ASSERT_TRUE(WriteCurrentChannel(m_config, 9));
  Open("Stored Tuner:1-40:3=ONE,7=CBL 7,12=TWELVE");
  EXPECT_EQ(m_wnd->GetValidChannels(), (std::vector<int>{3, 7, 12}));
  // No names known without a scan: the default lines.
  EXPECT_EQ(ComboLines(), (std::vector<std::string>{"Channel 3", "Channel 7", "Channel 12"}));
  EXPECT_EQ(m_wnd->GetCurrentChannel(), 3);
  EXPECT_EQ(ComboSelection(), "Channel 3");
}

TEST_F(TvTunerWndTest, TheScannedStationsNameTheChannelsAtTheNextStart) {
  m_host.registryPath = "software\\Test\\TV Names";
  Open("Names Tuner:1-40:3=ONE,7=CBL 7,12=,20=ANTENNA 20");
  // The lines come from the tuning space's entries: names of a cable or
  // antenna line give the plain channel line.
  const std::vector<std::string> lines = {"ONE", "Channel 7", "Channel  12", "Channel 20"};
  EXPECT_EQ(ComboLines(), lines);
  m_wnd.reset();
  // The program starts again: the stored list is used without a scan and
  // the stored entries still name its lines.
  m_wnd = std::make_unique<CTVTunerWnd>(m_host, m_config);
  ASSERT_TRUE(m_wnd->CreateInPane(&m_parent, RECT{0, 0, 800, 520}));
  m_wnd->ShowWindow(SW_SHOW);
  m_wnd->SetDeviceName("Names Tuner");
  m_wnd->SetDeviceIndex(m_index);
  m_wnd->AttachDevices(&m_devices);
  ASSERT_TRUE(m_wnd->IsOpen());
  EXPECT_EQ(m_wnd->GetValidChannels(), (std::vector<int>{3, 7, 12, 20}));
  EXPECT_EQ(ComboLines(), lines);
}

TEST_F(TvTunerWndTest, TheChannelDialogListsTheValidChannelsAndTunesTheChosenOne) {
  Open("Dialog Tuner:1-40:5=ALPHA,12=BETA,33=");
  ASSERT_EQ(m_wnd->GetCurrentChannel(), 5);
  const struct {
    UINT button;
    int current;
  } cases[] = {{IDCANCEL, 5}, {IDOK, 33}};
  for (const auto& c : cases) {
    CchannelSetting dialog(*m_wnd);
    ASSERT_TRUE(dialog.CreateModeless(m_wnd.get()));
    CListBox* list = dialog.GetList();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetCount(), 3);
    EXPECT_EQ(list->GetText(0), "Channel 5");
    EXPECT_EQ(list->GetText(2), "Channel 33");
    EXPECT_TRUE(list->GetSel(0));
    list->SetSel(2, true);
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(c.button, BN_CLICKED), 0);
    EXPECT_EQ(dialog.GetResult(), static_cast<INT_PTR>(c.button));
    EXPECT_EQ(m_wnd->GetCurrentChannel(), c.current);
    int tuned = -1;
    ASSERT_EQ(m_wnd->GetTuner()->GetChannel(&tuned), S_OK);
    EXPECT_EQ(tuned, c.current);
  }
  EXPECT_EQ(ComboSelection(), "Channel  33");
}

TEST_F(TvTunerWndTest, ATunerWithoutStationsShowsChannelZero) {
  ASSERT_TRUE(WriteCurrentChannel(m_config, 1500));
  Open("Empty Tuner:0-20");
  ASSERT_TRUE(m_wnd->IsOpen());
  EXPECT_TRUE(m_wnd->GetValidChannels().empty());
  EXPECT_EQ(ComboLines(), (std::vector<std::string>{"Channel 0"}));
  EXPECT_EQ(m_wnd->GetCurrentChannel(), 0);
  EXPECT_FALSE(m_wnd->GetCombo()->IsWindowEnabled());
  EXPECT_FALSE(Enabled("ChannelUp"));
  EXPECT_FALSE(Enabled("ChannelDown"));
  // Nothing found: the stored list stays as it was, and the channel
  // dialog does not open (it would wait here).
  EXPECT_EQ(ConfigValue("ValidChannels"), "");
  m_wnd->ShowChannelDialog();
  int tuned = -1;
  ASSERT_EQ(m_wnd->GetTuner()->GetChannel(&tuned), S_OK);
  EXPECT_EQ(tuned, 0);
  EXPECT_TRUE(PumpUntil([&] { return Shows(false); }));
}

TEST_F(TvTunerWndTest, MuteAndVolumeSteps) {
  Open("Sound Tuner:1-9:2=TWO,4=FOUR");
  IAvControl* control = m_wnd->GetCurrentControl();
  ASSERT_NE(control, nullptr);
  int value = -1;
  m_wnd->SendMessage(WM_COMMAND, MAKEWPARAM(kTvCmdMute, 0), 0);
  ASSERT_EQ(control->GetValue(91, &value), S_OK);
  EXPECT_EQ(value, 1);
  EXPECT_TRUE(m_wnd->GetButton("Audio")->GetCheck());
  EXPECT_EQ(m_wnd->GetSettings()->PlayMute, 1);
  m_wnd->Unmute();
  ASSERT_EQ(control->GetValue(91, &value), S_OK);
  EXPECT_EQ(value, 0);
  EXPECT_FALSE(m_wnd->GetButton("Audio")->GetCheck());
  // Changes from outside: the control's mixer notices move the slider and
  // the check; another control's notice changes nothing.
  ASSERT_EQ(control->SetValue(92, 77), S_OK);
  m_wnd->SendMessage(MM_MIXM_CONTROL_CHANGE, 0, 0x1234);
  EXPECT_NE(m_wnd->GetVolumeBar()->GetPos(), 77);
  m_wnd->SendMessage(MM_MIXM_CONTROL_CHANGE, 0, kAvMixerVolumeId);
  EXPECT_EQ(m_wnd->GetVolumeBar()->GetPos(), 77);
  EXPECT_EQ(m_wnd->GetSettings()->PlayVolume, 77);
  ASSERT_EQ(control->SetValue(91, 1), S_OK);
  m_wnd->SendMessage(MM_MIXM_CONTROL_CHANGE, 0, kAvMixerMuteId);
  EXPECT_TRUE(m_wnd->GetButton("Audio")->GetCheck());
  EXPECT_EQ(m_wnd->GetSettings()->PlayMute, 1);
  m_wnd->Unmute();
  const struct {
    int from;
    bool up;
    int to;
  } steps[] = {{253, true, 255}, {255, true, 255}, {3, false, 0}, {100, false, 95}, {100, true, 105}};
  for (const auto& s : steps) {
    m_wnd->GetVolumeBar()->SetPos(s.from, FALSE);
    m_wnd->StepVolume(s.up);
    EXPECT_EQ(m_wnd->GetVolumeBar()->GetPos(), s.to) << s.from;
    ASSERT_EQ(control->GetValue(92, &value), S_OK);
    EXPECT_EQ(value, s.to);
  }
}

TEST_F(TvTunerWndTest, ATunerThatGoesAwayClosesTheWindowAndHidingCloses) {
  Open("Lost Tuner:1-9:2=TWO,4=FOUR");
  ASSERT_TRUE(m_wnd->IsOpen());
  UnplugTestDevice("Lost Tuner");
  EXPECT_TRUE(PumpUntil([&] { return !m_wnd->IsOpen(); }));
  EXPECT_TRUE(m_wnd->IsDeviceLost());
  EXPECT_FALSE(m_wnd->IsWindowVisible());
  EXPECT_EQ(m_wnd->GetVideoWindow(), nullptr);
  EXPECT_EQ(m_host.screenSaver, (std::vector<bool>{false, true}));
}

// Without the encoding profiles nothing opens, and the user is told why
// instead of seeing an empty pane.
TEST_F(TvTunerWndTest, ATunerThatCannotBeOpenedSaysWhy) {
  m_host.noProfiles = true;
  Open("No Profiles Tuner:1-9:2=TWO");
  EXPECT_FALSE(m_wnd->IsOpen());
  EXPECT_FALSE(m_wnd->IsWindowVisible());
  EXPECT_EQ(m_host.messages, (std::vector<UINT>{kIdsTvNoProfiles}));
  EXPECT_NE(LoadResString(kIdsTvNoProfiles).find("profiles"), std::string::npos);
}

std::string ProbeCodec(const std::string& file, const char* stream) {
  const std::string command = std::string("ffprobe -v error -select_streams ") + stream +
                              " -show_entries stream=codec_name -of default=nw=1:nk=1 '" + file + "'";
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    pclose(pipe);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// Lets the tuner deliver pictures into the recording.
bool PumpPictures(CTVTunerWnd& wnd, int count) {
  auto* capture = dynamic_cast<CAvCaptureControl*>(wnd.GetCurrentControl());
  if (capture == nullptr) return false;
  const std::int64_t start = capture->FramesDelivered();
  return PumpUntil([&] { return capture->FramesDelivered() >= start + count; });
}

TEST_F(TvTunerWndTest, RecordsAviAndMpegFilesAndSnapshotsIntoTheLibrary) {
  if (!corvala::testing::HaveTool("ffprobe")) GTEST_SKIP() << "ffprobe is not installed";
  Open("Record Tuner:1-9:2=TWO,4=FOUR");
  ASSERT_TRUE(m_wnd->IsOpen());
  const struct {
    int format;
    const char* name;
    const char* codec;
  } formats[] = {{1, "AV20060304_050607.mpg", "mpeg2video"}, {0, "AV20060304_050607.avi", nullptr}};
  for (const auto& f : formats) {
    SCOPED_TRACE(f.name);
    m_wnd->GetSettings()->VideoFormat = f.format;
    m_wnd->GetSettings()->CaptureTo = 1;
    auto* capture = dynamic_cast<CAvCaptureControl*>(m_wnd->GetCurrentControl());
    ASSERT_NE(capture, nullptr);
    EXPECT_TRUE(capture->IsPreviewRunning());
    m_wnd->SendMessage(WM_COMMAND, MAKEWPARAM(kTvCmdRecord, 0), 0);
    ASSERT_TRUE(m_wnd->IsRecording()) << m_host.messages.size();
    EXPECT_EQ(m_wnd->GetSettings()->CaptureTo, 0);
    EXPECT_TRUE(Enabled("Stop"));
    for (const char* name : {"Record", "SnapShot", "Setting", "ScanChannel"}) EXPECT_FALSE(Enabled(name)) << name;
    // The elapsed time appears with the control's progress.
    EXPECT_TRUE(PumpUntil([&] { return !m_wnd->GetStatusText().empty(); }));
    EXPECT_EQ(m_wnd->GetStatusText().substr(0, 6), "00:00:");
    ASSERT_TRUE(PumpPictures(*m_wnd, 25));
    m_wnd->SendMessage(WM_COMMAND, MAKEWPARAM(kTvCmdStop, 0), 0);
    EXPECT_FALSE(m_wnd->IsRecording());
    EXPECT_TRUE(m_wnd->GetStatusText().empty());
    EXPECT_TRUE(Enabled("Record"));
    EXPECT_FALSE(Enabled("Stop"));
    ASSERT_FALSE(m_host.library.empty());
    const std::string file = m_host.library.back();
    EXPECT_EQ(fs::path(file).filename().string(), f.name);
    ASSERT_TRUE(fs::exists(file));
    EXPECT_FALSE(ProbeCodec(file, "v:0").empty()) << file;
    if (f.codec != nullptr) {
      EXPECT_EQ(ProbeCodec(file, "v:0"), f.codec);
    }
  }
  // AVI records with the first profile.
  EXPECT_EQ(m_wnd->GetSettings()->ProfileId, 0);

  // Snapshots: the second in the same second gets "_2".
  for (const char* name : {"20060304_050607.bmp", "20060304_050607_2.bmp"}) {
    ASSERT_TRUE(PumpUntil([&] {
      m_wnd->SendMessage(WM_COMMAND, MAKEWPARAM(kTvCmdSnapshot, 0), 0);
      return fs::path(m_wnd->GetLastSnapshot()).filename() == name;
    }));
    EXPECT_EQ(m_host.library.back(), m_wnd->GetLastSnapshot());
    std::ifstream in(m_wnd->GetLastSnapshot(), std::ios::binary);
    char magic[2] = {};
    in.read(magic, 2);
    EXPECT_EQ(std::string(magic, 2), "BM");
  }
}

TEST_F(TvTunerWndTest, ASnapshotNotWrittenIsNotAddedToTheLibrary) {
  Open("Snapshot Tuner:1-9:2=TWO");
  // The picture folder cannot be made: a file stands in its way.
  const fs::path blocker = m_root / "blocker";
  std::ofstream(blocker) << "x";
  m_host.folder = (blocker / "pictures").string();
  auto* capture = dynamic_cast<CAvCaptureControl*>(m_wnd->GetCurrentControl());
  ASSERT_NE(capture, nullptr);
  std::vector<std::uint8_t> dib;
  ASSERT_TRUE(PumpUntil([&] { return capture->GrabStill(&dib) == S_OK; }));
  m_wnd->SendMessage(WM_COMMAND, MAKEWPARAM(kTvCmdSnapshot, 0), 0);
  EXPECT_TRUE(m_wnd->GetLastSnapshot().empty());
  EXPECT_TRUE(m_host.library.empty());
}

TEST_F(TvTunerWndTest, WithoutAValidChannelNothingIsRecordedOrTaken) {
  Open("No Station Tuner:0-5");
  m_wnd->SendMessage(WM_COMMAND, MAKEWPARAM(kTvCmdRecord, 0), 0);
  EXPECT_FALSE(m_wnd->IsRecording());
  m_wnd->SendMessage(WM_COMMAND, MAKEWPARAM(kTvCmdSnapshot, 0), 0);
  EXPECT_TRUE(m_wnd->GetLastSnapshot().empty());
  EXPECT_TRUE(m_host.library.empty());
}

TEST_F(TvTunerWndTest, ALostTunerEndsTheRecordingAndKeepsItsFile) {
  Open("Unplugged Tuner:1-9:2=TWO");
  m_wnd->GetSettings()->VideoFormat = 1;
  m_wnd->SendMessage(WM_COMMAND, MAKEWPARAM(kTvCmdRecord, 0), 0);
  ASSERT_TRUE(m_wnd->IsRecording());
  ASSERT_TRUE(PumpPictures(*m_wnd, 10));
  UnplugTestDevice("Unplugged Tuner");
  EXPECT_TRUE(PumpUntil([&] { return !m_wnd->IsOpen(); }));
  EXPECT_FALSE(m_wnd->IsRecording());
  ASSERT_EQ(m_host.library.size(), 1u);
  EXPECT_TRUE(fs::exists(m_host.library[0]));
  EXPECT_GT(fs::file_size(m_host.library[0]), 0u);
  // Lost: no new recording.
  m_wnd->OnRecord();
  EXPECT_FALSE(m_wnd->IsRecording());
}

TEST_F(TvTunerWndTest, ASecondTunerEndsTheFirstOnesRecordingWithItsFile) {
  Open("First Tuner:1-9:2=TWO");
  m_wnd->GetSettings()->VideoFormat = 1;
  m_wnd->SendMessage(WM_COMMAND, MAKEWPARAM(kTvCmdRecord, 0), 0);
  ASSERT_TRUE(m_wnd->IsRecording());
  ASSERT_TRUE(PumpPictures(*m_wnd, 10));
  const auto second = ParseSimulatedTuners("Second Tuner:1-9:4=FOUR");
  RegisterTestDevice(second[0].name, second[0].options);
  m_tuners.push_back(second[0].name);
  ASSERT_EQ(m_devices.Enumerate(kAvDeviceMaskTuner), S_OK);
  int count = 0;
  m_devices.GetVideoDeviceCount(&count);
  for (int i = 0; i < count; ++i) {
    std::string name;
    m_devices.GetVideoDeviceName(i, &name);
    if (name == second[0].name) m_wnd->SetDeviceIndex(i);
  }
  m_wnd->AttachDevices(&m_devices);
  EXPECT_FALSE(m_wnd->IsRecording());
  ASSERT_EQ(m_host.library.size(), 1u);
  EXPECT_GT(fs::file_size(m_host.library[0]), 0u);
  ASSERT_TRUE(m_wnd->IsOpen());
  int tuned = -1;
  ASSERT_EQ(m_wnd->GetTuner()->GetChannel(&tuned), S_OK);
  EXPECT_EQ(TestDeviceChannel(second[0].name), tuned);
}

TEST_F(TvTunerWndTest, LowFreeSpaceEndsTheRecording) {
  Open("Full Disk Tuner:1-9:2=TWO");
  m_wnd->GetSettings()->VideoFormat = 1;
  m_wnd->SendMessage(WM_COMMAND, MAKEWPARAM(kTvCmdRecord, 0), 0);
  ASSERT_TRUE(m_wnd->IsRecording());
  m_host.freeBytes = 112ull << 20;  // nine tenths: 100 MiB
  EXPECT_TRUE(PumpUntil([&] { return !m_wnd->IsRecording(); }));
  EXPECT_EQ(m_host.messages, (std::vector<UINT>{kIdsTvDiskSpaceLow}));
  EXPECT_EQ(m_host.library.size(), 1u);
  EXPECT_TRUE(m_wnd->GetStatusText().empty());
}

// The combo's text area as shown: how many of its pixels are light (the
// field's back) and dark (the text).
struct ComboLook {
  int light = 0;
  int dark = 0;
  int total = 0;
  QImage area;
};
ComboLook LookOf(CGraphCombo& combo) {
  ComboLook look;
  const QImage shown = ComposeDisplayWindow(combo.GetSafeHwnd());
  const int right = shown.width() - combo.GetButtonSize().cx - 2;
  if (shown.isNull() || right <= 4) return look;
  look.area = shown.copy(2, 2, right - 2, shown.height() - 4);
  for (int y = 0; y < look.area.height(); ++y) {
    for (int x = 0; x < look.area.width(); ++x) {
      const int grey = qGray(look.area.pixel(x, y));
      ++look.total;
      if (grey > 200) ++look.light;
      if (grey < 100) ++look.dark;
    }
  }
  return look;
}

TEST_F(TvTunerWndTest, TheChannelComboShowsTheCurrentStationAndItsListPicksAnother) {
  Open("Combo Tuner:1-40:5=ALPHA,12=BETA,33=");
  CGraphCombo* combo = m_wnd->GetCombo();
  ASSERT_NE(combo, nullptr);
  // Its styles, field and font.
  const DWORD style = combo->GetStyle();
  for (DWORD bit : {WS_VSCROLL, WS_HSCROLL, CBS_DROPDOWNLIST, CBS_OWNERDRAWFIXED, CBS_HASSTRINGS, DWORD{0x0400}}) {
    EXPECT_EQ(style & bit, bit) << std::hex << bit;
  }
  RECT place{};
  combo->GetClientRect(&place);
  EXPECT_EQ(combo->GetSelectionFieldHeight(), place.bottom - place.top - 6);
  EXPECT_EQ(combo->GetLogFont().lfQuality, 6);
  EXPECT_EQ(combo->GetLogFont().lfHeight, -13);
  // The field is light with the station's name on it, not a black box.
  const ComboLook alpha = LookOf(*combo);
  ASSERT_GT(alpha.total, 0);
  EXPECT_GT(alpha.light, alpha.total * 3 / 4);
  EXPECT_GT(alpha.dark, 15);
  m_wnd->RunCommand(kTvCmdChannelUp);
  ASSERT_EQ(m_wnd->GetCurrentChannel(), 12);
  const ComboLook beta = LookOf(*combo);
  EXPECT_GT(beta.dark, 15);
  EXPECT_NE(alpha.area, beta.area);
  // A user's click on the field drops the list of the three lines; a click
  // on its third line tunes that channel.
  ASSERT_TRUE(combo->IsWindowVisible());
  ASSERT_TRUE(ClickWidgetCentre(*combo->GetWidget()));
  ASSERT_TRUE(PumpUntil([&] { return combo->GetDroppedState() != FALSE; }));
  CWindow* list = combo->GetDroppedList();
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(ClickWidgetAt(*list->GetWidget(), QPoint(10, 1 + 2 * combo->GetItemHeight() + combo->GetItemHeight() / 2)));
  EXPECT_TRUE(PumpUntil([&] { return m_wnd->GetCurrentChannel() == 33; }));
  EXPECT_EQ(ComboSelection(), "Channel  33");
  EXPECT_EQ(TestDeviceChannel("Combo Tuner"), 33);
  EXPECT_FALSE(combo->GetDroppedState());
}

// The mean level of the left channel over the last `frames` recorded.
double RecentLevel(const std::vector<std::int16_t>& recorded, std::size_t frames) {
  if (recorded.size() < frames * 2) return -1;
  double sum = 0;
  for (std::size_t i = recorded.size() - frames * 2; i < recorded.size(); i += 2) sum += std::abs(recorded[i]);
  return sum / static_cast<double>(frames);
}

// What the sound server plays follows the slider: the slider's share of
// the device's own level (the tone of amplitude 8000, a mean level of
// 8000 x 2 / pi), at the default level of a new record too.
TEST_F(TvTunerWndTest, TheLiveSoundPlaysAtTheSlidersLevel) {
  corvala::testing::CPulseDaemon daemon;
  std::string why;
  if (!daemon.Start(&why)) GTEST_SKIP() << why;
  ASSERT_TRUE(daemon.WaitUntilReady(10000));
  ASSERT_TRUE(daemon.StartRecording());
  Open("Level Tuner:1-9:2=TWO");
  CGraphScrollBar* bar = m_wnd->GetVolumeBar();
  ASSERT_NE(bar, nullptr);
  const auto heardAt = [&](int position) {
    const double expected = 8000.0 * 2.0 / M_PI * position / 255.0;
    return PumpUntil([&] {
      const double level = RecentLevel(daemon.Recorded(), 4800);
      return level >= expected * 0.9 && level <= expected * 1.1;
    });
  };
  EXPECT_EQ(bar->GetPos(), m_wnd->GetSettings()->PlayVolume);
  EXPECT_TRUE(heardAt(bar->GetPos()));
  for (int position : {255, 128, 40}) {
    SCOPED_TRACE(position);
    bar->SetPos(position, TRUE);
    m_wnd->SendMessage(WM_HSCROLL, 0, reinterpret_cast<LPARAM>(bar->GetSafeHwnd()));
    EXPECT_EQ(m_wnd->GetSettings()->PlayVolume, position);
    EXPECT_TRUE(heardAt(position));
  }
  m_wnd->HideWindow();
}

// The volume bar stays inside the window, with its thumb, at every size.
TEST_F(TvTunerWndTest, TheVolumeBarStaysInsideTheWindowAtEverySize) {
  Open("Slider Tuner:1-9:2=TWO");
  CGraphScrollBar* bar = m_wnd->GetVolumeBar();
  ASSERT_NE(bar, nullptr);
  const SIZE sizes[] = {{800, 520}, {640, 480}, {1024, 600}, {1280, 800}, {1920, 1080}};
  for (const SIZE& size : sizes) {
    SCOPED_TRACE(std::to_string(size.cx) + "x" + std::to_string(size.cy));
    m_wnd->MoveWindow(0, 0, size.cx, size.cy, TRUE);
    RECT client{}, inWindow{};
    m_wnd->GetClientRect(&client);
    bar->GetWindowRect(&inWindow);
    m_wnd->ScreenToClient(&inWindow);
    EXPECT_GE(inWindow.left, client.left);
    EXPECT_LE(inWindow.right, client.right);
    EXPECT_LE(inWindow.bottom, client.bottom);
    // The thumb at the top of the range lies inside the bar.
    bar->SetPos(255, TRUE);
    const RECT thumb = bar->GetThumbRect();
    EXPECT_LE(thumb.right, inWindow.right - inWindow.left);
    EXPECT_GT(thumb.right, thumb.left);
  }
}

// The tuner goes away while the window runs a nested message loop that
// uses it: the loop ends (or finishes its wait), the close waits until it
// returned, and nothing touches a control that is gone.
TEST_F(TvTunerWndTest, ATunerLostDuringAChannelScanClosesTheWindowAfterTheScan) {
  Open("Scan Lost Tuner:1-60:5=ALPHA,12=BETA,33=,50=LAST");
  ASSERT_TRUE(m_wnd->IsOpen());
  // The first timer fires inside the scan's progress window.
  QTimer::singleShot(0, [&] { UnplugInsideTheLoop("Scan Lost Tuner"); });
  m_wnd->ScanChannels();
  // Stopped early: the scan never reached the last station.
  EXPECT_LT(TestDeviceChannel("Scan Lost Tuner"), 50);
  ExpectClosedAfterTheLoop();
}

TEST_F(TvTunerWndTest, ATunerLostWhileTheStoppedRecordingIsWrittenKeepsTheFile) {
  Open("Writer Lost Tuner:1-9:2=TWO");
  auto ops = std::make_unique<CHookedCaptureOps>();
  ops->onFirstPercent = [&] { UnplugInsideTheLoop("Writer Lost Tuner"); };
  m_wnd->SetCaptureOps(std::move(ops));
  m_wnd->GetSettings()->VideoFormat = 1;
  m_wnd->SendMessage(WM_COMMAND, MAKEWPARAM(kTvCmdRecord, 0), 0);
  ASSERT_TRUE(m_wnd->IsRecording());
  ASSERT_TRUE(PumpPictures(*m_wnd, 25));
  m_wnd->SendMessage(WM_COMMAND, MAKEWPARAM(kTvCmdStop, 0), 0);
  EXPECT_FALSE(m_wnd->IsRecording());
  ExpectClosedAfterTheLoop();
  // The file was finished and handed to the library once.
  ASSERT_EQ(m_host.library.size(), 1u);
  if (corvala::testing::HaveTool("ffprobe")) {
    EXPECT_EQ(ProbeCodec(m_host.library[0], "v:0"), "mpeg2video");
  }
}

TEST_F(TvTunerWndTest, ATunerLostWhileTheSettingsSheetIsOpenLeavesTheSheetWorking) {
  Open("Sheet Lost Tuner:1-9:2=TWO,4=FOUR");
  bool ran = false;
  m_host.runSheet = [&](CWindow* owner, CCaptureSettings& edited, CAVControl* control,
                        const CCaptureProfiles& profiles) {
    CCapSettingSheet sheet("Capture Settings", 1, owner);
    sheet.SetSettings(&edited);
    sheet.SetDevice(control);
    sheet.SetFormatObject(&profiles);
    if (!sheet.CreateModeless()) return false;
    // The sheet's own loop: the tuner goes, then the user changes the
    // input type, the audio line and the recording volume.
    UnplugInsideTheLoop("Sheet Lost Tuner");
    CCapDevicePage& page = sheet.DevicePage();
    for (UINT id : {IDC_CAP_INPUT_TYPE, IDC_CAP_AUDIO_SOURCE, IDC_CAP_VIDEO_SOURCE}) {
      if (CGraphCombo* combo = page.Combo(id); combo != nullptr && combo->GetCount() > 1) {
        combo->SetCurSel(combo->GetCurSel() == 0 ? 1 : 0);
        page.SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), CBN_SELCHANGE), 0);
      }
    }
    if (page.VolumeBar() != nullptr) page.VolumeBar()->MoveTo(40);
    ran = true;
    sheet.DestroyWindow();
    return true;
  };
  m_wnd->SendMessage(WM_COMMAND, MAKEWPARAM(kTvCmdSettings, 0), 0);
  EXPECT_TRUE(ran);
  ExpectClosedAfterTheLoop();
  // What was chosen is kept for the next time.
  EXPECT_EQ(m_wnd->GetSettings()->RecordVolume, 40);
}

// Pause holds the picture (the capture goes on, nothing new is shown) and
// Play lets pictures through again.
TEST_F(TvTunerWndTest, PauseHoldsThePictureAndPlayGoesOn) {
  Open("Pause Tuner:1-9:2=TWO,4=FOUR");
  auto* capture = dynamic_cast<CAvCaptureControl*>(m_wnd->GetCurrentControl());
  ASSERT_NE(capture, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return Shows(true); }));
  m_wnd->PlayPause();
  EXPECT_EQ(m_wnd->GetPreviewState(), kTvPreviewPaused);
  EXPECT_TRUE(capture->IsHeld());
  EXPECT_TRUE(capture->IsPreviewRunning());
  EXPECT_FALSE(Enabled("SnapShot"));
  EXPECT_FALSE(Enabled("Record"));
  const std::int64_t held = capture->FramesDelivered();
  // The picture stays while the device runs on.
  EXPECT_TRUE(Shows(true));
  m_wnd->PlayPause();
  EXPECT_EQ(m_wnd->GetPreviewState(), kTvPreviewRunning);
  EXPECT_FALSE(capture->IsHeld());
  EXPECT_TRUE(PumpUntil([&] { return capture->FramesDelivered() > held + 2; }));
  EXPECT_TRUE(Enabled("SnapShot"));
  EXPECT_TRUE(Enabled("Record"));
}

// A typed channel number is tuned when its timer ends the entry: only a
// valid channel other than the current one; the entry empties either way.
TEST_F(TvTunerWndTest, ATypedChannelNumberTunesAValidChannel) {
  Open("Number Tuner:1-40:5=ALPHA,12=BETA,33=");
  ASSERT_EQ(m_wnd->GetValidChannels(), (std::vector<int>{5, 12, 33}));
  const struct {
    std::vector<int> digits;
    int tuned;
    const char* selected;
  } cases[] = {
      {{1, 2}, 12, "BETA"}, {{3, 3}, 33, "Channel  33"}, {{7}, 33, "Channel  33"},
      {{3, 3}, 33, "Channel  33"}, {{}, 33, "Channel  33"}, {{0, 0, 5}, 5, "ALPHA"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tuned);
    for (int digit : c.digits) m_wnd->GetNumberEntry().AddDigit(digit);
    m_wnd->SyncChannel();
    EXPECT_EQ(m_wnd->GetCurrentChannel(), c.tuned);
    int channel = 0;
    ASSERT_NE(m_wnd->GetTuner(), nullptr);
    EXPECT_EQ(m_wnd->GetTuner()->GetChannel(&channel), S_OK);
    EXPECT_EQ(channel, c.tuned);
    EXPECT_EQ(ComboSelection(), c.selected);
    EXPECT_EQ(m_wnd->GetNumberEntry().GetEnteredValue(), -1);
  }
  // The number timer ends an entry by itself.
  m_wnd->GetNumberEntry().AddDigit(1);
  m_wnd->GetNumberEntry().AddDigit(2);
  m_wnd->ArmNumberTimer(true);
  EXPECT_TRUE(PumpUntil([&] { return m_wnd->GetCurrentChannel() == 12; }, 10000));
  EXPECT_EQ(m_wnd->GetNumberEntry().GetEnteredValue(), -1);
}

// ---- teletext -------------------------------------------------------------------------------------------

// The text of stored page 100 as the library exports it (empty while none).
std::string StoredPage100(const fs::path& folder) {
  const fs::path out = folder / "page100.txt";
  fs::remove(out);
  if (TT_PageSave(out.c_str(), 0x100, 0, 2) != S_OK) return {};
  std::ifstream in(out, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

sordane_test::SPageText StationPage(const std::string& station) {
  sordane_test::SPageText page;
  page.header = sordane_test::Cells(station + " 100").substr(0, 32);
  for (int row = 1; row <= 23; ++row) page.rows.push_back(sordane_test::Cells(station + " ROW " + std::to_string(row)));
  return page;
}

TEST_F(TvTunerWndTest, TeletextFollowsTheTunedChannelAndItsWindowRestartsDecodingWhenClosed) {
  ASSERT_TRUE(SUCCEEDED(EnsureInprocServerRegistered(CORVALA_SORDANE_SERVER, CLSID_SordaneVbiDecoder)));
  for (const char* station : {"ALPHA", "BETA"}) {
    sordane_test::WriteRecordFile(m_root / (std::string(station) + ".vbi"),
                                  sordane_test::RawFields(sordane_test::PageStream(StationPage(station))),
                                  VbiFormatOf(RawFormat1440()));
  }
  Open("Teletext Tuner:1-40:5=ALPHA@" + (m_root / "ALPHA.vbi").string() + ",12=BETA@" +
       (m_root / "BETA.vbi").string() + ",33=");
  ASSERT_TRUE(m_wnd->IsOpen());
  ASSERT_EQ(m_wnd->GetCurrentChannel(), 5);
  ASSERT_TRUE(m_wnd->IsTeletextRunning());
  EXPECT_TRUE(Enabled("Teletext"));
  const auto pageShows = [&](const char* text) {
    return PumpUntil([&] { return StoredPage100(m_root).find(text) != std::string::npos; });
  };
  EXPECT_TRUE(pageShows("ALPHA ROW 7"));
  m_wnd->NextChannel();
  ASSERT_EQ(m_wnd->GetCurrentChannel(), 12);
  EXPECT_TRUE(pageShows("BETA ROW 7"));

  // The guide: a popup holding the grid; the next press hides it, the one
  // after shows it again.
  EXPECT_TRUE(Enabled("Guide"));
  m_wnd->RunCommand(kTvCmdGuide);
  CWindow* guide = m_wnd->GetTeletext()->GetGuidePopup();
  ASSERT_NE(guide, nullptr);
  EXPECT_TRUE(m_wnd->GetTeletext()->IsGuideShown());
  EXPECT_FALSE(guide->GetChildren().empty());
  m_wnd->RunCommand(kTvCmdGuide);
  EXPECT_FALSE(m_wnd->GetTeletext()->IsGuideShown());
  m_wnd->RunCommand(kTvCmdGuide);
  EXPECT_TRUE(m_wnd->GetTeletext()->IsGuideShown());

  // The teletext window binds to the same engine; closing it ends that
  // engine (the guide popup closes with it), and decoding starts again on
  // the tuned channel.
  m_wnd->RunCommand(kTvCmdTeletext);
  ASSERT_NE(m_wnd->GetTeletextWindow(), nullptr);
  CWindow* popup = m_wnd->GetTeletext()->GetTeletextPopup();
  ASSERT_NE(popup, nullptr);
  EXPECT_TRUE(popup->IsWindowVisible());
  popup->SendMessage(WM_CLOSE);
  ASSERT_TRUE(PumpUntil([&] { return m_wnd->GetTeletextWindow() == nullptr && m_wnd->IsTeletextRunning(); }));
  EXPECT_EQ(m_wnd->GetTeletext()->GetGuidePopup(), nullptr);
  EXPECT_TRUE(pageShows("BETA ROW 7"));

  // Leaving the window ends teletext; the Teletext button goes grey.
  m_wnd->HideWindow();
  EXPECT_FALSE(m_wnd->IsTeletextRunning());
  EXPECT_FALSE(Enabled("Teletext"));
  EXPECT_FALSE(Enabled("Guide"));
}

// The station files carry the guide of both stations: the guide popup's
// grid names its rows after the guide's networks (not placeholders) and
// the engine holds their programmes.
TEST_F(TvTunerWndTest, TheGuideShowsTheStationsAndProgrammesTheyBroadcast) {
  ASSERT_TRUE(SUCCEEDED(EnsureInprocServerRegistered(CORVALA_SORDANE_SERVER, CLSID_SordaneVbiDecoder)));
  ASSERT_TRUE(WriteStationVbiFile(m_root / "ALPHA.vbi", "ALPHA"));
  ASSERT_TRUE(WriteStationVbiFile(m_root / "BETA.vbi", "BETA"));
  Open("Guide Tuner:1-40:5=ALPHA@" + (m_root / "ALPHA.vbi").string() + ",12=BETA@" + (m_root / "BETA.vbi").string() +
       ",33=");
  ASSERT_TRUE(m_wnd->IsTeletextRunning());
  m_wnd->RunCommand(kTvCmdGuide);
  CWindow* popup = m_wnd->GetTeletext()->GetGuidePopup();
  ASSERT_NE(popup, nullptr);
  // The popup's one child is the grid the library made; its channel
  // buttons carry their network's name as their text (the grid's classes
  // live in the library: only the window layer is used to read them).
  ASSERT_EQ(popup->GetChildren().size(), 1u);
  CWindow* grid = popup->GetChildren().front();
  const auto texts = [&] {
    std::vector<std::string> found;
    for (CWindow* child : grid->GetChildren()) {
      const std::string text = child->GetWindowText();
      if (text == "ALPHA" || text == "BETA" || text.rfind("CH", 0) == 0) found.push_back(text);
    }
    return found;
  };
  EXPECT_TRUE(PumpUntil([&] { return texts() == std::vector<std::string>{"ALPHA", "BETA"}; }))
      << ::testing::PrintToString(texts());
  const SEpgGuide sent = StationGuide();
  std::vector<std::string> expected[2];
  for (const SEpgProgramme& pi : sent.programmes) expected[pi.network].push_back(pi.title);
  for (DWORD network = 0; network < 2; ++network) {
    SCOPED_TRACE(network);
    std::vector<std::string> titles;
    EXPECT_TRUE(PumpUntil([&] {
      titles.clear();
      for (void* item = TT_EPG_GetData(kGuideProgrammeInfo, network, 0, 0); item != nullptr;
           item = TT_EPG_GetData(0x112, network, 0, 0)) {
        const tPI* pi = static_cast<const tPI*>(item);
        if (pi->title != nullptr) titles.push_back(pi->title);
      }
      return titles == expected[network];
    }));
    EXPECT_EQ(titles, expected[network]);
  }
}

// The teletext popup shows the stored page 100 at once, and takes keys as
// a user types them on it: digits show the page number being entered in
// the header row and go to the page entered, the arrows step pages.
TEST_F(TvTunerWndTest, TheTeletextWindowShowsPage100AndTakesDigitsAndArrows) {
  ASSERT_TRUE(SUCCEEDED(EnsureInprocServerRegistered(CORVALA_SORDANE_SERVER, CLSID_SordaneVbiDecoder)));
  ASSERT_TRUE(WriteStationVbiFile(m_root / "ALPHA.vbi", "ALPHA"));
  Open("Keys Tuner:1-40:5=ALPHA@" + (m_root / "ALPHA.vbi").string());
  ASSERT_TRUE(PumpUntil([&] { return StoredPage100(m_root).find("ALPHA ROW 7") != std::string::npos; }));
  m_wnd->RunCommand(kTvCmdTeletext);
  CWindow* popup = m_wnd->GetTeletext()->GetTeletextPopup();
  ASSERT_NE(popup, nullptr);
  ASSERT_NE(m_wnd->GetTeletextWindow(), nullptr);
  // The popup's one child is the teletext window.
  ASSERT_EQ(popup->GetChildren().size(), 1u);
  CWindow* teletext = popup->GetChildren().front();
  const auto picture = [&] { return ComposeDisplayWindow(teletext->GetSafeHwnd()); };
  const auto lit = [](const QImage& image, int top, int bottom) {
    int count = 0;
    for (int y = top; y < bottom && y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) count += qGray(image.pixel(x, y)) > 128 ? 1 : 0;
    }
    return count;
  };
  // Page 100 shows: its rows are drawn (light text on black).
  QImage page100;
  ASSERT_TRUE(PumpUntil([&] {
    page100 = picture();
    return !page100.isNull() && lit(page100, page100.height() / 10, page100.height()) > 500;
  }));
  const int rowHeight = page100.height() / 25;
  const auto header = [&](const QImage& image) { return image.copy(0, 0, image.width(), rowHeight); };
  // The header row carries the page number in its first columns.
  EXPECT_GT(lit(page100.copy(0, 0, page100.width() * 8 / 40, rowHeight), 0, rowHeight), 10);
  QWindow* handle = popup->GetWidget()->window()->windowHandle();
  ASSERT_NE(handle, nullptr);
  // A first digit: the header shows the number being entered.
  QTest::keyClick(handle, Qt::Key_1);
  QImage typed;
  EXPECT_TRUE(PumpUntil([&] {
    typed = picture();
    return header(typed) != header(page100);
  }));
  // 1 0 1: page 101 is asked for (not sent: searched), its number in the
  // header.
  QTest::keyClick(handle, Qt::Key_0);
  QTest::keyClick(handle, Qt::Key_1);
  EXPECT_TRUE(PumpUntil([&] {
    const QImage now = picture();
    return header(now) != header(page100) && header(now) != header(typed);
  }));
  // Up: the next stored page, which is 100 again, as it was first shown.
  QTest::keyClick(handle, Qt::Key_Up);
  EXPECT_TRUE(PumpUntil([&] { return picture() == page100; }));
}

TEST_F(TvTunerWndTest, AChannelWithoutVbiHasNoTeletextUntilOneWithVbiIsTuned) {
  ASSERT_TRUE(SUCCEEDED(EnsureInprocServerRegistered(CORVALA_SORDANE_SERVER, CLSID_SordaneVbiDecoder)));
  std::ofstream(m_root / "broken.vbi") << "no record file";
  sordane_test::WriteRecordFile(m_root / "FOUR.vbi", sordane_test::RawFields(sordane_test::PageStream(StationPage("FOUR"))),
                                VbiFormatOf(RawFormat1440()));
  Open("Broken Vbi Tuner:1-9:2=TWO@" + (m_root / "broken.vbi").string() + ",4=FOUR@" + (m_root / "FOUR.vbi").string());
  ASSERT_EQ(m_wnd->GetCurrentChannel(), 2);
  ASSERT_TRUE(m_wnd->IsOpen());
  EXPECT_FALSE(m_wnd->IsTeletextRunning());
  EXPECT_FALSE(Enabled("Teletext"));
  EXPECT_FALSE(Enabled("Guide"));
  m_wnd->RunCommand(kTvCmdTeletext);
  m_wnd->RunCommand(kTvCmdGuide);
  EXPECT_EQ(m_wnd->GetTeletextWindow(), nullptr);
  EXPECT_EQ(m_wnd->GetTeletext()->GetGuidePopup(), nullptr);
  m_wnd->NextChannel();
  ASSERT_EQ(m_wnd->GetCurrentChannel(), 4);
  EXPECT_TRUE(m_wnd->IsTeletextRunning());
  EXPECT_TRUE(Enabled("Teletext"));
  EXPECT_TRUE(PumpUntil([&] { return StoredPage100(m_root).find("FOUR ROW 7") != std::string::npos; }));
}

}  // namespace
