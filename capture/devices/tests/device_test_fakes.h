/*
 * Tests script the capture devices and observe the device windows through two hooks,
 * SetAvDevicesFactory and SetDeviceWindowMaker. The enumerators made by the first hook read one
 * FakeDeviceList by reference, so a test edits that list to plug devices in or out. The windows
 * made by the second append to one shared log, which keeps the order of calls across different
 * windows. Both hooks hold on to the test's objects, so the list and the makers must outlive them:
 * Uninstall clears the window makers, while the devices factory has to be reset separately.
 */
#pragma once
// Fakes for the device tree and pane tests: a capture device enumerator
// whose device list the test changes, and device windows that record every
// call the pane and the tree make.

#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "capture/base/av_device_enumerator.h"
#include "capture/devices/device_window.h"
#include "components/capture/av_control.h"
#include "platform/ui/window/window.h"

// The devices the fake enumerator reports.
struct FakeDeviceList {
  std::vector<std::string> names;
  bool failEnumerate = false;
  // These entries still count as devices: with three names and {1} here, the count stays 3, index
  // 1 fails and index 2 still gives the third name.
  std::vector<int> unreadable;  // indexes whose name cannot be read
  // Failed enumerations count too, since the increment comes before the result is chosen.
  int enumerations = 0;
};

class FakeAvDevices : public IAvDevices {
 public:
  explicit FakeAvDevices(FakeDeviceList& list) : m_list(list) {}
  HRESULT Enumerate(DWORD) override {
    ++m_list.enumerations;
    // Only this result reports the failure; the count and the names still answer from the list.
    return m_list.failEnumerate ? E_FAIL : S_OK;
  }
  HRESULT GetVideoDeviceCount(int* count) override {
    *count = static_cast<int>(m_list.names.size());
    return S_OK;
  }
  HRESULT GetAudioDeviceCount(int* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetVideoDevice(int, std::shared_ptr<IAvMoniker>*) override { return E_NOTIMPL; }
  HRESULT GetAudioDevice(int, std::shared_ptr<IAvMoniker>*) override { return E_NOTIMPL; }
  HRESULT GetVideoDeviceName(int index, std::string* name) override {
    for (int bad : m_list.unreadable) {
      if (bad == index) return E_FAIL;
    }
    // This check comes after the unreadable one, so an index that is both unreadable and out of
    // range gives E_FAIL. On either failure `name` is left untouched.
    if (index < 0 || index >= static_cast<int>(m_list.names.size())) return E_INVALIDARG;
    *name = m_list.names[static_cast<std::size_t>(index)];
    return S_OK;
  }
  HRESULT GetAudioDeviceName(int, std::string*) override { return E_NOTIMPL; }
  HRESULT GetDeviceKind(const IAvMoniker&, int* kind) override {
    *kind = kAvDeviceKindUsb;
    return S_OK;
  }
  HRESULT Shutdown() override { return S_OK; }

 private:
  FakeDeviceList& m_list;
};

inline void InstallFakeAvDevices(FakeDeviceList& list) {
  // Each call makes a new enumerator over the same list, so `enumerations` adds up across them.
  SetAvDevicesFactory([&list](std::unique_ptr<IAvDevices>* out) {
    *out = std::make_unique<FakeAvDevices>(list);
    return S_OK;
  });
}

// A device window that records the calls, by kind name ("dv Hide").
class RecordingDeviceWindow : public IDeviceWindow {
 public:
  RecordingDeviceWindow(std::string name, std::vector<std::string>& log, SIZE design)
      : m_name(std::move(name)), m_log(log), m_design(design) {}
  ~RecordingDeviceWindow() override { m_window.DestroyWindow(); }

