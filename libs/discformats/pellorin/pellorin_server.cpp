// The pellorin server's exports: the class object of IPellorin (which
// aggregates) and its registration: the class keys with ProgIDs, CurVer,
// Programmable, InprocServer32 "Apartment" and TypeLib, and the library's
// own key TypeLib\{LIBID}\1.0 with its help string.

#include "idl/pellorin.h"
#include "libs/discformats/pellorin/highmat_writer.h"
#include "platform/com/server.h"
#include "platform/registry/registry.h"

namespace {

std::string TypeLibKey() { return "TypeLib\\" + FormatGuid(LIBID_PELLORINLib); }

}  // namespace

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** out) {
  if (clsid == CLSID_IPellorin) return pellorin::CPellorinClassFactory::Create(riid, out);
  if (out) *out = nullptr;
  return CLASS_E_CLASSNOTAVAILABLE;
}

STDAPI DllCanUnloadNow() { return ModuleCanUnloadNow(); }

STDAPI DllRegisterServer() {
  const HRESULT hr = RegisterComClass(pellorin::PellorinClassKeys(), ThisModulePath());
  if (FAILED(hr)) return hr;
  const std::string version = TypeLibKey() + "\\1.0";
  return corvala::registry::WriteString(HKEY_CLASSES_ROOT, version.c_str(), "", kPellorinLibraryHelp) == 0
             ? S_OK
             : REGDB_E_WRITEREGDB;
}

STDAPI DllUnregisterServer() {
  RegDeleteTree(HKEY_CLASSES_ROOT, TypeLibKey().c_str());
  return UnregisterComClass(pellorin::PellorinClassKeys());
}
