/*
 * Keeps an in-process server's lifetime counts and writes its registry entries. Objects and server
 * locks are counted in two separate atomics, and the module may unload only when their sum is
 * zero. Registration builds on the CLSID key: the plain form writes the key and its
 * InprocServer32, and the full form clears the old tree, calls the plain form and then adds the
 * ProgID links. Registry status codes are turned into HRESULTs on the way out.
 */
#include "platform/com/server.h"

#include <dlfcn.h>

#include <filesystem>

#include "platform/registry/registry.h"

namespace {

std::atomic<ULONG> g_objects{0};
std::atomic<ULONG> g_serverLocks{0};

// Decrements unless already zero (then false); *after is the new value.
bool DecrementAboveZero(std::atomic<ULONG>& counter, ULONG* after) {
  // A plain fetch_sub at zero would wrap the unsigned count to its maximum and hold the module for
  // good. On failure compare_exchange_weak reloads current, so the loop tests the fresh value
  // against zero before trying again.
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
  // The size counts the NUL, so "Both" is stored as 5 bytes.
  return RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>(value.size() + 1));
}

std::string ClsidKeyName(REFCLSID clsid) { return "CLSID\\" + FormatGuid(clsid); }

}  // namespace

ULONG ModuleLock() { return g_objects.fetch_add(1, std::memory_order_acq_rel) + 1 + g_serverLocks.load(); }

ULONG ModuleUnlock() {
  ULONG after = 0;
  // At zero this leaves the count alone and after is 0, so an unmatched unlock has no effect.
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

// Two live objects and one server lock give 3.
ULONG ModuleLockCount() { return g_objects.load() + g_serverLocks.load(); }

HRESULT ModuleCanUnloadNow() { return ModuleLockCount() == 0 ? S_OK : S_FALSE; }

std::string ModulePathOf(const void* address) {
  Dl_info info{};
  // dladdr returns 0 when no loaded module contains the address; that and a missing file name both
  // give an empty string.
  if (!address || dladdr(address, &info) == 0 || !info.dli_fname || !*info.dli_fname) return {};
  std::error_code ec;
  // The loader may report a relative name, which is resolved against the current directory; if
  // that fails, the name is returned as reported.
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
  // Each step runs only if the ones before it succeeded, so status holds the first error and
  // inprocKey is used only once it has been opened.
  if (status == ERROR_SUCCESS) {
    status = RegCreateKeyEx(classKey, "InprocServer32", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &inprocKey, nullptr);
  }
  if (status == ERROR_SUCCESS) status = SetString(inprocKey, "", libraryPath);
  if (status == ERROR_SUCCESS && threadingModel && *threadingModel) {
    status = SetString(inprocKey, "ThreadingModel", threadingModel);
  }
  // Both handles are closed on success and failure alike; inprocKey is still null if its creation
  // was never reached.
  if (inprocKey) RegCloseKey(inprocKey);
  RegCloseKey(classKey);
  return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(static_cast<DWORD>(status));
}

HRESULT UnregisterInprocServer(REFCLSID clsid) {
  const LONG status = RegDeleteTree(HKEY_CLASSES_ROOT, ClsidKeyName(clsid).c_str());
  // A key that is already absent counts as success, so unregistering twice works.
  if (status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND) return S_OK;
  return HRESULT_FROM_WIN32(static_cast<DWORD>(status));
}

HRESULT RegisterComClass(const SComClassKeys& keys, const std::string& libraryPath) {
  // Removing the whole tree first keeps subkeys of an earlier registration, such as a TypeLib this
  // class no longer names, from surviving.
  UnregisterInprocServer(keys.clsid);
  HRESULT hr = RegisterInprocServer(keys.clsid, libraryPath, keys.threadingModel, keys.name);
  if (FAILED(hr)) return hr;
  using corvala::registry::WriteString;
  const std::string clsid = FormatGuid(keys.clsid);
  const std::string classKey = ClsidKeyName(keys.clsid);
  LONG status = ERROR_SUCCESS;
  // Captures status by reference and does nothing after a failure, so the calls below need no
  // checks of their own and the first error is the one returned.
  auto write = [&status](const std::string& key, const char* name, const std::string& value) {
    if (status == ERROR_SUCCESS) status = WriteString(HKEY_CLASSES_ROOT, key.c_str(), name, value);
  };
  if (!keys.progId.empty()) {
    write(keys.progId, "", keys.name);
    write(keys.progId + "\\CLSID", "", clsid);
    write(classKey + "\\ProgID", "", keys.progId);
  }
  if (!keys.versionIndependentProgId.empty()) {
    write(keys.versionIndependentProgId, "", keys.name);
    write(keys.versionIndependentProgId + "\\CLSID", "", clsid);
    // CurVer points at the versioned ProgID, so it is written only when there is one.
    if (!keys.progId.empty()) write(keys.versionIndependentProgId + "\\CurVer", "", keys.progId);
    write(classKey + "\\VersionIndependentProgID", "", keys.versionIndependentProgId);
  }
  // This creates a key without a value and bypasses write, so it must test status itself.
  if (status == ERROR_SUCCESS && keys.programmable) {
    HKEY key = nullptr;
    status = RegCreateKeyEx(HKEY_CLASSES_ROOT, (classKey + "\\Programmable").c_str(), 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (key) RegCloseKey(key);
  }
  if (keys.typeLib != GUID{}) write(classKey + "\\TypeLib", "", FormatGuid(keys.typeLib));
  return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(static_cast<DWORD>(status));
}

HRESULT UnregisterComClass(const SComClassKeys& keys) {
  for (const std::string& progId : {keys.progId, keys.versionIndependentProgId}) {
    // An empty ProgID is skipped, so the tree delete is never asked to act on HKEY_CLASSES_ROOT
    // with an empty subkey name.
    if (!progId.empty()) RegDeleteTree(HKEY_CLASSES_ROOT, progId.c_str());
  }
  return UnregisterInprocServer(keys.clsid);
}
