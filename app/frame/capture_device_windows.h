#pragma once
// The Capture module's device windows as the right pane's IDeviceWindow,
// and the program's installation of their makers.
// - CAudioCdDeviceWindow: owns a CDeviceAudioWnd over the device centre's
//   CD drive list, with the program's CAppAudioCdHost.
// - CDVDeviceWindow: owns a CDVCamcorderWnd with the program's
//   CAppDVCamcorderHost.
// - CTVDeviceWindow: owns a CTVTunerWnd with the same host.
// - InstallCaptureDeviceWindows: the makers of both kinds (the web
//   camera's in capture_web_camera_window.h) and the tree's
//   "My Audio CD" category, over what the running program gives
//   (settings, library, main window, system events); RemoveCaptureDeviceWindows
//   takes the makers back, for the frame that installed them.
//
// UI thread only.

#include <functional>
#include <memory>
#include <string>

#include "capture/camera/dv_camcorder_wnd.h"
#include "capture/tv/tv_tuner_wnd.h"
#include "capture/devices/device_window.h"

class CAppAudioCdHost;
class CAppSettings;
class CDeviceAudioWnd;
class CMediaLibrary;
class COpticalDriveList;
class CSystemEvents;
class IViewerHost;

// What the program's device windows reach of the running program; every
// part may answer null.
struct CaptureDeviceWindowLinks {
  std::function<CAppSettings*()> settings;
  std::function<CMediaLibrary*()> library;
  std::function<HWND()> mainWindow;
  std::function<CSystemEvents*()> events;
  // The folder the program runs from, whose "Profiles" folder holds the
  // encoding profiles.
  std::function<std::string()> programFolder;
  // The program's registry path, under which the capture control keeps
  // what it stores (the tuner's channel lists).
  std::function<std::string()> registryPath;
  // The viewers' host (the web camera's picture preview page) and the
  // frame's single page.
  std::function<IViewerHost*()> viewerHost;
  std::function<void(std::unique_ptr<CWindow>)> showSinglePage;
  // The master line instead of the wave-out line for volume and mute.
  bool masterVolume = false;
  // The application's TV switch: the TV tuner window and its category.
  bool tvSupport = true;
};

// The DV window's side of the program: the capture folders of the settings
// group Path, the media library, message boxes with the program's title,
// and the ShowLeft request sent as WM_COMMAND 9830 to the window's parent
// (the right pane), the encoding profiles of the program's folder.
class CAppDVCamcorderHost : public IDVCamcorderHost {
 public:
  CAppDVCamcorderHost(CaptureDeviceWindowLinks links, std::function<CWindow*()> window)
      : m_links(std::move(links)), m_window(std::move(window)) {}

  std::string CaptureVideoFolder() override;
  std::string CapturePictureFolder() override;
  void AddFileToLibrary(const std::string& file) override;
  void ShowMessage(UINT stringId) override;
  void ShowLeftTree() override;
  bool UsesMasterVolume() override { return m_links.masterVolume; }
  // From the program's run folder (the default looks beside the running
  // executable), else the shared profiles folder.
  int LoadProfiles(CCaptureProfiles& profiles) override;
  std::string RegistryPath() override { return m_links.registryPath ? m_links.registryPath() : std::string(); }

 private:
  CaptureDeviceWindowLinks m_links;
  std::function<CWindow*()> m_window;
};

class CAudioCdDeviceWindow : public IDeviceWindow {
 public:
  CAudioCdDeviceWindow(const CaptureDeviceWindowLinks& links, COpticalDriveList* drives);
  ~CAudioCdDeviceWindow() override;

  bool Create(CWindow* parent) override;
  CWindow* GetWindow() override;
  SIZE GetDesignSize() const override;
  void ShowLeftButton() override;
  void HideLeftButton() override;
  void RegisterFocus() override;
  void StopForSession() override;
  bool RouteAppCommand(WPARAM wParam, LPARAM lParam) override;
  void Hide() override;
  void LoadDisc() override;
  void StopPlayback() override;

  CDeviceAudioWnd* GetAudioWindow() const { return m_window.get(); }

 private:
  std::unique_ptr<CAppAudioCdHost> m_host;
  std::unique_ptr<CDeviceAudioWnd> m_window;
};

class CDVDeviceWindow : public IDeviceWindow {
 public:
  explicit CDVDeviceWindow(const CaptureDeviceWindowLinks& links);
  ~CDVDeviceWindow() override;

  bool Create(CWindow* parent) override;
  CWindow* GetWindow() override;
  SIZE GetDesignSize() const override;
  void ShowLeftButton() override;
  void HideLeftButton() override;
  void RegisterFocus() override;
  void StopForSession() override;
  bool RouteAppCommand(WPARAM wParam, LPARAM lParam) override;
  void SetDevice(const std::string& name, CAVDeviceEnumerator* devices) override;
  void Stop() override;
  bool IsRecording() const override;
  void StopRecording() override;
  bool IsPreviewRunning() const override;
  void StartPreview() override;
  void StopPreview() override;
  void ResetMute() override;
  void ShowVideoWindow(bool show) override;
  bool IsDeviceLost() const override;

  CDVCamcorderWnd* GetDVWindow() const { return m_window.get(); }

 private:
  std::unique_ptr<CAppDVCamcorderHost> m_host;
  std::unique_ptr<CDVCamcorderWnd> m_window;
};

class CTVDeviceWindow : public IDeviceWindow {
 public:
  explicit CTVDeviceWindow(const CaptureDeviceWindowLinks& links);
  ~CTVDeviceWindow() override;

  bool Create(CWindow* parent) override;
  CWindow* GetWindow() override;
  SIZE GetDesignSize() const override;
  void ShowLeftButton() override;
  void HideLeftButton() override;
  void RegisterFocus() override;
  void StopForSession() override;
  bool RouteAppCommand(WPARAM wParam, LPARAM lParam) override;
  void SetDevice(const std::string& name, CAVDeviceEnumerator* devices) override;
  void Stop() override;
  bool IsRecording() const override;
  void StopRecording() override;
  bool IsPreviewRunning() const override;
  void StartPreview() override;
  void StopPreview() override;
  void ResetMute() override;
  void ShowVideoWindow(bool show) override;
  bool IsDeviceLost() const override;
  void SetStoppedByModuleChange() override;
  void SetDeviceIndex(int index) override;
  void SyncChannel() override;

  CTVTunerWnd* GetTVWindow() const { return m_window.get(); }

 private:
  std::unique_ptr<CAppDVCamcorderHost> m_host;
  std::unique_ptr<CTVTunerWnd> m_window;
};

void InstallCaptureDeviceWindows(const CaptureDeviceWindowLinks& links);
void RemoveCaptureDeviceWindows();
