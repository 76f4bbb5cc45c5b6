// The gavrint server's exports: the class object of the channel-table
// server (aggregation allowed for IID_IUnknown) and its registry keys.

#include "libs/tv/channeltable/channel_table.h"
#include "platform/com/server.h"

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** out) {
  if (clsid == CLSID_Gavrint) return CGavrintClassFactory::Create(riid, out);
  if (out) *out = nullptr;
  return CLASS_E_CLASSNOTAVAILABLE;
}

STDAPI DllCanUnloadNow() { return ModuleCanUnloadNow(); }

STDAPI DllRegisterServer() { return RegisterComClass(GavrintClassKeys(), ThisModulePath()); }

STDAPI DllUnregisterServer() { return UnregisterComClass(GavrintClassKeys()); }