  bool Create(CWindow* parent) override {
    if (failCreate) return false;
    // Without WS_VISIBLE the window starts hidden, so Visible() turns true only once something
    // shows it.
    return m_window.Create(parent, WS_CHILD | WS_CLIPCHILDREN, RECT{0, 0, m_design.cx, m_design.cy}) != FALSE;
  }
  // Null until Create has succeeded, which includes a window told to fail.
  CWindow* GetWindow() override { return m_window.GetSafeHwnd() ? &m_window : nullptr; }
  SIZE GetDesignSize() const override { return m_design; }
  void ShowLeftButton() override {
    showLeft = true;
    Log("ShowLeftButton");
  }
  void HideLeftButton() override {
    showLeft = false;
    Log("HideLeftButton");
  }
  void StopForSession() override { Log("StopForSession"); }
  bool RouteAppCommand(WPARAM, LPARAM) override {
    Log("RouteAppCommand");
    return true;
  }
  void SetDevice(const std::string& name, CAVDeviceEnumerator*) override { Log("SetDevice " + name); }
  void Stop() override { Log("Stop"); }
  void OnShown() override { Log("OnShown"); }
  // State queries answer from the public flags and are not logged, so expected logs hold only
  // commands.
  bool IsContinuousSnapshot() const override { return snapshot; }
  void StopContinuousSnapshot() override {
    snapshot = false;
    Log("StopContinuousSnapshot");
  }
  void RunImageCaptureSettings() override { Log("RunImageCaptureSettings"); }
  bool IsRecording() const override { return recording; }
  void StopRecording() override {
    // Clearing the flag makes the next IsRecording() agree with the logged stop.
    recording = false;
    Log("StopRecording");
  }
  bool IsPreviewRunning() const override { return preview; }
  void StartPreview() override {
    preview = true;
    Log("StartPreview");
  }
  void StopPreview() override {
    preview = false;
    Log("StopPreview");
  }
  void ResetMute() override { Log("ResetMute"); }
  void ShowVideoWindow(bool show) override { Log(show ? "ShowVideo" : "HideVideo"); }
  bool IsDeviceLost() const override { return lost; }
  void SetStoppedByModuleChange() override { Log("StoppedByModuleChange"); }
  void SetDeviceIndex(int index) override { Log("DeviceIndex " + std::to_string(index)); }
  void Hide() override { Log("Hide"); }
  void LoadDisc() override { Log("LoadDisc"); }
  void StopPlayback() override { Log("StopPlayback"); }
  void HidePlayer() override { Log("HidePlayer"); }
  void Resume() override { Log("Resume"); }
  void PlayDvdSource(bool folder) override { Log(folder ? "PlayDvdSource folder" : "PlayDvdSource drive"); }
  bool ShowDiscMenu() override {
    Log("ShowDiscMenu");
    return true;
  }

  bool Visible() { return m_window.GetSafeHwnd() && m_window.IsWindowVisible(); }

  // No method here sets `recording`, `snapshot` or `lost` to true; the test does that by hand.
  bool recording = false;
  bool snapshot = false;
  bool preview = false;
  bool lost = false;
  bool showLeft = false;
  bool failCreate = false;

 private:
  void Log(const std::string& call) { m_log.push_back(m_name + " " + call); }

  std::string m_name;
  std::vector<std::string>& m_log;
  SIZE m_design;
  CWindow m_window;
};

// Installs recording makers for the kinds; the windows made are recorded
// in `windows` by kind.
struct RecordingWindowMakers {
  std::vector<std::string> log;
  // Non-owning: an entry stays after its window is destroyed, so clear the map before starting
  // again.
  std::map<DeviceWindowKind, RecordingDeviceWindow*> windows;
  // Kinds whose windows fail their creation.
  std::set<DeviceWindowKind> failCreate;
  std::map<DeviceWindowKind, SIZE> designs{{DeviceWindowKind::kWebCamera, SIZE{562, 344}},
                                           {DeviceWindowKind::kAudioCD, SIZE{500, 300}},
                                           {DeviceWindowKind::kDV, SIZE{600, 344}},
                                           {DeviceWindowKind::kTV, SIZE{562, 400}},
                                           {DeviceWindowKind::kDVD, SIZE{400, 300}}};

  void Install(std::initializer_list<DeviceWindowKind> kinds) {
    // Indexed by the enum's value, so the order must follow DeviceWindowKind.
    static const char* const kNames[] = {"camera", "audio", "dv", "tv", "dvd"};
    for (DeviceWindowKind kind : kinds) {
      // The maker captures `this`, so this object must stay in place while installed.
      SetDeviceWindowMaker(kind, [this, kind](CDeviceCenter&) {
        auto window = std::make_unique<RecordingDeviceWindow>(kNames[static_cast<int>(kind)], log, designs[kind]);
        // Looked up when the window is made, so a test can still change the set after Install.
        window->failCreate = failCreate.count(kind) != 0;
        // The raw pointer is taken before ownership passes to the caller; a second window of the
        // same kind replaces the first.
        windows[kind] = window.get();
        log.push_back(std::string("make ") + kNames[static_cast<int>(kind)]);
        return window;
      });
    }
  }
  static void Uninstall() {
    for (int k = 0; k < kDeviceWindowKinds; ++k) SetDeviceWindowMaker(static_cast<DeviceWindowKind>(k), {});
  }
  RecordingDeviceWindow* Get(DeviceWindowKind kind) {
    auto it = windows.find(kind);
    // Using find rather than operator[] keeps a query for a kind never made from adding a null
    // entry.
    return it == windows.end() ? nullptr : it->second;
  }
};
