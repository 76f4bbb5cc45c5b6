#include "components/capture/av_devices.h"

#include <gtest/gtest.h>

#include <string>

#include "components/capture/av_device_moniker.h"
#include "idl/messages.h"
#include "platform/ui/window/window.h"
#include "testing/pulse_daemon.h"
#include "testing/ui/event_loop.h"

namespace {

// Counts the enumerator's device notices; a marker message posted after a
// change shows that everything posted before it has been handled.
class CNoticeWindow : public CWindow {
 public:
  static constexpr UINT kMarker = WM_USER + 0x71;
  int notices = 0;
  int markers = 0;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_DEVICE_NOTIFY && wParam == 0 && lParam == 0) ++notices;
    if (message == kMarker) ++markers;
    return CWindow::WindowProc(message, wParam, lParam);
  }
};

// Posts the marker and waits until it was handled.
void SettleNotices(CNoticeWindow& window) {
  const int before = window.markers;
  window.PostMessage(CNoticeWindow::kMarker, 0, 0);
  ASSERT_TRUE(PumpUntil([&] { return window.markers > before; }));
}

std::vector<std::string> VideoNames(CAvDevices& devices) {
  int count = 0;
  EXPECT_EQ(devices.GetVideoDeviceCount(&count), S_OK);
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    std::string name;
    EXPECT_EQ(devices.GetVideoDeviceName(i, &name), S_OK);
    names.push_back(name);
  }
  return names;
}

TEST(AvDevices, TestDevicesComeFirstAndATunerIsListedWithTheTunersOnly) {
  PatternDeviceOptions camera;
  camera.inputTypes = {2};
  PatternDeviceOptions second;
  second.inputTypes = {3};
  second.kind = 0;
  PatternDeviceOptions tuner;
  tuner.inputTypes = {1, 2, 3};
  tuner.kind = 0;
  RegisterTestDevice("first camera", camera);
  RegisterTestDevice("tv card", tuner);
  RegisterTestDevice("second camera", second);
  CAvDevices devices;
  ASSERT_EQ(devices.Enumerate(kAvDeviceMaskAll), S_OK);
  std::vector<std::string> names = VideoNames(devices);
  ASSERT_GE(names.size(), 2u);
  EXPECT_EQ(names[0], "first camera");
  EXPECT_EQ(names[1], "second camera");
  // The card with a tuner input is not a camera of the other categories.
  EXPECT_EQ(std::count(names.begin(), names.end(), "tv card"), 0);
  std::shared_ptr<IAvMoniker> a, b;
  ASSERT_EQ(devices.GetVideoDevice(0, &a), S_OK);
  ASSERT_EQ(devices.GetVideoDevice(1, &b), S_OK);
  EXPECT_FALSE(a->IsEqual(*b));
  int kind = -1;
  ASSERT_EQ(devices.GetDeviceKind(*a, &kind), S_OK);
  EXPECT_EQ(kind, kAvDeviceKindUsb);
  ASSERT_EQ(devices.GetDeviceKind(*b, &kind), S_OK);
  EXPECT_EQ(kind, 0);
  EXPECT_EQ(devices.GetVideoDevice(static_cast<int>(names.size()), &a), E_INVALIDARG);
  ASSERT_EQ(devices.Enumerate(kAvDeviceMaskTuner), S_OK);
  names = VideoNames(devices);
  ASSERT_GE(names.size(), 1u);
  EXPECT_EQ(names[0], "tv card");
  EXPECT_EQ(std::count(names.begin(), names.end(), "first camera"), 0);
  EXPECT_EQ(std::count(names.begin(), names.end(), "second camera"), 0);
  // A second enumeration hands out monikers equal to the first's.
  std::shared_ptr<IAvMoniker> card, again;
  ASSERT_EQ(devices.GetVideoDevice(0, &card), S_OK);
  ASSERT_EQ(devices.Enumerate(kAvDeviceMaskTuner), S_OK);
  ASSERT_EQ(devices.GetVideoDevice(0, &again), S_OK);
  EXPECT_TRUE(again->IsEqual(*card));
  ASSERT_EQ(devices.Shutdown(), S_OK);
  int count = -1;
  EXPECT_EQ(devices.GetVideoDeviceCount(&count), S_OK);
  EXPECT_EQ(count, 0);
  UnregisterTestDevice("first camera");
  UnregisterTestDevice("tv card");
  UnregisterTestDevice("second camera");
}

