// tallyra.so: the burning engine as an in-process server, so that servers
// which carry no engine of their own make CLSID_Tallyra by class id.
// Registration writes the class with threading model "Both".

#include "components/burnengine/tallyra.h"
#include "components/burnengine/tallyra_engine.h"
#include "platform/com/server.h"

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** out) {
  if (clsid == CLSID_Tallyra) return CComClassFactory<CTallyraEngine>::Create(riid, out);
  if (out) *out = nullptr;
  return CLASS_E_CLASSNOTAVAILABLE;
}

STDAPI DllCanUnloadNow() { return ModuleCanUnloadNow(); }

STDAPI DllRegisterServer() { return RegisterInprocServer(CLSID_Tallyra, ThisModulePath(), "Both", "Tallyra Class"); }

STDAPI DllUnregisterServer() { return UnregisterInprocServer(CLSID_Tallyra); }
