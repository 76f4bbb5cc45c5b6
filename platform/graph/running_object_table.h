#pragma once
// The running object table of the process: objects registered under a
// moniker so that tools can find a running graph by name, and item
// monikers (delimiter + item name, e.g. "!FilterGraph 0000abcd pid 00001234")
// to name them.
//
// The table holds a reference on each registered object until its cookie
// is revoked; an owner revokes before it lets the object go. One table per
// process, shared by every thread.

#include "platform/graph/device_moniker.h"

struct IRunningObjectTable : IUnknown {
  // Registers `object` under `name`; the cookie is never 0.
  // MK_S_MONIKERALREADYREGISTERED when the name was taken (both entries stay).
  virtual HRESULT Register(DWORD flags, IUnknown* object, IMoniker* name, DWORD* cookie) = 0;
  // E_INVALIDARG for a cookie not registered.
  virtual HRESULT Revoke(DWORD cookie) = 0;
  // S_OK when an object runs under the name, else S_FALSE.
  virtual HRESULT IsRunning(IMoniker* name) = 0;
  // The object of the name (referenced); MK_E_UNAVAILABLE when none.
  virtual HRESULT GetObject(IMoniker* name, IUnknown** object) = 0;
};
constexpr IID IID_IRunningObjectTable = MakeGuid("{00000010-0000-0000-C000-000000000046}");
CORVALA_DECLARE_IID(IRunningObjectTable, IID_IRunningObjectTable);

constexpr HRESULT MK_S_MONIKERALREADYREGISTERED = 0x000401E7;
constexpr HRESULT MK_E_UNAVAILABLE = static_cast<HRESULT>(0x800401E3u);

// The process's table (referenced).
HRESULT GetRunningObjectTable(DWORD reserved, IRunningObjectTable** table);
// An item moniker; its display name is `delimiter` followed by `item`, and
// it binds to the object registered under that name.
HRESULT CreateItemMoniker(const char16_t* delimiter, const char16_t* item, IMoniker** moniker);
