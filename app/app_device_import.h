#pragma once
// The program's device import: the device import manager behind the
// capture module's view of it (IDeviceImportManager), which names devices
// by their records' name and kind.
//
// UI thread only.

#include <string>
#include <vector>

#include "capture/base/camera_import.h"
#include "import/devices/device_import_manager.h"

class CAppDeviceImport : public IDeviceImportManager {
 public:
  explicit CAppDeviceImport(DeviceImportBackEnds backEnds, FlashDiskPaths flashPaths = {});
  // Removes the message filter.
  ~CAppDeviceImport() override;
  CAppDeviceImport(const CAppDeviceImport&) = delete;
  CAppDeviceImport& operator=(const CAppDeviceImport&) = delete;

  bool IsInitialised() override { return m_manager.GetAvailability() != 0; }
  // Registers for device events, makes the back ends and installs the
  // message filter through which the scanner sees the UI thread's posted
  // messages first (a message it takes goes no further).
  HRESULT Init(HWND owner) override;
  HRESULT EnumDevices(HWND owner, std::vector<ImportDeviceRecord>* devices) override;
  // Counts the device's pictures again; the manager's record of it, or null.
  void* OpenDevice(HWND owner, const ImportDeviceRecord& device) override;
  HRESULT StartTransfer(HWND owner, const ImportDeviceRecord& device, const std::string& folder, int move,
                        int enumerateAll, int includeFirst) override;
  // 1 when the device is in the last listing.
  int CheckDevice(int value, const ImportDeviceRecord& device) override;
  bool CheckPicture(const std::string& path, const ImportDeviceRecord& device) override;
  int IsDriveReady(int kind, const std::string& name) override;

  CDeviceImportManager& GetManager() { return m_manager; }

 private:
  ImportDeviceInfo* Find(const ImportDeviceRecord& device);

  CDeviceImportManager m_manager;
  FlashDiskPaths m_flashPaths;
  std::vector<ImportDeviceInfo> m_devices;
  int m_filter = 0;
};
