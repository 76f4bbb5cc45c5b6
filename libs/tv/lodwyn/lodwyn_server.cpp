// The lodwyn server's exports: the class object of ryxLodwyn and its
// registration (class, ProgIDs with CurVer, no threading model: the
// object is free-threaded through its own locks).

#include "idl/lodwyn.h"
#include "libs/tv/lodwyn/recorder_control.h"
#include "platform/com/server.h"
#include "platform/registry/registry.h"

namespace {

// WriteString reports success as 0; any other result becomes the one registry error that
// DllRegisterServer can return.
HRESULT WriteLodwynKey(const std::string& key, const char* name, const std::string& value) {
  return corvala::registry::WriteString(HKEY_CLASSES_ROOT, key.c_str(), name, value) == 0 ? S_OK
                                                                                         : REGDB_E_WRITEREGDB;
}

}  // namespace

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** out) {
  if (clsid == CLSID_ryxLodwyn) return CComClassFactory<CRecorderControl>::Create(riid, out);
  // COM expects the out pointer to be null when a class object is refused.
  if (out) *out = nullptr;
  return CLASS_E_CLASSNOTAVAILABLE;
}

STDAPI DllCanUnloadNow() { return ModuleCanUnloadNow(); }

STDAPI DllRegisterServer() {
  // This comes first, and if it fails none of the keys below are written.
  HRESULT hr = RegisterInprocServer(CLSID_ryxLodwyn, ThisModulePath(), nullptr, kLodwynClassName);
  if (FAILED(hr)) return hr;
  const std::string clsid = FormatGuid(CLSID_ryxLodwyn);
  const std::string classKey = "CLSID\\" + clsid;
  const std::string versioned = kLodwynProgId;
  const std::string independent = kLodwynVersionIndependentProgId;
  // All eight writes run, in this order, while the array is being filled. One failure does not
  // stop the later ones, and keys already written stay; the loop below only picks the first error
  // to return.
  const HRESULT steps[] = {
      WriteLodwynKey(classKey + "\\ProgID", "", versioned),
      WriteLodwynKey(classKey + "\\VersionIndependentProgID", "", independent),
      WriteLodwynKey(classKey + "\\TypeLib", "", FormatGuid(LIBID_LODWYNLib)),
      WriteLodwynKey(versioned, "", kLodwynClassName),
      WriteLodwynKey(versioned + "\\CLSID", "", clsid),
      WriteLodwynKey(independent, "", kLodwynClassName),
      WriteLodwynKey(independent + "\\CLSID", "", clsid),
      WriteLodwynKey(independent + "\\CurVer", "", versioned),
  };
  for (HRESULT step : steps) {
    if (FAILED(step)) return step;
  }
  return S_OK;
}

STDAPI DllUnregisterServer() {
  // The results of both ProgID deletions are ignored, so a key that is already gone does not keep
  // the class itself from being unregistered. Only that last step decides the result.
  RegDeleteTree(HKEY_CLASSES_ROOT, kLodwynProgId);
  RegDeleteTree(HKEY_CLASSES_ROOT, kLodwynVersionIndependentProgId);
  return UnregisterInprocServer(CLSID_ryxLodwyn);
}
