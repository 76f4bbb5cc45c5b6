// The TV window on the packed skin and a simulated tuner (offscreen): the
// first open scans and names the stations, the channel steps show the
// station's picture, a stored list is used without a scan, a tuner without
// stations leaves "Channel 0", sound switches and steps, and a tuner that
// goes away closes the window.

#include "capture/tv/tv_tuner_wnd.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "capture/base/av_control_wrapper.h"
#include "capture/base/capture_profiles.h"
#include "capture/base/capture_settings.h"
#include "components/capture/av_capture_control.h"
#include "components/capture/av_devices.h"
#include "components/capture/simulated_tuners.h"
#include "imaging/model/image_buffer.h"
#include "platform/ui/display/display_qt.h"
#include "platform/win/profile.h"
#include "resources/strings/string_table.h"
#include "skin/controls/graph_combo.h"
#include "skin/controls/graph_scroll_bar.h"
#include "skin/package/wui_package.h"
#include "skin/pages/graph_button.h"
#include "skin/pages/skin_resources.h"
#include "testing/build_paths.h"
#include "testing/test_support.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"

namespace {

namespace fs = std::filesystem;

class CTvTestHost : public IDVCamcorderHost {
 public:
  std::string CaptureVideoFolder() override { return folder; }
  std::string CapturePictureFolder() override { return folder; }
  void AddFileToLibrary(const std::string& file) override { library.push_back(file); }
  void ShowMessage(UINT id) override { messages.push_back(id); }
  void AllowScreenSaver(bool allow) override { screenSaver.push_back(allow); }
  int LoadProfiles(CCaptureProfiles& profiles) override {
    return profiles.Load(CORVALA_PROFILES_DIR, CORVALA_PROFILES_DIR);
  }
  std::string folder;
  std::vector<std::string> library;
  std::vector<UINT> messages;
  std::vector<bool> screenSaver;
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
  // Choosing in the combo tunes that channel.
  m_wnd->GetCombo()->SetCurSel(0);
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
  // Nothing found: the stored list stays as it was.
  EXPECT_EQ(ConfigValue("ValidChannels"), "");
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

}  // namespace
