/*
 * Holds the table of the server's effect classes and writes or removes their registry entries.
 * Both directions walk the same table and build a class's keys through the same helper, so removal
 * addresses the keys that registration wrote. The category manager is optional: without one the
 * keys are still handled.
 */
#include "libs/overlay/server/orlenth_registration.h"

#include "idl/orlenth.h"
#include "platform/com/com_ptr.h"
#include "platform/registry/registry.h"

namespace overlay {

const OverlayClass kOverlayClasses[8] = {
    {CLSID_SubPicture, "SubPicture", "RYX Sub-Picture", 15102},
    {CLSID_WyvFilterBlur, "WyvFilterBlur", "RYX Blur", 15106},
    {CLSID_WyvFilterBrightness, "WyvFilterBrightness", "RYX Brightness", 15107},
    {CLSID_WyvFilterMonochrome, "WyvFilterMonochrome", "RYX Monochrome", 15108},
    {CLSID_WyvFilterScale, "WyvFilterScale", "RYX Scale", 15751},
    {CLSID_ColorPlate, "ColorPlate", "RYX Background", 15109},
    {CLSID_TextPlate, "TextPlate", "RYX Title", 15110},
    {CLSID_ColorKey, "ColorKey", "RYX ColorKey", 114},
};

// For the ColorKey entry the ProgIDs come out as "Orlenth.ColorKey" and "Orlenth.ColorKey.1"; the
// readable name is the table's description.
SComClassKeys OverlayClassKeys(const OverlayClass& entry) {
  SComClassKeys keys;
  keys.clsid = entry.clsid;
  keys.name = entry.description;
  keys.versionIndependentProgId = std::string("Orlenth.") + entry.name;
  keys.progId = keys.versionIndependentProgId + ".1";
  keys.threadingModel = "Both";
  keys.typeLib = LIBID_ORLENTHLib;
  keys.programmable = true;
  return keys;
}

namespace {

std::string TypeLibKey() { return "TypeLib\\" + FormatGuid(LIBID_ORLENTHLib); }

// Null when no maker is given or the maker fails; both callers then skip the category step and
// carry on.
CComPtr<ICatRegister> CategoryManager(CategoryManagerMaker maker) {
  CComPtr<ICatRegister> manager;
  if (maker && FAILED(maker(IID_ICatRegister, reinterpret_cast<void**>(&manager.p)))) manager = nullptr;
  return manager;
}

}  // namespace

// Stops at the first class whose keys fail; classes before it stay registered and the library's
// key is not written.
HRESULT RegisterOverlayClasses(const std::string& modulePath, CategoryManagerMaker maker) {
  CComPtr<ICatRegister> categories = CategoryManager(maker);
  for (const OverlayClass& entry : kOverlayClasses) {
    const HRESULT hr = RegisterComClass(OverlayClassKeys(entry), modulePath);
    if (FAILED(hr)) return hr;
    if (categories) {
      CATID category = CATID_DXImageTransform;
      categories->RegisterClassImplCategories(entry.clsid, 1, &category);  // a failure is not fatal
    }
  }
  const std::string version = TypeLibKey() + "\\1.0";
  return corvala::registry::WriteString(HKEY_CLASSES_ROOT, version.c_str(), "", "ORLENTHLib") == 0
             ? S_OK
             : REGDB_E_WRITEREGDB;
}

// Results of the single removals are dropped, so one failure does not keep the later entries from
// being removed.
HRESULT UnregisterOverlayClasses(CategoryManagerMaker maker) {
  CComPtr<ICatRegister> categories = CategoryManager(maker);
  for (const OverlayClass& entry : kOverlayClasses) {
    if (categories) {
      CATID category = CATID_DXImageTransform;
      categories->UnRegisterClassImplCategories(entry.clsid, 1, &category);
    }
    UnregisterComClass(OverlayClassKeys(entry));
  }
  RegDeleteTree(HKEY_CLASSES_ROOT, TypeLibKey().c_str());
  return S_OK;
}

}  // namespace overlay
