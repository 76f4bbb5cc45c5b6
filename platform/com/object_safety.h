/*
 * Declares the interface through which a host asks about and sets an object's safety options, the
 * two option bits, and two persistence interface ids.
 */
#pragma once
// IObjectSafety: what a scripting host may do with an object's interfaces.

#include "platform/com/unknown.h"

constexpr DWORD INTERFACESAFE_FOR_UNTRUSTED_CALLER = 0x1;
constexpr DWORD INTERFACESAFE_FOR_UNTRUSTED_DATA = 0x2;

struct IObjectSafety : IUnknown {
  virtual HRESULT GetInterfaceSafetyOptions(REFIID riid, DWORD* supported, DWORD* enabled) = 0;
  virtual HRESULT SetInterfaceSafetyOptions(REFIID riid, DWORD mask, DWORD enabled) = 0;
};
constexpr IID IID_IObjectSafety = MakeGuid("{CB5BDC81-93C1-11CF-8F20-00805F2CD064}");
CORVALA_DECLARE_IID(IObjectSafety, IID_IObjectSafety);

constexpr IID IID_IPersistStream = MakeGuid("{00000109-0000-0000-C000-000000000046}");
// Same value as the id declared for IPersistPropertyBag in property_bag.h; the two must stay
// equal.
constexpr IID IID_IPersistPropertyBag = MakeGuid("{37D84F60-42CB-11CE-8135-00AA004BB851}");  // property_bag.h
