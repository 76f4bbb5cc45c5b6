/*
 * Forwards object creation to CoCreateInstance and registers an in-process server when its class
 * is not yet registered to that library. Paths are compared in canonical form, so symbolic links
 * do not force a new registration.
 */
#include "platform/com/activation.h"

#include <dlfcn.h>

#include <filesystem>
#include <optional>

#include "platform/com/server.h"
#include "platform/registry/registry.h"

HRESULT CobindCoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD clsctx, REFIID riid, void** out) {
  return CoCreateInstance(clsid, outer, clsctx, riid, out);
}

HRESULT EnsureInprocServerRegistered(const std::string& libraryPath, REFCLSID probe) {
  std::error_code error;
  const std::filesystem::path canonical = std::filesystem::canonical(libraryPath, error);
  if (error) return CO_E_DLLNOTFOUND;
  const std::string key = "CLSID\\" + FormatGuid(probe) + "\\InprocServer32";
  const std::optional<std::string> named = corvala::registry::ReadString(HKEY_CLASSES_ROOT, key.c_str(), "");
  if (named) {
    // weakly_canonical accepts a path that no longer exists, so a stale entry leads to
    // registration.
    const std::filesystem::path registered = std::filesystem::weakly_canonical(*named, error);
    if (!error && registered == canonical) return S_FALSE;
  }
  void* handle = dlopen(canonical.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return CO_E_DLLNOTFOUND;
  auto registerServer = reinterpret_cast<PFN_DllRegisterServer>(dlsym(handle, "DllRegisterServer"));
  const HRESULT hr = registerServer ? registerServer() : CO_E_ERRORINDLL;
  // Only after the call, because registerServer points into the library.
  dlclose(handle);
  return hr;
}
