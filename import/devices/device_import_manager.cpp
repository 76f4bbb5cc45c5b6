/*
 * Routes each request to the back end of the record's kind and guards the shared transfer state
 * against overlapping calls. Init makes the back ends and collects their availability bits, and
 * the listing, preview and transfer calls depend on it having run. Calls that may dispatch
 * messages raise a busy count, and calls arriving meanwhile are refused before they change
 * anything. Work that goes on after such a call has returned is found by asking the back ends
 * themselves. The preview path, picture count and transfer control live in one shared state object
 * that is passed to the back ends.
 */
#include "import/devices/device_import_manager.h"

#include <algorithm>
#include <filesystem>

#include "platform/win/trace_file.h"
#include "platform/win/text.h"

namespace {

// A busy mark for the length of a call that dispatches messages.
class CImportBusyScope {
 public:
  // The destructor lowers the count on each way out, exceptions included, so a failed call cannot
  // leave the manager busy for good.
  explicit CImportBusyScope(int* busy) : m_busy(busy) { ++*m_busy; }
  ~CImportBusyScope() { --*m_busy; }
  CImportBusyScope(const CImportBusyScope&) = delete;
  CImportBusyScope& operator=(const CImportBusyScope&) = delete;

 private:
  int* m_busy;
};

// The copy runs to its end inside Transfer, so a plain state pointer is enough and IsTransferring
// keeps its default of false; the manager's busy count covers the running copy.
class CFlashDiskBackEnd : public IDeviceImportBackEnd {
 public:
  explicit CFlashDiskBackEnd(FlashDiskPaths paths) : m_source(std::move(paths)) {}
  HRESULT Init(HWND /*owner*/) override { return S_OK; }
  void SetOwner(HWND /*owner*/) override {}
  HRESULT List(std::vector<ImportDeviceInfo>* devices) override {
    const HRESULT hr = m_source.EnumDrives();
    if (FAILED(hr)) return hr;
    devices->insert(devices->end(), m_source.GetDrives().begin(), m_source.GetDrives().end());
    return S_OK;
  }
  HRESULT Recount(ImportDeviceInfo* record) override { return m_source.CountPictures(record); }
  HRESULT Preview(DeviceImportState* state, const ImportDeviceInfo& record) override {
    return m_source.PreparePreview(state, record);
  }
  HRESULT Transfer(const std::shared_ptr<DeviceImportState>& state, HWND owner, const ImportDeviceInfo& record,
                   const std::string& folder, bool move, bool /*enumerateAll*/, bool /*includeFirst*/) override {
    return m_source.CopyPictures(state.get(), owner, record, folder, move);
  }
  bool Delete(const std::string& path, const ImportDeviceInfo& /*record*/) override {
    return m_source.DeleteMatching(path);
  }

 private:
  CFlashDiskSource m_source;
};

}  // namespace

std::unique_ptr<IDeviceImportBackEnd> MakeFlashDiskBackEnd(FlashDiskPaths paths) {
  return std::make_unique<CFlashDiskBackEnd>(std::move(paths));
}

CDeviceImportManager::CDeviceImportManager(DeviceImportBackEnds backEnds) : m_makers(std::move(backEnds)) {}

// Running work is ended before any back end is deleted. The preview file goes last, when the back
// ends that could write or replace it have been deleted.
CDeviceImportManager::~CDeviceImportManager() {
  for (IDeviceImportBackEnd* backEnd : {m_wia.get(), m_twain.get(), m_flash.get()}) {
    if (backEnd != nullptr) backEnd->Shutdown(m_state.get());
  }
  m_wia.reset();
  m_twain.reset();
  m_flash.reset();
  m_events.reset();
  std::error_code ec;
  if (!m_state->previewPath.empty()) std::filesystem::remove(m_state->previewPath, ec);
}

