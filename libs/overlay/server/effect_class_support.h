#pragma once
// What the server's effect classes share: for their IDispatch side,
// member names matched without regard to ASCII case and PropertiesUpdated's
// DISPID (2 in the interfaces derived from IDXEffect), its call with an
// id, 32-bit property fields; the registered description that names a
// track; the module's pages.

#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <span>
#include <string>

#include "libs/overlay/contract/effect_page_window.h"

#include "platform/com/dispatch.h"
#include "platform/com/guid.h"

class CWindow;

namespace overlay {

constexpr DISPID kDispidPropertiesUpdated = 2;

inline bool DispatchNameIs(const OLECHAR* name, const char* ascii) {
  const auto lower = [](unsigned c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
  for (; *name && *ascii; ++name, ++ascii) {
    if (lower(*name) != lower(static_cast<unsigned char>(*ascii))) return false;
  }
  return *name == 0 && *ascii == 0;
}

// A 32-bit property of an effect's dispatch side: its name, DISPID and the
// interface's getter and setter.
template <class Interface>
struct LongProperty {
  const char* name;
  DISPID id;
  HRESULT (Interface::*get)(LONG*);
  HRESULT (Interface::*put)(LONG);
};

// names[0]'s DISPID among `properties`, or PropertiesUpdated's
// (`propertiesUpdated`); other names (parameter names) are not known.
template <class Interface>
HRESULT LongPropertyIds(std::span<const LongProperty<Interface>> properties, DISPID propertiesUpdated,
                        LPOLESTR* names, UINT count, DISPID* ids) {
  if (!names || !ids || count == 0) return E_INVALIDARG;
  for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
  if (DispatchNameIs(names[0], "PropertiesUpdated")) ids[0] = propertiesUpdated;
  for (const LongProperty<Interface>& p : properties) {
    if (DispatchNameIs(names[0], p.name)) ids[0] = p.id;
  }
  return ids[0] == DISPID_UNKNOWN || count > 1 ? DISP_E_UNKNOWNNAME : S_OK;
}

// A property get or put of `member` among `properties` on `object`: VT_I4
// only; DISP_E_MEMBERNOTFOUND for another member or kind of call.
template <class Interface>
HRESULT InvokeLongProperty(Interface* object, std::span<const LongProperty<Interface>> properties, DISPID member,
                           WORD flags, DISPPARAMS* params, VARIANT* result, UINT* argError) {
  const UINT args = params ? params->cArgs : 0;
  for (const LongProperty<Interface>& p : properties) {
    if (p.id != member) continue;
    if (flags & DISPATCH_PROPERTYGET) {
      if (args != 0) return DISP_E_BADPARAMCOUNT;
      if (!result) return E_POINTER;
      LONG value = 0;
      if (HRESULT hr = (object->*p.get)(&value); FAILED(hr)) return hr;
      VariantClear(result);
      result->vt = VT_I4;
      result->lVal = value;
      return S_OK;
    }
    if (flags & DISPATCH_PROPERTYPUT) {
      if (args != 1) return DISP_E_BADPARAMCOUNT;
      if (params->rgvarg[0].vt != VT_I4) {
        if (argError) *argError = 0;
        return DISP_E_TYPEMISMATCH;
      }
      return (object->*p.put)(params->rgvarg[0].lVal);
    }
  }
  return DISP_E_MEMBERNOTFOUND;
}

// PropertiesUpdated(nID) called through IDispatch: one VT_I4 argument
// (also VT_UI4 where `alsoUnsigned`) handed to `call`.
template <class Call>
HRESULT InvokeWithId(DISPPARAMS* params, UINT* argError, bool alsoUnsigned, Call call) {
  if ((params ? params->cArgs : 0) != 1) return DISP_E_BADPARAMCOUNT;
  const VARTYPE type = params->rgvarg[0].vt;
  if (type != VT_I4 && !(alsoUnsigned && type == VT_UI4)) {
    if (argError) *argError = 0;
    return DISP_E_TYPEMISMATCH;
  }
  return call(static_cast<UINT>(params->rgvarg[0].lVal));
}

// A 32-bit field handed out by a property getter.
inline HRESULT GetLongField(std::int32_t field, LONG* out) {
  if (!out) return E_POINTER;
  *out = field;
  return S_OK;
}
// A 32-bit field a property setter stores as given.
inline HRESULT PutLongField(std::int32_t& field, LONG value) {
  field = value;
  return S_OK;
}

// A new effect of class T, made ready by its `InitEffect` where it has one
// (a failure fails the making), queried for `riid`.
template <class T>
HRESULT CreateEffectObject(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  T* effect = new (std::nothrow) T();
  if (!effect) return E_OUTOFMEMORY;
  effect->AddRef();
  HRESULT hr = S_OK;
  if constexpr (requires { effect->InitEffect(); }) hr = effect->InitEffect();
  if (SUCCEEDED(hr)) hr = effect->QueryInterface(riid, out);
  effect->Release();
  return hr;
}

// The default value of HKCR "CLSID\{clsid}" read into 260 bytes; empty when
// the key or the value is missing.
std::string RegisteredDescription(const CLSID& clsid);

// An effect's page as this module makes it: the page window `make` gives,
// at `rect` of the host's window with control id `id`. A page puts the
// module's window layer into the program's Qt (widgets, event filters and
// connections on the application, cached text), which refers to the
// module's code until the application ends; so from the first page on the
// module stays mapped once it is released and freed (DllCanUnloadNow still
// answers S_OK, and the module's objects are all gone). The first page
// also has the module's window layer show its message boxes as dialogs.
std::unique_ptr<CEffectPageWindow> MakeModulePage(std::function<std::unique_ptr<CWindow>()> make, const RECT& rect,
                                                  UINT id);

// The page (one MakeModulePage made, or null) shows its effect's block
// again: WM_EFFECT_REFRESH posted, as the block may change on the host's
// rendering thread.
void PostPageRefresh(CEffectPageWindow* page);

}  // namespace overlay
