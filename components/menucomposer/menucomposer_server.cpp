// The menu composer server's exports: the class object of MenuComposer and
// its registration (class key, threading model "Both").

#include "components/menucomposer/menu_page_composer.h"
#include "platform/com/server.h"

namespace {

SComClassKeys MenuComposerKeys() {
  SComClassKeys keys;
  keys.clsid = CLSID_MenuComposer;
  keys.name = "MenuComposer Class";
  keys.progId = "MenuComposer.MenuComposer.1";
  keys.versionIndependentProgId = "MenuComposer.MenuComposer";
  keys.threadingModel = "Both";
  return keys;
}

}  // namespace

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** out) {
  if (clsid == CLSID_MenuComposer) return CComClassFactory<CMenuPageComposer>::Create(riid, out);
  if (out) *out = nullptr;
  return CLASS_E_CLASSNOTAVAILABLE;
}

STDAPI DllCanUnloadNow() { return ModuleCanUnloadNow(); }

STDAPI DllRegisterServer() { return RegisterComClass(MenuComposerKeys(), ThisModulePath()); }

STDAPI DllUnregisterServer() { return UnregisterComClass(MenuComposerKeys()); }
