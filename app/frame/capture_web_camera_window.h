#pragma once
// The web camera window of the Capture module in the program: the right
// pane's IDeviceWindow over a CWebCameraWnd, with the program's
// CAppWebCameraHost (the library, the viewer host of the picture preview
// page, the frame's single page, the capture picture folder of the settings
// group Path, the ShowLeft request as WM_COMMAND 9830 to the right pane).
// InstallWebCameraWindow installs its maker; RemoveCaptureDeviceWindows
// takes it back with the others.
//
// UI thread only.

#include <functional>
#include <memory>
#include <string>

#include "app/frame/capture_device_windows.h"
#include "capture/camera/web_camera_wnd.h"

class CDeviceCenter;

// The pictures on the web camera's own storage: the device centre's camera
// list (the first camera device of the device import manager whose name
// contains the window's device name), transferred into its capture folder.
class CAppCameraPictures : public ICameraPictureStore {
 public:
  explicit CAppCameraPictures(CDeviceCenter* centre) : m_centre(centre) {}
  void SetCameraName(const std::string& name) { m_name = name; }

  int OpenCurrentCamera() override;
  // The notices go to the centre's main window, which hands them on to the
  // web camera window.
  void TransferPictures(HWND owner) override;
  int GetCurrentKind() override;
  bool DeletePicture(const std::string& path) override;

 private:
  CDeviceCenter* m_centre;
  std::string m_name;
};

class CAppWebCameraHost : public IWebCameraHost {
 public:
  CAppWebCameraHost(CaptureDeviceWindowLinks links, std::function<CWindow*()> window, CDeviceCenter* centre = nullptr)
      : m_links(std::move(links)), m_window(std::move(window)), m_pictures(centre) {}

  CMediaLibrary* GetMediaLibrary() override;
  IViewerHost* GetViewerHost() override;
  void ShowSinglePage(std::unique_ptr<CWindow> page) override;
  void ShowLeftPane() override;
  std::string GetCapturePicPath() override;
  std::string GetRegistryPath() override { return m_links.registryPath ? m_links.registryPath() : std::string(); }
  ICameraPictureStore* GetCameraPictures() override { return &m_pictures; }
  CAppCameraPictures& Pictures() { return m_pictures; }

 private:
  CaptureDeviceWindowLinks m_links;
  std::function<CWindow*()> m_window;
  CAppCameraPictures m_pictures;
};

class CWebCameraDeviceWindow : public IDeviceWindow {
 public:
  explicit CWebCameraDeviceWindow(const CaptureDeviceWindowLinks& links, CDeviceCenter* centre = nullptr);
  ~CWebCameraDeviceWindow() override;

  bool Create(CWindow* parent) override;
  CWindow* GetWindow() override;
  SIZE GetDesignSize() const override;
  void ShowLeftButton() override;
  void HideLeftButton() override;
  void RegisterFocus() override;
  void SetDevice(const std::string& name, CAVDeviceEnumerator* devices) override;
  void Stop() override;
  void OnShown() override;
  bool IsContinuousSnapshot() const override;
  void StopContinuousSnapshot() override;
  void RunImageCaptureSettings() override;

  CWebCameraWnd* GetCameraWindow() const { return m_window.get(); }

 private:
  std::unique_ptr<CAppWebCameraHost> m_host;
  std::unique_ptr<CWebCameraWnd> m_window;
};

void InstallWebCameraWindow(const CaptureDeviceWindowLinks& links);
