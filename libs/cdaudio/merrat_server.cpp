// merrat.so: the class object of AudioCDCopyControl and its registration
// (class with an empty Programmable key, ProgIDs with CurVer, threading
// model "Apartment", type library). The class key is re-created whole on
// registration; the CLSID key above it is never removed.

#include "idl/merrat.h"
#include "libs/cdaudio/cd_copy_job.h"
#include "platform/com/server.h"
#include "platform/registry/registry.h"

namespace {

HRESULT WriteKey(const std::string& key, const char* name, const std::string& value) {
  return corvala::registry::WriteString(HKEY_CLASSES_ROOT, key.c_str(), name, value) == 0 ? S_OK
                                                                                         : REGDB_E_WRITEREGDB;
}

HRESULT MakeKey(const std::string& key) {
  HKEY made = nullptr;
  if (RegCreateKeyEx(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &made,
                     nullptr) != 0) {
    return REGDB_E_WRITEREGDB;
  }
  RegCloseKey(made);
  return S_OK;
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
  UnregisterInprocServer(CLSID_AudioCDCopyControl);
  HRESULT hr = RegisterInprocServer(CLSID_AudioCDCopyControl, ThisModulePath(), "Apartment", kMerratClassName);
  if (FAILED(hr)) return hr;
  const std::string clsid = FormatGuid(CLSID_AudioCDCopyControl);
  const std::string classKey = "CLSID\\" + clsid;
  const std::string versioned = kMerratProgId;
  const std::string independent = kMerratVersionIndependentProgId;
  const HRESULT steps[] = {
      WriteKey(classKey + "\\ProgID", "", versioned),
      WriteKey(classKey + "\\VersionIndependentProgID", "", independent),
      WriteKey(classKey + "\\TypeLib", "", FormatGuid(LIBID_RYXAUDIOCOPYLib)),
      MakeKey(classKey + "\\Programmable"),
      WriteKey(versioned, "", kMerratClassName),
      WriteKey(versioned + "\\CLSID", "", clsid),
      WriteKey(independent, "", kMerratClassName),
      WriteKey(independent + "\\CLSID", "", clsid),
      WriteKey(independent + "\\CurVer", "", versioned),
      WriteKey(kTypeLibKey + "\\1.0", "", "Merrat 1.0 Type Library"),
      WriteKey(kTypeLibKey + "\\1.0\\409\\linux64", "", ThisModulePath()),
  };
  for (HRESULT step : steps) {
    if (FAILED(step)) return step;
  }
  return S_OK;
}

STDAPI DllUnregisterServer() {
  RegDeleteTree(HKEY_CLASSES_ROOT, kMerratProgId);
  RegDeleteTree(HKEY_CLASSES_ROOT, kMerratVersionIndependentProgId);
  RegDeleteTree(HKEY_CLASSES_ROOT, kTypeLibKey.c_str());
  return UnregisterInprocServer(CLSID_AudioCDCopyControl);
}
