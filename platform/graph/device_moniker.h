#pragma once
// Device monikers over the registry: a display name
//   "@device:sw:{category}\Name"   (a software filter of a category)
//   "@device:cm:{category}\Name"   (a compressor of a category)
// names the entry HKEY_CLASSES_ROOT\CLSID\{category}\Instance\Name, whose
// "CLSID" value is the class to create; "FriendlyName" is its shown name.
// BindToObject creates that class (CobindCoCreateInstance) for the asked
// interface.

#include <string>

#include "platform/com/unknown.h"
#include "platform/win/types.h"

struct IBindCtx : IUnknown {};
constexpr IID IID_IBindCtx = MakeGuid("{0000000E-0000-0000-C000-000000000046}");
CORVALA_DECLARE_IID(IBindCtx, IID_IBindCtx);

struct IMoniker : IUnknown {
  virtual HRESULT BindToObject(IBindCtx* context, IMoniker* left, REFIID riid, void** out) = 0;
  virtual HRESULT GetDisplayName(IBindCtx* context, IMoniker* left, std::u16string* name) = 0;
};
constexpr IID IID_IMoniker = MakeGuid("{0000000F-0000-0000-C000-000000000046}");
CORVALA_DECLARE_IID(IMoniker, IID_IMoniker);

constexpr HRESULT MK_E_SYNTAX = static_cast<HRESULT>(0x800401E4u);
constexpr HRESULT MK_E_NOOBJECT = static_cast<HRESULT>(0x800401E5u);

// Categories of the filters that are bound by moniker.
constexpr GUID CLSID_LegacyAmFilterCategory = MakeGuid("{083863F1-70DE-11D0-BD40-00A0C911CE86}");
constexpr GUID CLSID_VideoCompressorCategory = MakeGuid("{33D9A760-90C8-11D0-BD43-00A0C911CE86}");
constexpr GUID CLSID_AudioCompressorCategory = MakeGuid("{33D9A761-90C8-11D0-BD43-00A0C911CE86}");

HRESULT CreateBindCtx(DWORD reserved, IBindCtx** context);
// Parses a device display name. MK_E_SYNTAX for another form; the whole
// name counts as eaten. The entry need not exist until binding
// (MK_E_NOOBJECT then).
HRESULT MkParseDisplayName(IBindCtx* context, const char16_t* displayName, ULONG* eaten, IMoniker** moniker);

// Writes (or removes) a device entry: HKCR\CLSID\{category}\Instance\name
// with "CLSID" and "FriendlyName".
HRESULT RegisterDeviceEntry(const GUID& category, const std::string& name, const CLSID& clsid);
HRESULT UnregisterDeviceEntry(const GUID& category, const std::string& name);
