#pragma once
// Component categories: ICatRegister, through which a server records that
// its classes implement a category ("CLSID\{class}\Implemented
// Categories\{category}" under HKEY_CLASSES_ROOT), and the system's category
// manager that answers it.

#include "platform/com/unknown.h"

constexpr CLSID CLSID_StdComponentCategoriesMgr = MakeGuid("{0002E005-0000-0000-C000-000000000046}");

using CATID = GUID;
struct CATEGORYINFO;  // category descriptions; not kept by this layer

struct ICatRegister : IUnknown {
  virtual HRESULT RegisterCategories(ULONG count, CATEGORYINFO* infos) = 0;
  virtual HRESULT UnRegisterCategories(ULONG count, CATID* ids) = 0;
  virtual HRESULT RegisterClassImplCategories(REFCLSID clsid, ULONG count, CATID* ids) = 0;
  virtual HRESULT UnRegisterClassImplCategories(REFCLSID clsid, ULONG count, CATID* ids) = 0;
  virtual HRESULT RegisterClassReqCategories(REFCLSID clsid, ULONG count, CATID* ids) = 0;
  virtual HRESULT UnRegisterClassReqCategories(REFCLSID clsid, ULONG count, CATID* ids) = 0;
};
constexpr IID IID_ICatRegister = MakeGuid("{0002E012-0000-0000-C000-000000000046}");
CORVALA_DECLARE_IID(ICatRegister, IID_ICatRegister);

// The category manager (class CLSID_StdComponentCategoriesMgr), built in:
// implemented and required categories of classes; category descriptions
// answer E_NOTIMPL.
HRESULT CreateComponentCategoryManager(REFIID riid, void** out);
