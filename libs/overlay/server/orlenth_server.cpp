// The overlay effect server's exports. Its classes are registered whole;
// the class objects come with the effects' COM classes (none is built yet,
// so every class id answers CLASS_E_CLASSNOTAVAILABLE).

#include "libs/overlay/contract/overlay_language.h"
#include "libs/overlay/server/orlenth_registration.h"

namespace {

// The module's start: the language named by the registry, for every text
// the effects format (the language module stays loaded with the process).
struct ModuleStart {
  ModuleStart() {
    language.Load();
    overlay::SetOverlayLanguage(&language);
  }
  ~ModuleStart() { overlay::SetOverlayLanguage(nullptr); }
  overlay::COverlayLanguage language;
};
ModuleStart g_start;

}  // namespace

STDAPI DllGetClassObject(REFCLSID, REFIID, void** out) {
  if (out) *out = nullptr;
  return CLASS_E_CLASSNOTAVAILABLE;
}

STDAPI DllCanUnloadNow() { return ModuleCanUnloadNow(); }

STDAPI DllRegisterServer() {
  return overlay::RegisterOverlayClasses(ThisModulePath(), &CreateComponentCategoryManager);
}

STDAPI DllUnregisterServer() { return overlay::UnregisterOverlayClasses(&CreateComponentCategoryManager); }
