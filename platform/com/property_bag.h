#pragma once
// Property bags: a container's named values (IPropertyBag) and an object
// that saves itself into one and loads itself from one (IPersistPropertyBag).

#include "platform/com/bstr.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"

struct IErrorLog;  // load errors; the objects here report none

struct IPropertyBag : IUnknown {
  // `value` may ask for a kind (vt) or be VT_EMPTY for the stored one.
  virtual HRESULT Read(LPCOLESTR name, VARIANT* value, IErrorLog* log) = 0;
  virtual HRESULT Write(LPCOLESTR name, VARIANT* value) = 0;
};
CORVALA_DECLARE_IID(IPropertyBag, MakeGuid("{55272A00-42CB-11CE-8135-00AA004BB851}"));

struct IPersistPropertyBag : IUnknown {
  virtual HRESULT GetClassID(CLSID* clsid) = 0;  // IPersist
  virtual HRESULT InitNew() = 0;
  virtual HRESULT Load(IPropertyBag* bag, IErrorLog* log) = 0;
  virtual HRESULT Save(IPropertyBag* bag, BOOL clearDirty, BOOL saveAll) = 0;
};
CORVALA_DECLARE_IID(IPersistPropertyBag, MakeGuid("{37D84F60-42CB-11CE-8135-00AA004BB851}"));
