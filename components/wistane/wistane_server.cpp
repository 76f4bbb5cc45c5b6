// The transcoder server's exports: the class object of WistaneCtrl and its
// registration (class key, threading model "Both").

#include "components/wistane/wistane_ctrl.h"
#include "platform/com/server.h"

namespace {

SComClassKeys WistaneKeys() {
  SComClassKeys keys;
  keys.clsid = CLSID_WistaneCtrl;
  keys.name = "WistaneCtrl Class";
  keys.progId = "Wistane.WistaneCtrl.1";
  keys.versionIndependentProgId = "Wistane.WistaneCtrl";
  keys.threadingModel = "Both";
  return keys;
}

}  // namespace

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** out) {
  if (clsid == CLSID_WistaneCtrl) return CComClassFactory<CWistaneCtrl>::Create(riid, out);
  if (out) *out = nullptr;
  return CLASS_E_CLASSNOTAVAILABLE;
}

STDAPI DllCanUnloadNow() { return ModuleCanUnloadNow(); }

STDAPI DllRegisterServer() { return RegisterComClass(WistaneKeys(), ThisModulePath()); }

STDAPI DllUnregisterServer() { return UnregisterComClass(WistaneKeys()); }
