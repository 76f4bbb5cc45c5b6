// The overlay effect server's exports. Its classes are registered whole;
// class objects exist for the effects built as classes (blur, brightness,
// monochrome, colour key, colour plate, scale, sub-picture); the other class ids answer CLASS_E_CLASSNOTAVAILABLE.

#include "components/dxtransform/dx_transform_factory.h"
#include "idl/orlenth.h"
#include "libs/overlay/contract/overlay_language.h"
#include "libs/overlay/contract/shared_transforms.h"
#include "libs/overlay/server/color_key_class.h"
#include "libs/overlay/server/color_plate_class.h"
#include "libs/overlay/server/orlenth_registration.h"
#include "libs/overlay/server/scale_class.h"
#include "libs/overlay/server/sub_picture_class.h"
#include "libs/overlay/server/text_plate_class.h"
#include "libs/overlay/server/wyv_filter_classes.h"
#include "platform/ui/window/pending_messages.h"

namespace {

// The module's start: the image transform platform's classes in this
// module's class table, and the language named by the registry for every
// text the effects format (the language module stays loaded with the
// process). Its end lets go of the shared transforms and drops what the
// module's window layer still has queued (a page's last notices), whose
// code leaves with the module.
struct ModuleStart {
  ModuleStart() {
    RegisterDxTransformClasses();
    language.Load();
    overlay::SetOverlayLanguage(&language);
  }
  ~ModuleStart() {
    DropAllQueuedMessages();
    overlay::SharedTransforms().Release();
    overlay::SetOverlayLanguage(nullptr);
  }
  overlay::COverlayLanguage language;
};
ModuleStart g_start;

}  // namespace

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  ComObjectMaker make = nullptr;
  if (clsid == CLSID_WyvFilterBlur) make = &overlay::CreateWyvFilterBlur;
  if (clsid == CLSID_WyvFilterBrightness) make = &overlay::CreateWyvFilterBrightness;
  if (clsid == CLSID_WyvFilterMonochrome) make = &overlay::CreateWyvFilterMonochrome;
  if (clsid == CLSID_ColorKey) make = &overlay::CreateColorKey;
  if (clsid == CLSID_ColorPlate) make = &overlay::CreateColorPlate;
  if (clsid == CLSID_WyvFilterScale) make = &overlay::CreateWyvFilterScale;
  if (clsid == CLSID_SubPicture) make = &overlay::CreateSubPicture;
  if (clsid == CLSID_TextPlate) make = &overlay::CreateTextPlate;
  if (!make) return CLASS_E_CLASSNOTAVAILABLE;
  return CComMakerClassFactory::Create(riid, out, make);
}

STDAPI DllCanUnloadNow() { return ModuleCanUnloadNow(); }

STDAPI DllRegisterServer() {
  return overlay::RegisterOverlayClasses(ThisModulePath(), &CreateComponentCategoryManager);
}

STDAPI DllUnregisterServer() { return overlay::UnregisterOverlayClasses(&CreateComponentCategoryManager); }
