/*
 * Looks up a camera by name among the records of the last device listing and has the manager open
 * it or copy its pictures into a new dated folder. RefreshDevices has to run first, because the
 * lookups read only the stored records, and OpenCamera has to run before Transfer, because it
 * picks the folder Transfer passes on. On destruction the whole base folder, with every dated
 * folder in it, goes to the trash hook.
 */
#include "capture/base/camera_import.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/shell/file_operations.h"
#include "platform/win/temp_file.h"
#include "platform/win/text.h"

namespace {

bool CameraFolderExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

}  // namespace

// Fills each empty hook with its default, so the other methods call the hooks without testing
// them.
CCameraImport::CCameraImport(IDeviceImportManager* manager, Hooks hooks)
    : m_manager(manager), m_hooks(std::move(hooks)) {
  if (!m_hooks.random) m_hooks.random = [] { return std::rand(); };
  if (!m_hooks.localDate) {
    m_hooks.localDate = [] {
      std::time_t now = std::time(nullptr);
      std::tm local{};
      localtime_r(&now, &local);
      return local;
    };
  }
  if (!m_hooks.trash) {
    m_hooks.trash = [](const std::string& folder) {
      std::string failed;
      MoveToTrash({folder}, &failed);
    };
  }
}

CCameraImport::~CCameraImport() {
  m_devices.clear();
  const std::string base = CapturesBaseFolder();
  if (CameraFolderExists(base)) m_hooks.trash(base);
}

std::string CCameraImport::CapturesBaseFolder() {
  // In the user's own temporary folder: no other user can see the pictures
  // or make the folder first.
  return GetTempPath() + "Brannock Captures";
}

std::string CCameraImport::MakeDatedFolder() {
  const std::string base = CapturesBaseFolder();
  std::error_code ec;
  std::filesystem::create_directories(base, ec);
  // The double remainder keeps the suffix within 0 to 99 for a negative random value too: -7 gives
  // -7, then 93.
  m_suffix = std::to_string(((m_hooks.random() % 100) + 100) % 100);
  const std::tm date = m_hooks.localDate();
  char name[64];
  std::snprintf(name, sizeof name, "%4d-%02d-%02d_", date.tm_year + 1900, date.tm_mon + 1, date.tm_mday);
  std::string folder = CutUtf8(base + "/" + name + m_suffix, 255);
  std::string candidate = folder;
  // A taken name gets a counter straight after the suffix: "2026-12-10_7" becomes "2026-12-10_72",
  // then "2026-12-10_73". The name is only picked here; OpenCamera makes the folder.
  for (int n = 2; CameraFolderExists(candidate); ++n) candidate = folder + std::to_string(n);
  return candidate;
}

int CCameraImport::RefreshDevices() {
  if (!m_manager) return 0;
  if (!m_manager->IsInitialised() && FAILED(m_manager->Init(m_owner))) return 0;
  std::vector<ImportDeviceRecord> devices;
  devices.reserve(8);
  const HRESULT hr = m_manager->EnumDevices(m_owner, &devices);
  // The old records are replaced even when the listing failed, so a pointer from an earlier
  // GetCamera is no longer valid after this.
  m_devices = std::move(devices);
  m_haveDevices = true;
  return SUCCEEDED(hr) && !m_devices.empty() ? 1 : 0;
}

const ImportDeviceRecord* CCameraImport::FindCamera() const {
  for (const ImportDeviceRecord& device : m_devices) {
    if (device.kind == kImportDeviceFlashDisk || device.kind == kImportDeviceTwain) continue;
    // A part of the device name is enough. An empty camera name is found in every name and so
    // picks the first device that is neither flash disk nor TWAIN.
    if (device.name.find(m_cameraName) != std::string::npos) return &device;
  }
  return nullptr;
}

void* CCameraImport::OpenCamera() {
  if (!m_manager) return nullptr;
  m_captureFolder = MakeDatedFolder();
  std::error_code ec;
  std::filesystem::create_directories(m_captureFolder, ec);
  // By now the new folder exists and m_captureFolder names it, even when null is returned.
  if (!m_haveDevices) return nullptr;
  const ImportDeviceRecord* camera = FindCamera();
  return camera ? m_manager->OpenDevice(m_owner, *camera) : nullptr;
}

// Only 1 means started. A missing camera, a WIA device that is not ready and a failed WIA start
// give 0, while a failed start of another kind gives E_FAIL.
HRESULT CCameraImport::Transfer() {
  if (!m_manager || !m_haveDevices) return 0;
  const ImportDeviceRecord* camera = FindCamera();
  if (!camera) return 0;
  if (camera->kind == kImportDeviceWia) {
    m_lastKind = camera->kind;
    if (!m_manager->IsDriveReady(camera->kind, camera->name)) return 0;
    return SUCCEEDED(m_manager->StartTransfer(m_owner, *camera, m_captureFolder, 0, 1, 1)) ? 1 : 0;
  }
  if (FAILED(m_manager->StartTransfer(m_owner, *camera, m_captureFolder, 0, 0, 0))) return E_FAIL;
  return 1;
}

int CCameraImport::CheckCamera(int value) {
  if (!m_manager) return 0;
  for (const ImportDeviceRecord& device : m_devices) {
    // Unlike FindCamera, this needs the full name and skips no device kind.
    if (device.name == m_cameraName) return m_manager->CheckDevice(value, device) ? 1 : 0;
  }
  return 0;
}

bool CCameraImport::DeletePicture(const std::string& path) {
  const ImportDeviceRecord* camera = m_manager ? FindCamera() : nullptr;
  return camera != nullptr && m_manager->CheckPicture(path, *camera);
}
