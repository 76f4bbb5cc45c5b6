// The disc copy server's exports: the class object of TamsikControl and its
// registration (class, ProgIDs with CurVer, threading model "Both", type
// library). The class key is re-created whole on registration; the CLSID
// key above it is never removed.

#include "idl/tamsik.h"
#include "libs/copyengine/control/tamsik_control.h"
#include "platform/com/server.h"
#include "platform/registry/registry.h"

namespace {

SComClassKeys TamsikKeys() {
  SComClassKeys keys;
  keys.clsid = CLSID_TamsikControl;
  keys.name = kTamsikClassName;
  keys.progId = kTamsikProgId;
  keys.versionIndependentProgId = kTamsikVersionIndependentProgId;
  keys.threadingModel = "Both";
  keys.typeLib = LIBID_TAMSIKLib;
  return keys;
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
  const HRESULT hr = RegisterComClass(TamsikKeys(), ThisModulePath());
  if (FAILED(hr)) return hr;
  using corvala::registry::WriteString;
  if (WriteString(HKEY_CLASSES_ROOT, (kTypeLibKey + "\\1.0").c_str(), "", "Tamsik 1.0 Type Library") != 0 ||
      WriteString(HKEY_CLASSES_ROOT, (kTypeLibKey + "\\1.0\\409\\linux64").c_str(), "", ThisModulePath()) != 0) {
    return REGDB_E_WRITEREGDB;
  }
  return S_OK;
}

STDAPI DllUnregisterServer() {
  RegDeleteTree(HKEY_CLASSES_ROOT, kTypeLibKey.c_str());
  return UnregisterComClass(TamsikKeys());
}
