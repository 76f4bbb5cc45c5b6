/*
 * Keeps the last device listing and looks up the caller's name-and-kind records in it before
 * handing work to the manager. EnumDevices must therefore have run before a device can be opened,
 * checked or transferred from; until then the lookups find nothing.
 */
#include "app/app_device_import.h"

#include <utility>

#include "platform/ui/window/message_filter.h"

CAppDeviceImport::CAppDeviceImport(DeviceImportBackEnds backEnds, FlashDiskPaths flashPaths)
    : m_manager(std::move(backEnds)), m_flashPaths(std::move(flashPaths)) {}

// The filter's callback holds this object's address, so it must be gone before the members are
// destroyed.
CAppDeviceImport::~CAppDeviceImport() {
  if (m_filter != 0) RemoveMessageFilter(m_filter);
}

HRESULT CAppDeviceImport::Init(HWND owner) {
  // Without device events the devices are still listed when asked.
  m_manager.RegisterWiaEvents(owner);
  const HRESULT hr = m_manager.Init(owner);
  // A second Init keeps the filter already installed; 0 stands for none. The filter goes in even
  // when the manager's Init failed.
  if (m_filter == 0) {
    m_filter = InstallMessageFilter(
        [this](const MSG& message) { return m_manager.ProcessTwainMessage(message) == S_OK; });
  }
  return hr;
}

HRESULT CAppDeviceImport::EnumDevices(HWND owner, std::vector<ImportDeviceRecord>* devices) {
  if (devices == nullptr) return E_FAIL;
  std::vector<ImportDeviceInfo> listed;
  const HRESULT hr = m_manager.EnumDevices(owner, &listed);
  // Busy leaves both the kept listing and the caller's vector as they were; after any other
  // result, failures included, both are replaced by what was listed.
  if (hr == kDeviceImportBusy) return hr;
  m_devices = std::move(listed);
  devices->clear();
  for (const ImportDeviceInfo& info : m_devices) devices->push_back({info.name, info.kind, info.pictureCount});
  return hr;
}

// The first match wins when two devices share name and kind. The pointer leads into m_devices and
// lasts until the next listing replaces it.
ImportDeviceInfo* CAppDeviceImport::Find(const ImportDeviceRecord& device) {
  for (ImportDeviceInfo& info : m_devices) {
    if (info.kind == device.kind && info.name == device.name) return &info;
  }
  return nullptr;
}

void* CAppDeviceImport::OpenDevice(HWND owner, const ImportDeviceRecord& device) {
  ImportDeviceInfo* info = Find(device);
  if (info == nullptr) return nullptr;
  m_manager.OpenDevice(owner, info);
  return info;
}

HRESULT CAppDeviceImport::StartTransfer(HWND owner, const ImportDeviceRecord& device, const std::string& folder,
                                        int move, int enumerateAll, int includeFirst) {
  ImportDeviceInfo* info = Find(device);
  if (info == nullptr) return E_FAIL;
  return m_manager.StartTransfer(owner, *info, folder, move != 0, enumerateAll != 0, includeFirst != 0);
}

int CAppDeviceImport::CheckDevice(int /*value*/, const ImportDeviceRecord& device) {
  return Find(device) != nullptr ? 1 : 0;
}

bool CAppDeviceImport::CheckPicture(const std::string& path, const ImportDeviceRecord& device) {
  ImportDeviceInfo* info = Find(device);
  return info != nullptr && m_manager.CheckDevice(path, info);
}

int CAppDeviceImport::IsDriveReady(int kind, const std::string& name) {
  // The leading :: reaches the free function, which the member of the same name hides.
  return ::IsDriveReady(kind, name, m_flashPaths) ? 1 : 0;
}
