/*
 * Serves late-bound calls from a server's member table. A name is first resolved to an id; an
 * invoke with that id finds the entry, checks the variants against its argument kinds, copies them
 * into a fixed block and runs the entry's function. Both lookups stop at the first match, so the
 * earlier of two equal entries wins.
 */
#include "platform/com/dispatch.h"

namespace {

char16_t AsciiLower(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c; }

bool SameNameIgnoringCase(const char* ascii, const OLECHAR* name) {
  if (!ascii || !name) return false;
  for (; *ascii && *name; ++ascii, ++name) {
    // The cast stops sign extension where char is signed: byte 0xE9 widens to 0x00E9, not 0xFFE9.
    if (AsciiLower(static_cast<unsigned char>(*ascii)) != AsciiLower(*name)) return false;
  }
  // Both strings must end together, so "Op" does not match "Open".
  return *ascii == '\0' && *name == u'\0';
}

const SDispatchEntry* FindMember(std::span<const SDispatchEntry> table, DISPID id) {
  for (const SDispatchEntry& entry : table) {
    if (entry.id == id) return &entry;
  }
  return nullptr;
}

}  // namespace

HRESULT DispatchGetIDsOfNames(std::span<const SDispatchEntry> table, LPOLESTR* names, UINT count, DISPID* ids) {
  if (count == 0) return S_OK;
  if (!names || !ids) return E_POINTER;
  for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
  HRESULT hr = DISP_E_UNKNOWNNAME;
  for (const SDispatchEntry& entry : table) {
    if (SameNameIgnoringCase(entry.name, names[0])) {
      ids[0] = entry.id;
      hr = S_OK;
      break;
    }
  }
  return count > 1 ? DISP_E_UNKNOWNNAME : hr;
}

HRESULT DispatchInvoke(std::span<const SDispatchEntry> table, void* object, DISPID id, WORD flags,
                       DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception, UINT* argError) {
  const SDispatchEntry* member = FindMember(table, id);
  if (!member || !(flags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;
  if (!params) return E_POINTER;
  if (params->cNamedArgs != 0) return DISP_E_NONAMEDARGS;
  // The second test keeps i inside the fixed arrays of SDispatchArgs.
  if (params->cArgs != member->argCount || member->argCount > kMaxDispatchArgs) return DISP_E_BADPARAMCOUNT;
  if (params->cArgs > 0 && !params->rgvarg) return E_POINTER;

  SDispatchArgs args;
  for (UINT i = 0; i < member->argCount; ++i) {
    // rgvarg holds the last argument first.
    const UINT slot = member->argCount - 1 - i;
    // With three arguments, i = 0 reads rgvarg[2] and i = 2 reads rgvarg[0].
    const VARIANT& v = params->rgvarg[slot];
    bool fits = false;
    switch (member->args[i]) {
      case EDispatchArg::Long:
        fits = v.vt == VT_I4;
        if (fits) args.longs[i] = v.lVal;
        break;
      case EDispatchArg::String:
        fits = v.vt == VT_BSTR;
        // Values keep their declared position: for (Long, String) the string is strings[1], and
        // strings[0] stays null.
        if (fits) args.strings[i] = v.bstrVal;
        break;
      case EDispatchArg::Unsupported:
        break;
    }
    if (!fits) {
      if (argError) *argError = slot;
      return DISP_E_TYPEMISMATCH;
    }
  }

  // Cleared only after every argument has fitted, so a rejected call leaves the caller's variant
  // untouched.
  if (result) VariantClear(result);
  const HRESULT hr = member->call(object, args);
  if (FAILED(hr) && exception) {
    *exception = EXCEPINFO{};
    exception->scode = hr;
    return DISP_E_EXCEPTION;
  }
  return hr;
}
