#pragma once
// CCapturePlaceholderPane: the Capture module's right pane until its device
// windows exist: the placeholder page, and of the device calls only the
// capture settings sheet (Tool > Video Capture Settings), which it runs
// through the function it was given. It has no web camera or camcorder, so
// the other calls do nothing and answer false.
//
// UI thread only.

#include <functional>
#include <utility>

#include "app/frame/pane_hooks.h"
#include "app/frame/placeholder_pane.h"

class CCapturePlaceholderPane : public CPlaceholderPane, public ICaptureDevices {
 public:
  explicit CCapturePlaceholderPane(std::function<void()> runVideoSettings)
      : CPlaceholderPane(ModulePaneId::kCaptureRight), m_runVideoSettings(std::move(runVideoSettings)) {}

  ICaptureDevices* GetCaptureDevices() override { return this; }

  bool HasWebCamera() const override { return false; }
  bool HasCamcorder() const override { return false; }
  bool IsContinuousSnapshot() const override { return false; }
  bool IsCamcorderRecording() const override { return false; }
  void RebuildDeviceTree() override {}
  void SyncTunerChannel() override {}
  void StopForSession(bool) override {}
  bool RouteAppCommand(WPARAM, LPARAM) override { return false; }
  void RunVideoCaptureSettings() override {
    if (m_runVideoSettings) m_runVideoSettings();
  }
  void RunImageCaptureSettings() override {}

 private:
  std::function<void()> m_runVideoSettings;
};