HRESULT CDeviceImportManager::RegisterWiaEvents(HWND owner) {
  // 1 is a success code, so a repeated registration passes a FAILED test while a caller can still
  // tell it from a new one.
  if (m_events) return 1;
  if (!m_makers.registerEvents) return E_FAIL;
  std::unique_ptr<IDeviceEventRegistration> registration;
  const HRESULT hr = m_makers.registerEvents(owner, &registration);
  if (FAILED(hr)) return hr;
  // A success without an object counts as a failure, since nothing would be held to revoke later.
  if (!registration) return E_FAIL;
  m_events = std::move(registration);
  return S_OK;
}

HRESULT CDeviceImportManager::Init(HWND owner) {
  if (m_busy > 0) return kDeviceImportBusy;
  m_availability = 0;
  // The old back end is destroyed before its successor is made, so two never exist side by side.
  // One that fails Init is dropped, which keeps the slot and its bit in step: cameras and flash
  // disks without scanners give 1 | 4 = 5.
  auto make = [owner](const std::function<std::unique_ptr<IDeviceImportBackEnd>()>& maker,
                      std::unique_ptr<IDeviceImportBackEnd>* slot) {
    slot->reset();
    if (maker) *slot = maker();
    if (*slot && FAILED((*slot)->Init(owner))) slot->reset();
    return *slot != nullptr;
  };
  if (make(m_makers.wia, &m_wia)) m_availability |= kDeviceKindWia;
  if (make(m_makers.twain, &m_twain)) m_availability |= kDeviceKindTwain;
  if (make(m_makers.flash, &m_flash)) m_availability |= kDeviceKindFlashDisk;
  return S_OK;
}

// Expects exactly one kind; a combination of bits ends in the default case and gives null.
IDeviceImportBackEnd* CDeviceImportManager::BackEndOf(int kind) const {
  switch (kind) {
    case kDeviceKindWia:
      return m_wia.get();
    case kDeviceKindTwain:
      return m_twain.get();
    case kDeviceKindFlashDisk:
      return m_flash.get();
    default:
      return nullptr;
  }
}

void CDeviceImportManager::SetOwners(HWND owner) {
  for (IDeviceImportBackEnd* backEnd : {m_wia.get(), m_twain.get(), m_flash.get()}) {
    if (backEnd != nullptr) backEnd->SetOwner(owner);
  }
}

HRESULT CDeviceImportManager::EnumDevices(HWND owner, std::vector<ImportDeviceInfo>* devices) {
  if (devices == nullptr || m_availability == 0) return E_FAIL;
  if (m_busy > 0) return kDeviceImportBusy;
  SetOwners(owner);
  devices->clear();
  bool listed = false;
  auto list = [&](IDeviceImportBackEnd* backEnd) {
    if (backEnd == nullptr) return;
    // Each back end fills a list of its own, so entries added before a failure do not reach the
    // caller.
    std::vector<ImportDeviceInfo> found;
    if (FAILED(backEnd->List(&found))) return;
    listed = true;
    devices->insert(devices->end(), found.begin(), found.end());
  };
  list(m_flash.get());
  list(m_wia.get());
  // Most pictures first; equal counts keep flash disks before cameras, each
  // in listing order.
  std::stable_sort(devices->begin(), devices->end(), [](const ImportDeviceInfo& a, const ImportDeviceInfo& b) {
    return a.pictureCount > b.pictureCount;
  });
  // Scanners are appended after the sort and therefore stay at the end whatever their counts. With
  // flash disks of 12 and 12 pictures and a camera of 40, the order is camera, first disk, second
  // disk, scanners.
  list(m_twain.get());
  for (ImportDeviceInfo& device : *devices) {
    // Cut on a character boundary.
    if (device.name.size() > kDeviceNameLimit) device.name = CutUtf8(device.name, kDeviceNameLimit);
  }
  return listed ? S_OK : E_FAIL;
}

