#pragma once
// CDeviceImportManager brings pictures from devices into a folder: cameras
// (bit 1), scanners (bit 2) and USB flash disks (bit 4), each through a
// back end, behind one device list and one set of operations. Every notice
// goes to the owner window (the main frame in the program): WM_DEVICE_NOTIFY
// per picture written, WM_DEVICE_IMPORTED at the end of a transfer. The
// manager answers with HRESULTs and shows nothing.
//
// The camera transfer runs on a thread of its own; scanner pages arrive
// through the UI thread's messages (ProcessTwainMessage); the flash-disk
// copy runs in the caller's call and dispatches messages between files, so
// a call into the manager can arrive while it runs: such a call answers
// kDeviceImportBusy (0x800700AA) and changes nothing.
//
// UI thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "import/devices/flash_disk_source.h"
#include "import/devices/import_device_info.h"
#include "platform/win/types.h"

struct MSG;

// What the manager asks of one back end.
class IDeviceImportBackEnd {
 public:
  virtual ~IDeviceImportBackEnd() = default;
  // 0 when the back end can be used.
  virtual HRESULT Init(HWND owner) = 0;
  virtual void SetOwner(HWND owner) = 0;
  // Appends the back end's devices; a failure lists nothing.
  virtual HRESULT List(std::vector<ImportDeviceInfo>* devices) = 0;
  // Counts the record's pictures again.
  virtual HRESULT Recount(ImportDeviceInfo* /*record*/) { return S_OK; }
  // Replaces the state's preview with the device's first picture.
  virtual HRESULT Preview(DeviceImportState* state, const ImportDeviceInfo& record) = 0;
  // The state is shared, so that a transfer thread that outlives its wait
  // at the manager's end touches nothing that is gone.
  virtual HRESULT Transfer(const std::shared_ptr<DeviceImportState>& state, HWND owner, const ImportDeviceInfo& record,
                           const std::string& folder, bool move, bool enumerateAll, bool includeFirst) = 0;
  // Removes from the device the picture a written file came from.
  virtual bool Delete(const std::string& /*path*/, const ImportDeviceInfo& /*record*/) { return true; }
  // Offers a UI-thread message; 0 when the back end took it.
  virtual HRESULT OfferMessage(const MSG& /*message*/) { return E_FAIL; }
  // Whether a transfer of this back end is still running.
  virtual bool IsTransferring() { return false; }
  // Ends whatever still runs (the manager is going).
  virtual void Shutdown(DeviceImportState* /*state*/) {}
};

// The device event registration (connections and disconnections reported
// to the owner); dropping it revokes it.
class IDeviceEventRegistration {
 public:
  virtual ~IDeviceEventRegistration() = default;
};

// How the manager makes its back ends; an empty maker (or one that gives
// null) leaves that back end out.
struct DeviceImportBackEnds {
  std::function<std::unique_ptr<IDeviceImportBackEnd>()> wia;
  std::function<std::unique_ptr<IDeviceImportBackEnd>()> twain;
  std::function<std::unique_ptr<IDeviceImportBackEnd>()> flash;
  // Registers for device events on the owner window; fills `registration`
  // on success.
  std::function<HRESULT(HWND owner, std::unique_ptr<IDeviceEventRegistration>* registration)> registerEvents;
};

// The flash-disk back end over CFlashDiskSource.
std::unique_ptr<IDeviceImportBackEnd> MakeFlashDiskBackEnd(FlashDiskPaths paths = {});

class CDeviceImportManager {
 public:
  explicit CDeviceImportManager(DeviceImportBackEnds backEnds);
  // Ends a running camera transfer (bounded), deletes the back ends and
  // drops the event registration.
  ~CDeviceImportManager();
  CDeviceImportManager(const CDeviceImportManager&) = delete;
  CDeviceImportManager& operator=(const CDeviceImportManager&) = delete;

  // 1 when already registered; else 0 on success or the failure.
  HRESULT RegisterWiaEvents(HWND owner);
  // Makes the back ends; the availability gets each bit whose back end
  // initialised. 0.
  HRESULT Init(HWND owner);
  int GetAvailability() const { return m_availability; }

  // Flash disks, then cameras, sorted by picture count (most first, equal
  // counts keep their order), then scanners. 0 when one listing worked,
  // E_FAIL without a list, before Init or when none did.
  HRESULT EnumDevices(HWND owner, std::vector<ImportDeviceInfo>* devices);
  // Counts a camera's or flash disk's pictures again; the record's count
  // (0 for other kinds).
  int OpenDevice(HWND owner, ImportDeviceInfo* record);
  // Prepares the preview of the device's first picture (the previous
  // preview file is deleted).
  HRESULT SelectDevice(HWND owner, const ImportDeviceInfo& record);
  // Makes the folder, then: a camera transfer starts on its thread, a
  // scanner acquisition starts (its interface shown with enumerateAll), a
  // flash disk is copied (or moved) now. E_FAIL for an unknown kind or a
  // folder that cannot be made (the device is not touched then).
  HRESULT StartTransfer(HWND owner, const ImportDeviceInfo& record, const std::string& folder, bool move,
                        bool enumerateAll, bool includeFirst);
  // Removes from the device the picture the file at `path` came from; false
  // without a record; true for a kind without pictures to remove.
  bool CheckDevice(const std::string& path, const ImportDeviceInfo* record);
  // Lets the scanner back end look at a message: 0 when it took it; E_FAIL
  // without scanners.
  HRESULT ProcessTwainMessage(const MSG& message);

  const std::string& GetPreviewPath() const { return m_state->previewPath; }
  int GetPictureCount() const { return m_state->pictureCount.load(); }
  // 0 run, 2 pause, other values stop the running transfer.
  void SetTransferControl(int value) { m_state->transferControl = value; }
  int GetTransferControl() const { return m_state->transferControl.load(); }
  bool IsBusy() const { return m_busy > 0; }
  // Whether a transfer of a back end still runs (the camera's thread).
  bool IsTransferring() const;

 private:
  IDeviceImportBackEnd* BackEndOf(int kind) const;
  void SetOwners(HWND owner);

  DeviceImportBackEnds m_makers;
  std::unique_ptr<IDeviceImportBackEnd> m_wia;
  std::unique_ptr<IDeviceImportBackEnd> m_twain;
  std::unique_ptr<IDeviceImportBackEnd> m_flash;
  std::unique_ptr<IDeviceEventRegistration> m_events;
  std::shared_ptr<DeviceImportState> m_state = std::make_shared<DeviceImportState>();
  int m_availability = 0;
  int m_busy = 0;
};

// Whether a device can be read now: false for an empty name; a flash disk
// ("E:\(FLASHDISK)") when its drive is mounted and readable (a fresh drive
// model is asked); true for other kinds.
bool IsDriveReady(int kind, const std::string& name, const FlashDiskPaths& paths = {});
