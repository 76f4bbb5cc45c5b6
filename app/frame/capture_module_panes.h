#pragma once
// The Capture module's panes as the module container's panes: each is a
// page that holds the module's own pane (capture/devices) filling it and
// answers the container and the frame for it.
// - CCaptureModuleLeftPane: the device tree's pane; its close button hides
//   the left pane through the action given; the frame asks it for the DVD
//   category ("-DVD" start, task command 2007).
// - CCaptureModuleRightPane: the device windows' pane; the ShowLeft
//   buttons, stopping the devices when the module is left and resuming the
//   current one when it is shown again, and ICaptureDevices for the frame's
//   menu, timers and system events (the device tree's rebuild goes to the
//   left pane's tree through the device centre).
//
// UI thread only.

#include <functional>
#include <memory>

#include "app/frame/module_pane.h"
#include "app/frame/pane_hooks.h"

class CDeviceCenter;
class CDeviceLeftPane;
class CDeviceRightPane;

class CCaptureModuleLeftPane : public CModulePane {
 public:
  CCaptureModuleLeftPane(CDeviceCenter& center, std::function<void()> hideLeft);
  ~CCaptureModuleLeftPane() override;

  CDeviceLeftPane* GetDevicePane() const { return m_pane.get(); }
  void SelectDVDCategory() override;
  void RegisterFocus() override;

 protected:
  int OnCreate(const CREATESTRUCT& create) override;
  void OnSize(UINT type, int cx, int cy) override;

 private:
  CDeviceCenter& m_center;
  std::function<void()> m_hideLeft;
  std::unique_ptr<CDeviceLeftPane> m_pane;
};

class CCaptureModuleRightPane : public CModulePane, public ICaptureDevices {
 public:
  CCaptureModuleRightPane(CDeviceCenter& center, std::function<void()> runVideoSettings);
  ~CCaptureModuleRightPane() override;

  CDeviceRightPane* GetDevicePane() const { return m_pane.get(); }

  // ---- CModulePane -----------------------------------------------------------------
  void ShowLeftButton() override;
  void HideLeftButton() override;
  void OnModuleShownAgain() override;
  bool IsDVRecording() const override;
  bool IsTVRecording() const override;
  bool IsContinuousSnapshot() const override;
  void StopDVRecording() override;
  void StopTVRecording() override;
  void StopContinuousSnapshot() override;
  void StopAllDevices() override;
  ICaptureDevices* GetCaptureDevices() override { return this; }
  void RegisterFocus() override;

  // ---- ICaptureDevices ------------------------------------------------------------
  bool HasWebCamera() const override;
  bool HasCamcorder() const override;
  bool IsCamcorderRecording() const override { return IsDVRecording(); }
  void RebuildDeviceTree() override;
  void SyncTunerChannel() override;
  void StopForSession(bool tvSupport) override;
  bool RouteAppCommand(WPARAM wParam, LPARAM lParam) override;
  void RunVideoCaptureSettings() override;
  void RunImageCaptureSettings() override;
  LRESULT SendToWebCamera(UINT message, WPARAM wParam, LPARAM lParam) override;
  void ResetDeviceTree() override;

 protected:
  int OnCreate(const CREATESTRUCT& create) override;
  void OnSize(UINT type, int cx, int cy) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  CDeviceCenter& m_center;
  std::function<void()> m_runVideoSettings;
  std::unique_ptr<CDeviceRightPane> m_pane;
};
