// The sordane server's exports: the class object of the VBI decoder filter
// and its registration (the class, threading model "Both", and the filter's
// merit and pins).

#include "libs/tv/vbidecoder/vbi_decoder_filter.h"
#include "platform/com/server.h"

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** out) {
  if (clsid == CLSID_SordaneVbiDecoder) return CComMakerClassFactory::Create(riid, out, &CVBIDecoderFilter::Create);
  if (out) *out = nullptr;
  return CLASS_E_CLASSNOTAVAILABLE;
}

STDAPI DllCanUnloadNow() { return ModuleCanUnloadNow(); }

STDAPI DllRegisterServer() {
  const HRESULT hr = RegisterInprocServer(CLSID_SordaneVbiDecoder, ThisModulePath(), "Both", kSordaneFilterName);
  if (FAILED(hr)) return hr;
  return RegisterFilterSetup(SordaneFilterSetup());
}

STDAPI DllUnregisterServer() {
  UnregisterFilterSetup(CLSID_SordaneVbiDecoder);
  return UnregisterInprocServer(CLSID_SordaneVbiDecoder);
}
