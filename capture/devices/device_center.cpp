/*
 * Builds the shared device objects in one pass and forwards selections to the right pane or to the
 * list concerned. The lists exist only after Init has run with a window, and the calls that go to
 * the right pane do nothing until SetRightPane has supplied one. Apart from any CDeviceCenter, a
 * process-wide table keeps one window maker per device kind.
 */
#include "capture/devices/device_center.h"

#include <array>
#include <utility>

#include "capture/devices/device_right_pane.h"
#include "capture/devices/device_window.h"

namespace {

// The table is built on first use, so makers can be registered even during static initialisation.
std::array<DeviceWindowMaker, kDeviceWindowKinds>& DeviceWindowMakers() {
  static std::array<DeviceWindowMaker, kDeviceWindowKinds> makers;
  return makers;
}

}  // namespace

void SetDeviceWindowMaker(DeviceWindowKind kind, DeviceWindowMaker maker) {
  // The kind indexes the table unchecked, so it must be below kDeviceWindowKinds.
  DeviceWindowMakers()[static_cast<std::size_t>(kind)] = std::move(maker);
}

const DeviceWindowMaker& GetDeviceWindowMaker(DeviceWindowKind kind) {
  return DeviceWindowMakers()[static_cast<std::size_t>(kind)];
}

// Without these resets the members would go in reverse order of declaration, DVD drives first.
CDeviceCenter::~CDeviceCenter() {
  m_importManager.reset();
  m_cameraList.reset();
  m_videoDevices.reset();
  m_tvDevices.reset();
  m_cdDrives.reset();
  m_dvdDrives.reset();
}

void CDeviceCenter::Init(HWND mainWindow, DeviceCenterServices services) {
  if (!mainWindow) return;
  m_mainWindow = mainWindow;
  if (services.importManager) m_importManager = services.importManager();
  if (m_importManager && !m_importManager->IsInitialised()) m_importManager->Init(mainWindow);
  m_cameraList = std::make_unique<CCameraImport>(m_importManager.get());
  m_cameraList->SetOwner(mainWindow);
  m_videoDevices = std::make_unique<CAVDeviceEnumerator>();
  m_tvDevices = std::make_unique<CAVDeviceEnumerator>();
  // The labels are copied here and moved only on the next line; moving them first would leave the
  // DVD list a moved-from source.
  m_cdDrives = std::make_unique<COpticalDriveList>(std::move(services.cdEngine), services.volumeLabels);
  m_dvdDrives = std::make_unique<CDVDDriveList>(std::move(services.volumeLabels));
}

void CDeviceCenter::SetCurrentKind(DWORD code) {
  if (!m_rightPane) return;
  m_rightPane->SetCurrentKind(code);
  m_rightPane->ShowKind();
}

void CDeviceCenter::ShowNoDevice() {
  if (m_rightPane) m_rightPane->ShowNoDevice();
}

void CDeviceCenter::SelectCamera(const std::string& name) {
  m_selectedCamera = name;
  // The name is kept in m_selectedCamera even when there is no camera list to receive it.
  if (m_cameraList) m_cameraList->SetDeviceName(name);
}

void CDeviceCenter::ShowWebCamera(const std::string& name) {
  if (m_rightPane) m_rightPane->SetWebCameraDevice(name, m_videoDevices.get());
}

void CDeviceCenter::ShowDVCamcorder(const std::string& name) {
  if (m_rightPane) m_rightPane->SetDVDevice(name, m_videoDevices.get());
}

void CDeviceCenter::ShowTVTuner(const std::string& name) {
  if (m_rightPane) m_rightPane->SetTVDevice(name, m_tvDevices.get());
}

void CDeviceCenter::SelectCDDrive(int index) {
  if (!m_cdDrives || index < 0 || index >= static_cast<int>(m_cdDrives->Entries().size())) return;
  m_cdDrives->SetCurrent(index);
}