TEST(AvDevices, AudioDevicesAreTheServersSourcesWithoutMonitors) {
  corvala::testing::CPulseDaemon daemon;
  std::string why;
  if (!daemon.Start(&why)) GTEST_SKIP() << why;
  int status = -1;
  const std::string loaded = daemon.Pactl("load-module module-null-source source_name=line_in", &status);
  ASSERT_EQ(status, 0) << loaded;
  CAvDevices devices;
  ASSERT_EQ(devices.Enumerate(kAvDeviceMaskAll), S_OK);
  int count = 0;
  ASSERT_EQ(devices.GetAudioDeviceCount(&count), S_OK);
  ASSERT_EQ(count, 1);  // the null sink's monitor is not listed
  std::string name;
  ASSERT_EQ(devices.GetAudioDeviceName(0, &name), S_OK);
  EXPECT_EQ(name, "Null Input");  // the source's description
  std::shared_ptr<IAvMoniker> source;
  ASSERT_EQ(devices.GetAudioDevice(0, &source), S_OK);
  EXPECT_EQ(static_cast<CAvDeviceMoniker&>(*source).Id(), "line_in");
  int kind = -1;
  ASSERT_EQ(devices.GetDeviceKind(*source, &kind), S_OK);
  EXPECT_EQ(kind, 0);
}

}  // namespace

TEST(AvDevices, TheWindowHandedOverIsToldOfDevicesThatComeAndGo) {
  CNoticeWindow first;
  CNoticeWindow second;
  ASSERT_TRUE(first.Create(nullptr, WS_POPUP, RECT{0, 0, 10, 10}));
  ASSERT_TRUE(second.Create(nullptr, WS_POPUP, RECT{0, 0, 10, 10}));
  {
    CAvDevices devices;
    // Nothing is told before a window is handed over.
    RegisterTestDevice("hot plugged camera");
    SettleNotices(first);
    EXPECT_EQ(first.notices, 0);

    ASSERT_EQ(devices.SetNotifyWindow(first.GetSafeHwnd()), S_OK);
    UnregisterTestDevice("hot plugged camera");
    SettleNotices(first);
    EXPECT_EQ(first.notices, 1);
    RegisterTestDevice("hot plugged camera");
    SettleNotices(first);
    EXPECT_EQ(first.notices, 2);
    // A name that is not registered changes nothing.
    UnregisterTestDevice("never plugged camera");
    SettleNotices(first);
    EXPECT_EQ(first.notices, 2);

    // A later window takes the place of the first.
    ASSERT_EQ(devices.SetNotifyWindow(second.GetSafeHwnd()), S_OK);
    UnregisterTestDevice("hot plugged camera");
    SettleNotices(first);
    SettleNotices(second);
    EXPECT_EQ(first.notices, 2);
    EXPECT_EQ(second.notices, 1);

    // Null ends the notices.
    ASSERT_EQ(devices.SetNotifyWindow(nullptr), S_OK);
    RegisterTestDevice("hot plugged camera");
    SettleNotices(second);
    EXPECT_EQ(second.notices, 1);
    ASSERT_EQ(devices.SetNotifyWindow(second.GetSafeHwnd()), S_OK);
  }
  // The enumerator is gone: its window is told nothing more.
  UnregisterTestDevice("hot plugged camera");
  SettleNotices(second);
  EXPECT_EQ(second.notices, 1);
  // With the last window gone the device manager's monitor (where one
  // runs) has stopped.
  EXPECT_FALSE(IsAvDeviceMonitorRunning());
}
