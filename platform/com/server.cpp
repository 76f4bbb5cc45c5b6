#include "platform/com/server.h"

#include <dlfcn.h>

#include <filesystem>

#include "platform/registry/registry.h"

namespace {

std::atomic<ULONG> g_objects{0};
std::atomic<ULONG> g_serverLocks{0};

// Decrements unless already zero (then false); *after is the new value.
bool DecrementAboveZero(std::atomic<ULONG>& counter, ULONG* after) {
  ULONG current = counter.load(std::memory_order_relaxed);
  while (current > 0) {
    if (counter.compare_exchange_weak(current, current - 1, std::memory_order_acq_rel)) {
      *after = current - 1;
      return true;
    }
  }
  *after = 0;
  return false;
}

// Writes a string value (stored with its terminating NUL).
LONG SetString(HKEY key, const char* name, const std::string& value) {
  return RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>(value.size() + 1));
}

std::string ClsidKeyName(REFCLSID clsid) { return "CLSID\\" + FormatGuid(clsid); }

}  // namespace

ULONG ModuleLock() { return g_objects.fetch_add(1, std::memory_order_acq_rel) + 1 + g_serverLocks.load(); }

ULONG ModuleUnlock() {
  ULONG after = 0;
  DecrementAboveZero(g_objects, &after);
  return after + g_serverLocks.load();
}

HRESULT ModuleLockServer(BOOL lock) {
  if (lock) {
    g_serverLocks.fetch_add(1, std::memory_order_acq_rel);
    return S_OK;
  }
  ULONG after = 0;
  return DecrementAboveZero(g_serverLocks, &after) ? S_OK : E_UNEXPECTED;
}

ULONG ModuleLockCount() { return g_objects.load() + g_serverLocks.load(); }

HRESULT ModuleCanUnloadNow() { return ModuleLockCount() == 0 ? S_OK : S_FALSE; }

std::string ModulePathOf(const void* address) {
  Dl_info info{};
  if (!address || dladdr(address, &info) == 0 || !info.dli_fname || !*info.dli_fname) return {};
  std::error_code ec;
  std::filesystem::path path = std::filesystem::absolute(info.dli_fname, ec);
  if (ec) return info.dli_fname;
  return path.lexically_normal().string();
}

std::string ThisModulePath() {
  // The counter is a hidden object of this very library.
  return ModulePathOf(&g_objects);
}

HRESULT RegisterInprocServer(REFCLSID clsid, const std::string& libraryPath, const char* threadingModel,
                             const std::string& friendlyName) {
  if (libraryPath.empty()) return E_INVALIDARG;
  HKEY classKey = nullptr;
  LONG status = RegCreateKeyEx(HKEY_CLASSES_ROOT, ClsidKeyName(clsid).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                               nullptr, &classKey, nullptr);
  if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(static_cast<DWORD>(status));

  HKEY inprocKey = nullptr;
  status = SetString(classKey, "", friendlyName);
  if (status == ERROR_SUCCESS) {
    status = RegCreateKeyEx(classKey, "InprocServer32", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &inprocKey, nullptr);
  }
  if (status == ERROR_SUCCESS) status = SetString(inprocKey, "", libraryPath);
  if (status == ERROR_SUCCESS && threadingModel && *threadingModel) {
    status = SetString(inprocKey, "ThreadingModel", threadingModel);
  }
  if (inprocKey) RegCloseKey(inprocKey);
  RegCloseKey(classKey);
  return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(static_cast<DWORD>(status));
}

HRESULT UnregisterInprocServer(REFCLSID clsid) {
  const LONG status = RegDeleteTree(HKEY_CLASSES_ROOT, ClsidKeyName(clsid).c_str());
  if (status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND) return S_OK;
  return HRESULT_FROM_WIN32(static_cast<DWORD>(status));
}
