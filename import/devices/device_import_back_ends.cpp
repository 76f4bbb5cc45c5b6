/*
 * Adapts the camera, scanner and flash-disk sources to the interface the device import manager
 * works with, and hands them over as maker functions. Listing and previewing go straight to the
 * source object held by each back end. Transfers differ: the camera back end fills a parameter
 * block and starts a thread, while the scanner back end starts an acquisition whose pages come in
 * through offered messages. Event registration is a separate object whose lifetime is the
 * registration's lifetime.
 */
#include "import/devices/device_import_back_ends.h"

#include <memory>
#include <utility>

#include "import/devices/twain_import_source.h"
#include "import/devices/wia_callbacks.h"
#include "import/devices/wia_import_source.h"
#include "platform/com/com_runtime.h"
#include "platform/ui/window/message_filter.h"
#include "platform/ui/window/window.h"

namespace {

// How long the manager's end waits for a camera transfer thread.
constexpr std::uint32_t kCameraThreadStopMs = 10000;

// Appends copies, so the caller's list stays valid when the source enumerates again; null records
// are skipped.
void CopyImportRecords(const std::vector<std::unique_ptr<ImportDeviceInfo>>& from,
                       std::vector<ImportDeviceInfo>* devices) {
  for (const std::unique_ptr<ImportDeviceInfo>& record : from) {
    if (record) devices->push_back(*record);
  }
}

// Cameras: one source for listing, previews and deletion, and one thread object that carries a
// single transfer at a time. Transfer returns as soon as the thread has started, so S_OK there
// means started, not finished.
class CCameraBackEnd : public IDeviceImportBackEnd {
 public:
  HRESULT Init(HWND owner) override { return m_source.Init(owner); }
  void SetOwner(HWND owner) override { m_source.SetOwner(owner); }
  HRESULT List(std::vector<ImportDeviceInfo>* devices) override {
    const HRESULT hr = m_source.EnumDevices();
    if (FAILED(hr)) return hr;
    CopyImportRecords(m_source.Devices(), devices);
    return S_OK;
  }
  HRESULT Recount(ImportDeviceInfo* record) override { return m_source.CountPictures(record); }
  HRESULT Preview(DeviceImportState* state, const ImportDeviceInfo& record) override {
    return m_source.PreparePreview(state, record);
  }
  HRESULT Transfer(const std::shared_ptr<DeviceImportState>& state, HWND owner, const ImportDeviceInfo& record,
                   const std::string& folder, bool move, bool enumerateAll, bool includeFirst) override {
    if (m_thread.Running()) return kDeviceImportBusy;
    // The previous thread has ended: let go of it.
    m_thread.Stop(nullptr, 0);
    auto params = std::make_unique<WiaTransferParams>();
    params->state = state;
    params->managerFiles = m_source.WrittenFileList();
    params->deviceId = record.deviceId;
    params->owner = owner;
    params->enumerateAll = enumerateAll ? 1 : 0;
    params->includeFirst = includeFirst ? 1 : 0;
    params->move = move ? 1 : 0;
    params->folder = folder;
    return m_thread.Start(std::move(params)) ? S_OK : E_FAIL;
  }
  bool Delete(const std::string& path, const ImportDeviceInfo& record) override {
    return m_source.DeleteByName(path, record);
  }
  bool IsTransferring() override { return m_thread.Running(); }
  // Unlike the Stop in Transfer, which finds the thread already ended and waits 0 ms, this one may
  // meet a running transfer: it passes the state, a limit of 10 seconds and a message pump for the
  // wait.
  void Shutdown(DeviceImportState* state) override {
    m_thread.Stop(state, kCameraThreadStopMs, [] { PumpMessages(); });
  }

 private:
  CWiaImportSource m_source;
  CWiaTransferThread m_thread;
};

// Scanners: pages arrive through the UI thread's messages, which the
// source sees first.
class CScannerBackEnd : public IDeviceImportBackEnd {
 public:
  HRESULT Init(HWND owner) override { return m_source.Init(owner); }
  void SetOwner(HWND owner) override { m_source.SetOwner(owner); }
  HRESULT List(std::vector<ImportDeviceInfo>* devices) override {
    const HRESULT hr = m_source.EnumSources();
    if (FAILED(hr)) return hr;
    CopyImportRecords(m_source.Sources(), devices);
    return S_OK;
  }
  HRESULT Preview(DeviceImportState* state, const ImportDeviceInfo& record) override {
    return m_source.PreparePreview(state, record);
  }
  HRESULT Transfer(const std::shared_ptr<DeviceImportState>& /*state*/, HWND /*owner*/, const ImportDeviceInfo& record,
                   const std::string& folder, bool /*move*/, bool enumerateAll, bool /*includeFirst*/) override {
    // The source works with the owner from the last SetOwner, which the manager calls before each
    // transfer; move has no effect for scanned pages.
    return m_source.Acquire(record, folder, enumerateAll);
  }
  HRESULT OfferMessage(const MSG& message) override { return m_source.ProcessEvent(message); }

 private:
  CTwainImportSource m_source;
};

// The camera connect and disconnect events and the event class's factory,
// both dropped with this object.
class CCameraEventRegistration : public IDeviceEventRegistration {
 public:
  // Also cleans up after a Register that failed halfway: a cookie of 0 means no class object was
  // registered, and the callback may be null. The class object is revoked first, so COM hands out
  // no more event objects through it during the rest of the teardown.
  ~CCameraEventRegistration() override {
    if (m_cookie != 0) CoRevokeClassObject(m_cookie);
    m_factory.Release();
    if (m_callback) m_callback->ReleaseRegistrations();
    m_callback.Release();
  }
  HRESULT Register(HWND owner) {
    m_callback = new CWiaEventCallback(owner);
    HRESULT hr = m_callback->Register();
    if (FAILED(hr)) return hr;
    // std::addressof gives the address of the smart pointer itself, even where its class overloads
    // the & operator.
    if (!RegisterWiaEventClassFactory(owner, std::addressof(m_factory), &m_cookie)) return E_FAIL;
    return S_OK;
  }

 private:
  CComPtr<CWiaEventCallback> m_callback;
  CComPtr<IClassFactory> m_factory;
  DWORD m_cookie = 0;
};

}  // namespace

DeviceImportBackEnds MakeProgramDeviceImportBackEnds() {
  DeviceImportBackEnds backEnds;
  backEnds.wia = [] { return std::make_unique<CCameraBackEnd>(); };
  backEnds.twain = [] { return std::make_unique<CScannerBackEnd>(); };
  // The lambda supplies the default paths; a plain function pointer would lose the default
  // argument and not fit a maker without parameters.
  backEnds.flash = [] { return MakeFlashDiskBackEnd(); };
  backEnds.registerEvents = [](HWND owner, std::unique_ptr<IDeviceEventRegistration>* registration) {
    // The caller's pointer is filled on success alone; after a failure the object dies here and
    // its destructor undoes what was registered.
    auto made = std::make_unique<CCameraEventRegistration>();
    const HRESULT hr = made->Register(owner);
    if (SUCCEEDED(hr)) *registration = std::move(made);
    return hr;
  };
  return backEnds;
}