int CDeviceImportManager::OpenDevice(HWND owner, ImportDeviceInfo* record) {
  if (record == nullptr || m_busy > 0) return 0;
  SetOwners(owner);
  if (record->kind != kDeviceKindWia && record->kind != kDeviceKindFlashDisk) return 0;
  IDeviceImportBackEnd* backEnd = BackEndOf(record->kind);
  if (backEnd == nullptr) return 0;
  // A failed count is stored as 0, so the record does not keep the number from an earlier listing.
  if (FAILED(backEnd->Recount(record))) record->pictureCount = 0;
  return record->pictureCount;
}

HRESULT CDeviceImportManager::SelectDevice(HWND owner, const ImportDeviceInfo& record) {
  if (m_busy > 0) return kDeviceImportBusy;
  SetOwners(owner);
  IDeviceImportBackEnd* backEnd = BackEndOf(record.kind);
  if (backEnd == nullptr) return E_FAIL;
  // The scanner's preview dispatches messages while it waits for its page.
  CImportBusyScope busy(&m_busy);
  return backEnd->Preview(m_state.get(), record);
}

HRESULT CDeviceImportManager::StartTransfer(HWND owner, const ImportDeviceInfo& record, const std::string& folder,
                                            bool move, bool enumerateAll, bool includeFirst) {
  if (m_busy > 0) return kDeviceImportBusy;
  SetOwners(owner);
  IDeviceImportBackEnd* backEnd = BackEndOf(record.kind);
  if (backEnd == nullptr) return E_FAIL;
  // The busy count has already dropped when a camera transfer goes on in its thread, so the back
  // end is asked as well.
  if (backEnd->IsTransferring()) return kDeviceImportBusy;
  // Clears a stop or pause left from an earlier transfer, which would otherwise hold up or end
  // this one at once. It comes after the busy tests, so a refused call does not resume a paused
  // transfer.
  m_state->transferControl = kTransferRun;
  std::error_code ec;
  if (folder.empty()) return E_FAIL;
  // The error is not looked at here: the folder test that follows decides, and it also accepts a
  // folder that existed before.
  std::filesystem::create_directories(folder, ec);
  if (!std::filesystem::is_directory(folder, ec)) {
    WriteTrace(0, "The import folder %s could not be made\n", folder.c_str());
    return E_FAIL;
  }
  CImportBusyScope busy(&m_busy);
  return backEnd->Transfer(m_state, owner, record, folder, move, enumerateAll, includeFirst);
}

bool CDeviceImportManager::IsTransferring() const {
  for (IDeviceImportBackEnd* backEnd : {m_wia.get(), m_twain.get(), m_flash.get()}) {
    if (backEnd != nullptr && backEnd->IsTransferring()) return true;
  }
  // The count is also raised during SelectDevice, so a preview in progress gives true as well.
  return m_busy > 0;
}

bool CDeviceImportManager::CheckDevice(const std::string& path, const ImportDeviceInfo* record) {
  if (record == nullptr) return false;
  if (m_busy > 0) return false;
  // Scanner records are answered before the lookup, so the result does not depend on the scanner
  // back end being present.
  if (record->kind != kDeviceKindWia && record->kind != kDeviceKindFlashDisk) return true;
  IDeviceImportBackEnd* backEnd = BackEndOf(record->kind);
  if (backEnd == nullptr) return false;
  return backEnd->Delete(path, *record);
}

HRESULT CDeviceImportManager::ProcessTwainMessage(const MSG& message) {
  // The busy count is not tested here, because the scanner needs its messages while a preview is
  // waiting for a page.
  if ((m_availability & kDeviceKindTwain) == 0 || !m_twain) return E_FAIL;
  try {
    return m_twain->OfferMessage(message);
  } catch (...) {
    // An exception gives the same answer as a message that was not taken, and it does not travel
    // into the caller's message handling.
    return E_FAIL;
  }
}

bool IsDriveReady(int kind, const std::string& name, const FlashDiskPaths& paths) {
  if (name.empty()) return false;
  if (kind != kDeviceKindFlashDisk) return true;
  // The first character is the drive letter: "E:\(FLASHDISK)" asks for E.
  return IsFlashDriveReady(name[0], paths);
}
