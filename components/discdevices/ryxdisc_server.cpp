// ryxdisc.so: the class object of DiscControl and its registration
// (class, ProgID, threading model "Both").

#include "components/discdevices/disc_control.h"
#include "idl/disc_devices.h"
#include "platform/com/server.h"
#include "platform/registry/registry.h"

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** out) {
  if (clsid == CLSID_DiscControl) return CComClassFactory<CDiscControl>::Create(riid, out);
  if (out) *out = nullptr;
  return CLASS_E_CLASSNOTAVAILABLE;
}

STDAPI DllCanUnloadNow() { return ModuleCanUnloadNow(); }

// The mount table DiscControl's drive letters come from (null: the
// system's); the tests give a fake one.
extern "C" __attribute__((visibility("default"))) void RyxDiscUseMountTable(const char* mountsFile) {
  SetDiscControlMountTable(mountsFile ? mountsFile : "");
}

STDAPI DllRegisterServer() {
  const HRESULT hr = RegisterInprocServer(CLSID_DiscControl, ThisModulePath(), "Both", "DiscControl Class");
  if (FAILED(hr)) return hr;
  const std::string clsid = FormatGuid(CLSID_DiscControl);
  using corvala::registry::WriteString;
  if (WriteString(HKEY_CLASSES_ROOT, ("CLSID\\" + clsid + "\\ProgID").c_str(), "", kDiscControlProgId) != 0 ||
      WriteString(HKEY_CLASSES_ROOT, (std::string(kDiscControlProgId) + "\\CLSID").c_str(), "", clsid) != 0) {
    return REGDB_E_WRITEREGDB;
  }
  return S_OK;
}

STDAPI DllUnregisterServer() {
  RegDeleteTree(HKEY_CLASSES_ROOT, kDiscControlProgId);
  return UnregisterInprocServer(CLSID_DiscControl);
}
