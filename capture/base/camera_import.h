#pragma once
// CCameraImport: finds the web camera among the picture devices of the
// device import manager and transfers its pictures into a dated folder
// ("2026-12-10_7") under the temporary captures folder
// ($TMPDIR/Brannock Captures), which goes to the trash with the object.

#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "platform/win/types.h"

// Picture device kinds of the device import manager.
inline constexpr int kImportDeviceWia = 1;
inline constexpr int kImportDeviceTwain = 2;
inline constexpr int kImportDeviceFlashDisk = 4;

struct ImportDeviceRecord {
  std::string name;
  int kind = 0;
  int pictures = 0;
};

// What the import uses of the device import manager.
class IDeviceImportManager {
 public:
  virtual ~IDeviceImportManager() = default;
  virtual bool IsInitialised() = 0;
  virtual HRESULT Init(HWND owner) = 0;
  // Fills `devices` with the records of the available back-ends.
  virtual HRESULT EnumDevices(HWND owner, std::vector<ImportDeviceRecord>* devices) = 0;
  // Attaches the device to the owner window; the object is the manager's,
  // handed back to the caller unchanged.
  virtual void* OpenDevice(HWND owner, const ImportDeviceRecord& device) = 0;
  virtual HRESULT StartTransfer(HWND owner, const ImportDeviceRecord& device, const std::string& folder, int option1,
                                int option2, int option3) = 0;
  virtual int CheckDevice(int value, const ImportDeviceRecord& device) = 0;
  // Removes from the device the picture that the file at `path` was
  // written from; false when nothing was removed.
  virtual bool CheckPicture(const std::string& /*path*/, const ImportDeviceRecord& /*device*/) { return false; }
  virtual int IsDriveReady(int kind, const std::string& name) = 0;
};

class CCameraImport {
 public:
  struct Hooks {
    std::function<int()> random;           // the dated folder's suffix source
    std::function<std::tm()> localDate;    // today
    std::function<void(const std::string&)> trash;  // removes the captures folder
  };

  // A null manager stands for "no device centre": every call answers 0 or
  // null. Hooks left empty use rand(), the local time and the desktop's
  // trash.
  explicit CCameraImport(IDeviceImportManager* manager, Hooks hooks = {});
  ~CCameraImport();
  CCameraImport(const CCameraImport&) = delete;
  CCameraImport& operator=(const CCameraImport&) = delete;

  void SetOwner(HWND owner) { m_owner = owner; }
  void SetDeviceName(const std::string& name) { m_cameraName = name; }

  // Lists the devices again; 1 when that worked and found one.
  int RefreshDevices();
  // Makes the capture folder anew and attaches the camera; null when there
  // is no camera.
  void* OpenCamera();
  // Starts the transfer of the camera's pictures into the capture folder;
  // 1 once started.
  HRESULT Transfer();
  // The manager's check of the device named exactly as the camera; 0 (not
  // asking) when there is none.
  int CheckCamera(int value);
  // The camera device (the first picture device whose name contains the
  // camera name) of the last refresh; null when none.
  const ImportDeviceRecord* GetCamera() const { return FindCamera(); }
  // Removes from that camera the picture the file at `path` came from.
  bool DeletePicture(const std::string& path);

  // The base folder of the captures and the dated folder of the last
  // OpenCamera.
  static std::string CapturesBaseFolder();
  const std::string& CaptureFolder() const { return m_captureFolder; }
  // Makes the base folder and picks the dated folder's name.
  std::string MakeDatedFolder();

 private:
  const ImportDeviceRecord* FindCamera() const;

  IDeviceImportManager* m_manager;
  Hooks m_hooks;
  HWND m_owner = nullptr;
  std::string m_cameraName;
  std::string m_suffix;
  std::string m_captureFolder;
  int m_lastKind = 0;
  bool m_haveDevices = false;
  std::vector<ImportDeviceRecord> m_devices;
};
