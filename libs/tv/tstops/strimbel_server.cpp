// The strimbel server's exports: the class object of the transport-to-
// program-stream filter and its registration (the class, threading model
// "Both", and the filter's merit and pins).

#include "libs/tv/tstops/ts_to_ps_filter.h"
#include "platform/com/server.h"

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** out) {
  if (clsid == CLSID_StrimbelTsToPs) return CComMakerClassFactory::Create(riid, out, &CTsToPsFilter::Create);
  if (out) *out = nullptr;
  return CLASS_E_CLASSNOTAVAILABLE;
}

STDAPI DllCanUnloadNow() { return ModuleCanUnloadNow(); }

STDAPI DllRegisterServer() {
  const HRESULT hr = RegisterInprocServer(CLSID_StrimbelTsToPs, ThisModulePath(), "Both", kStrimbelFilterName);
  if (FAILED(hr)) return hr;
  return RegisterFilterSetup(StrimbelFilterSetup());
}

STDAPI DllUnregisterServer() {
  UnregisterFilterSetup(CLSID_StrimbelTsToPs);
  return UnregisterInprocServer(CLSID_StrimbelTsToPs);
}
