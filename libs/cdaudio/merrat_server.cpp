// merrat.so: the class object of AudioCDCopyControl and its registration
// (class with an empty Programmable key, ProgIDs with CurVer, threading
// model "Apartment", type library). The class key is re-created whole on
// registration; the CLSID key above it is never removed.

#include "idl/merrat.h"
#include "libs/cdaudio/cd_copy_job.h"
#include "platform/com/server.h"
#include "platform/registry/registry.h"

namespace {

SComClassKeys MerratKeys() {
  SComClassKeys keys;
  keys.clsid = CLSID_AudioCDCopyControl;
  keys.name = kMerratClassName;
  keys.progId = kMerratProgId;
  keys.versionIndependentProgId = kMerratVersionIndependentProgId;
  keys.threadingModel = "Apartment";
  keys.typeLib = LIBID_RYXAUDIOCOPYLib;
  keys.programmable = true;
  return keys;
}

const std::string kTypeLibKey = "TypeLib\\" + FormatGuid(LIBID_RYXAUDIOCOPYLib);

}  // namespace

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** out) {
  if (clsid == CLSID_AudioCDCopyControl) return CComClassFactory<CCDCopyJob>::Create(riid, out);
  if (out) *out = nullptr;
  return CLASS_E_CLASSNOTAVAILABLE;
}

STDAPI DllCanUnloadNow() { return ModuleCanUnloadNow(); }

STDAPI DllRegisterServer() {
  const HRESULT hr = RegisterComClass(MerratKeys(), ThisModulePath());
  if (FAILED(hr)) return hr;
  using corvala::registry::WriteString;
  if (WriteString(HKEY_CLASSES_ROOT, (kTypeLibKey + "\\1.0").c_str(), "", "Merrat 1.0 Type Library") != 0 ||
      WriteString(HKEY_CLASSES_ROOT, (kTypeLibKey + "\\1.0\\409\\linux64").c_str(), "", ThisModulePath()) != 0) {
    return REGDB_E_WRITEREGDB;
  }
  return S_OK;
}

STDAPI DllUnregisterServer() {
  RegDeleteTree(HKEY_CLASSES_ROOT, kTypeLibKey.c_str());
  return UnregisterComClass(MerratKeys());
}
