#pragma once
// CDeviceCenter: the program's one holder of the device objects that the
// Capture module's tree, panes and device windows share: the device import
// back-end, the camera list (the web camera's picture import), the video
// and TV capture device lists, the audio CD and DVD drive lists, and the
// module's two panes once they exist (not owned).
//
// The application object makes it after the main frame (Init) and deletes
// it at exit. The kind codes of the tree's items and the right pane's
// current kind are below.
//
// UI thread only.

#include <functional>
#include <memory>
#include <string>

#include "capture/base/av_device_enumerator.h"
#include "capture/base/camera_import.h"
#include "capture/base/optical_drive_list.h"
#include "platform/win/types.h"

class CDeviceLeftPane;
class CDeviceRightPane;

// Device kind codes: the item data of the device tree and the right pane's
// current kind. A device item carries its category's code + 1 + its index
// in the list it was filled from.
inline constexpr DWORD kDeviceKindRoot = 0xF0000000;
inline constexpr DWORD kDeviceKindWebCamera = 0xF1000000;
inline constexpr DWORD kDeviceKindDV = 0xF2000000;
inline constexpr DWORD kDeviceKindTV = 0xF3000000;
inline constexpr DWORD kDeviceKindAudioCD = 0xF4000000;
inline constexpr DWORD kDeviceKindOther = 0xF5000000;
inline constexpr DWORD kDeviceKindDVD = 0xF6000000;
inline constexpr DWORD kDeviceKindDVDFolder = 0xF6000130;
inline constexpr DWORD kDeviceKindSpan = 0x01000000;

// Whether `code` lies in the kind of category `category`.
inline bool IsDeviceCodeOfKind(DWORD code, DWORD category) {
  return code >= category && code - category < kDeviceKindSpan;
}

// What the centre is made over; parts left empty give no object (no import
// back-end, no CD engine, no volume labels).
struct DeviceCenterServices {
  std::function<std::unique_ptr<IDeviceImportManager>()> importManager;
  COpticalDriveList::EngineFactory cdEngine;
  VolumeLabelSource volumeLabels;
};

class CDeviceCenter {
 public:
  CDeviceCenter() = default;
  // Deletes the import back-end, camera list, video devices, TV devices,
  // CD drives and DVD drives in this order.
  ~CDeviceCenter();
  CDeviceCenter(const CDeviceCenter&) = delete;
  CDeviceCenter& operator=(const CDeviceCenter&) = delete;

  // Nothing for a null window. Otherwise makes, in this order: the import
  // back-end (and initialises it on the window), the camera list owned by
  // the window, the video and TV device lists, the CD drive list (its
  // engine made and initialised), the DVD drive list.
  void Init(HWND mainWindow, DeviceCenterServices services = {});
  bool IsInitialised() const { return m_videoDevices != nullptr; }

  // The right pane stores the kind and shows its window.
  void SetCurrentKind(DWORD code);
  // The right pane says that no device was found (nothing to show).
  void ShowNoDevice();
  // The camera list's selected camera.
  void SelectCamera(const std::string& name);
  const std::string& GetSelectedCamera() const { return m_selectedCamera; }
  // The name and the list's enumerator go to the window of the kind.
  void ShowWebCamera(const std::string& name);
  void ShowDVCamcorder(const std::string& name);
  void ShowTVTuner(const std::string& name);
  // The entry's drive becomes the CD list's current drive; an index outside
  // the list is ignored.
  void SelectCDDrive(int index);

  IDeviceImportManager* GetImportManager() const { return m_importManager.get(); }
  CCameraImport* GetCameraList() const { return m_cameraList.get(); }
  CAVDeviceEnumerator* GetVideoDevices() const { return m_videoDevices.get(); }
  CAVDeviceEnumerator* GetTVDevices() const { return m_tvDevices.get(); }
  COpticalDriveList* GetCDDrives() const { return m_cdDrives.get(); }
  CDVDDriveList* GetDVDDrives() const { return m_dvdDrives.get(); }

  void SetLeftPane(CDeviceLeftPane* pane) { m_leftPane = pane; }
  void SetRightPane(CDeviceRightPane* pane) { m_rightPane = pane; }
  CDeviceLeftPane* GetLeftPane() const { return m_leftPane; }
  CDeviceRightPane* GetRightPane() const { return m_rightPane; }

  // The application's TV switch (SupportTVFunc), read by the tree and the
  // right pane.
  void SetTVSupport(bool support) { m_tvSupport = support; }
  bool HasTVSupport() const { return m_tvSupport; }
  HWND GetMainWindow() const { return m_mainWindow; }

 private:
  HWND m_mainWindow = nullptr;
  std::unique_ptr<IDeviceImportManager> m_importManager;
  std::unique_ptr<CCameraImport> m_cameraList;
  std::unique_ptr<CAVDeviceEnumerator> m_videoDevices;
  std::unique_ptr<CAVDeviceEnumerator> m_tvDevices;
  std::unique_ptr<COpticalDriveList> m_cdDrives;
  std::unique_ptr<CDVDDriveList> m_dvdDrives;
  CDeviceLeftPane* m_leftPane = nullptr;
  CDeviceRightPane* m_rightPane = nullptr;
  std::string m_selectedCamera;
  bool m_tvSupport = true;
};
