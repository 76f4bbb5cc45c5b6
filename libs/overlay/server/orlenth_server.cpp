// The overlay effect server's exports. Its classes are registered whole;
// the class objects come with the effects' COM classes (none is built yet,
// so every class id answers CLASS_E_CLASSNOTAVAILABLE).

#include "components/dxtransform/dx_transform_factory.h"
#include "libs/overlay/contract/overlay_language.h"
#include "libs/overlay/contract/shared_transforms.h"
#include "libs/overlay/server/orlenth_registration.h"

namespace {

// The module's start: the image transform platform's classes in this
// module's class table, and the language named by the registry for every
// text the effects format (the language module stays loaded with the
// process). Its end lets go of the shared transforms.
struct ModuleStart {
  ModuleStart() {
    RegisterDxTransformClasses();
    language.Load();
    overlay::SetOverlayLanguage(&language);
  }
  ~ModuleStart() {
    overlay::SharedTransforms().Release();
    overlay::SetOverlayLanguage(nullptr);
  }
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
