// quarnel.so: the class object of DeviceControl and its registration
// (class, ProgID, threading model "Both").

#include "components/discdevices/device_control.h"
#include "idl/disc_devices.h"
#include "platform/com/server.h"
#include "platform/registry/registry.h"

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** out) {
  if (clsid == CLSID_DeviceControl) return CComClassFactory<CDeviceControl>::Create(riid, out);
  if (out) *out = nullptr;
  return CLASS_E_CLASSNOTAVAILABLE;
}

STDAPI DllCanUnloadNow() { return ModuleCanUnloadNow(); }

STDAPI DllRegisterServer() {
  const HRESULT hr = RegisterInprocServer(CLSID_DeviceControl, ThisModulePath(), "Both", "DeviceControl Class");
  if (FAILED(hr)) return hr;
  const std::string clsid = FormatGuid(CLSID_DeviceControl);
  using corvala::registry::WriteString;
  if (WriteString(HKEY_CLASSES_ROOT, ("CLSID\\" + clsid + "\\ProgID").c_str(), "", kDeviceControlProgId) != 0 ||
      WriteString(HKEY_CLASSES_ROOT, (std::string(kDeviceControlProgId) + "\\CLSID").c_str(), "", clsid) != 0) {
    return REGDB_E_WRITEREGDB;
  }
  return S_OK;
}

STDAPI DllUnregisterServer() {
  RegDeleteTree(HKEY_CLASSES_ROOT, kDeviceControlProgId);
  return UnregisterInprocServer(CLSID_DeviceControl);
}
