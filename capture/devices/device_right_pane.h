#pragma once
// CDeviceRightPane: the Capture module's right page (skin section
// "DeviceRight"). It owns one device window per kind (device_window.h),
// made at its creation in the order web camera, audio CD, DV camcorder and,
// with the TV switch on, TV tuner (and a DVD window when a maker for it is
// installed), each hidden at its design size; and shows the window of the
// current kind. Leaving the module stops the devices and remembers the
// previews that ran; coming back restarts them. While the module's left
// pane is hidden the pane and every window show a ShowLeft button (command
// 9830 to the parent).
//
// The page paints "TreeRect" (grown with the page) in the colour stored
// with it, and, while the tree has no device to show, the notice that no
// device was found in the middle of the page.
//
// UI thread only.

#include <array>
#include <memory>
#include <string>

#include "capture/devices/device_window.h"
#include "skin/pages/graph_wnd.h"

class CAVDeviceEnumerator;
class CDeviceCenter;
class CGraphButton;

inline constexpr UINT ID_DEVICE_SHOW_LEFT = 9830;
inline constexpr UINT IDS_DEVICE_SHOW_LEFT_TIP = 12735;

class CDeviceRightPane : public CGraphWnd {
 public:
  explicit CDeviceRightPane(CDeviceCenter* center, const char* section = "DeviceRight");
  ~CDeviceRightPane() override;

  // ---- windows ---------------------------------------------------------------------
  // The window of a kind; null when it does not exist.
  IDeviceWindow* GetDeviceWindow(DeviceWindowKind kind) const;
  void CreateDeviceWindows();
  // Each window fills (0, 0, cx, cy) when that is at least its design size.
  void LayoutDeviceWindows(int cx, int cy);

  // ---- the current kind ---------------------------------------------------------
  DWORD GetCurrentKind() const { return m_currentKind; }
  void SetCurrentKind(DWORD code) { m_currentKind = code; }
  void ShowKind();
  void SetWebCameraDevice(const std::string& name, CAVDeviceEnumerator* devices);
  void SetDVDevice(const std::string& name, CAVDeviceEnumerator* devices);
  void SetTVDevice(const std::string& name, CAVDeviceEnumerator* devices);
  // Nothing to show (a device category without devices, no capture device
  // at all): every device window is hidden (a playing disc stops) and the
  // page says that no device was found, until a kind is shown again.
  void ShowNoDevice();
  bool IsNoDeviceShown() const { return m_noDevice; }
  // The notice's text (string 24491).
  static std::string NoDeviceText();

  // ---- the module's comings and goings ------------------------------------------------
  void StopAllDevices();
  void ResumeCurrentDevice();
  void ShowLeftButtons();
  void HideLeftButtons();
  CGraphButton* GetShowLeftButton() const { return m_showLeft.get(); }
  bool GetDVPreviewWasRunning() const { return m_dvPreviewWasRunning; }
  bool GetTVPreviewWasRunning() const { return m_tvPreviewWasRunning; }

  // ---- what the frame asks ------------------------------------------------------------------
  bool HasWebCamera() const { return GetDeviceWindow(DeviceWindowKind::kWebCamera) != nullptr; }
  bool HasCamcorder() const { return GetDeviceWindow(DeviceWindowKind::kDV) != nullptr; }
  bool IsContinuousSnapshot() const;
  bool IsDVRecording() const;
  bool IsTVRecording() const;
  void StopDVRecording();
  void StopTVRecording();
  void SyncTVChannel();
  void StopContinuousSnapshot();
  // Every window's end-of-session stop (the TV window's only with the TV
  // switch on).
  void StopForSession(bool tvSupport);
  // A media key: the first visible window of DVD, TV, DV, audio CD that
  // takes it.
  bool RouteAppCommand(WPARAM wParam, LPARAM lParam);
  // The remote's disc-menu key goes to the DVD window when there is one
  // (shown or not); false when none took it.
  bool ShowDvdDiscMenu();
  // The snapshot settings of the web camera window; false without one.
  bool RunImageCaptureSettings();
  // A message for the web camera window (picture import notices); 0
  // without one.
  LRESULT SendToWebCamera(UINT message, WPARAM wParam, LPARAM lParam);

  void RegisterFocus() override;

 protected:
  int OnCreate(const CREATESTRUCT& create) override;
  void OnPaint(CDC& dc) override;
  void OnSize(UINT type, int cx, int cy) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  void ShowWindowOf(DeviceWindowKind kind, bool show);
  bool IsShown(DeviceWindowKind kind) const;

  DWORD m_currentKind;
  std::array<std::unique_ptr<IDeviceWindow>, kDeviceWindowKinds> m_windows;
  CDeviceCenter* m_center;
  bool m_dvPreviewWasRunning = false;
  bool m_tvPreviewWasRunning = false;
  bool m_noDevice = false;
  std::unique_ptr<CGraphButton> m_showLeft;
};
