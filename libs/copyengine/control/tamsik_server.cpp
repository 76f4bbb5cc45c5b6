// The disc copy server's exports: the class object of TamsikControl and its
// registration (class, ProgIDs with CurVer, threading model "Both", type
// library). The class key is re-created whole on registration; the CLSID
// key above it is never removed.

#include "idl/tamsik.h"
#include "libs/copyengine/control/tamsik_control.h"
#include "platform/com/server.h"
#include "platform/registry/registry.h"

namespace {

HRESULT WriteKey(const std::string& key, const char* name, const std::string& value) {
  return corvala::registry::WriteString(HKEY_CLASSES_ROOT, key.c_str(), name, value) == 0 ? S_OK
                                                                                         : REGDB_E_WRITEREGDB;
}

const std::string kTypeLibKey = "TypeLib\\" + FormatGuid(LIBID_TAMSIKLib);

}  // namespace

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** out) {
  if (clsid == CLSID_TamsikControl) return CComClassFactory<CTamsikControl>::Create(riid, out);
  if (out) *out = nullptr;
  return CLASS_E_CLASSNOTAVAILABLE;
}

STDAPI DllCanUnloadNow() { return ModuleCanUnloadNow(); }

STDAPI DllRegisterServer() {
  UnregisterInprocServer(CLSID_TamsikControl);
  HRESULT hr = RegisterInprocServer(CLSID_TamsikControl, ThisModulePath(), "Both", kTamsikClassName);
  if (FAILED(hr)) return hr;
  const std::string clsid = FormatGuid(CLSID_TamsikControl);
  const std::string classKey = "CLSID\\" + clsid;
  const std::string versioned = kTamsikProgId;
  const std::string independent = kTamsikVersionIndependentProgId;
  const HRESULT steps[] = {
      WriteKey(classKey + "\\ProgID", "", versioned),
      WriteKey(classKey + "\\VersionIndependentProgID", "", independent),
      WriteKey(classKey + "\\TypeLib", "", FormatGuid(LIBID_TAMSIKLib)),
      WriteKey(versioned, "", kTamsikClassName),
      WriteKey(versioned + "\\CLSID", "", clsid),
      WriteKey(independent, "", kTamsikClassName),
      WriteKey(independent + "\\CLSID", "", clsid),
      WriteKey(independent + "\\CurVer", "", versioned),
      WriteKey(kTypeLibKey + "\\1.0", "", "Tamsik 1.0 Type Library"),
      WriteKey(kTypeLibKey + "\\1.0\\409\\linux64", "", ThisModulePath()),
  };
  for (HRESULT step : steps) {
    if (FAILED(step)) return step;
  }
  return S_OK;
}

STDAPI DllUnregisterServer() {
  RegDeleteTree(HKEY_CLASSES_ROOT, kTamsikProgId);
  RegDeleteTree(HKEY_CLASSES_ROOT, kTamsikVersionIndependentProgId);
  RegDeleteTree(HKEY_CLASSES_ROOT, kTypeLibKey.c_str());
  return UnregisterInprocServer(CLSID_TamsikControl);
}
