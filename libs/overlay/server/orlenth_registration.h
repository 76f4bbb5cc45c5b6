#pragma once
// The overlay effect server's classes in the order of its object map, and
// their registration: the class keys with ProgIDs and CurVer, "Both",
// Programmable and the type library, then the image-transform category;
// the type library's key last.

#include <string>

#include "platform/com/category.h"
#include "platform/com/server.h"

namespace overlay {

// The image transforms' component category.
constexpr CATID CATID_DXImageTransform = MakeGuid("{C501EDBE-9E70-11D1-9053-00C04FD9189D}");

struct OverlayClass {
  CLSID clsid;
  const char* name;        // coclass
  const char* description;
  int scriptId;
};
extern const OverlayClass kOverlayClasses[8];

SComClassKeys OverlayClassKeys(const OverlayClass& entry);

// Makes the category manager (CreateComponentCategoryManager by default).
using CategoryManagerMaker = HRESULT (*)(REFIID riid, void** out);

// A class's key failure stops and is returned; a category failure is ignored.
HRESULT RegisterOverlayClasses(const std::string& modulePath, CategoryManagerMaker maker);
// Per class the category first (skipped without a manager), then the keys;
// then the type library's key.
HRESULT UnregisterOverlayClasses(CategoryManagerMaker maker);

}  // namespace overlay
