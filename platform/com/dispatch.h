#pragma once
// Late binding: IDispatch, and the small interfaces a dual automation
// object answers beside it (ISupportErrorInfo, IConnectionPointContainer).
//
// There are no type libraries here. A server describes its dispatch side
// as a table of members (name, DISPID, argument kinds, a call), and its
// IDispatch methods hand the work to DispatchGetIDsOfNames and
// DispatchInvoke over that table:
//
//   const SDispatchEntry kThingMembers[] = {
//       {"Open", 1, 2, {EDispatchArg::Long, EDispatchArg::String},
//        [](void* t, const SDispatchArgs& a) {
//          return static_cast<CThing*>(t)->Open(a.longs[0], a.strings[1]); }},
//   };
//
// Argument kinds are VT_I4 and VT_BSTR; an argument of any other variant
// kind, or a member that takes an argument no variant can carry (a
// structure), answers DISP_E_TYPEMISMATCH with the argument's position.
// Names are matched without regard to ASCII case. GetTypeInfoCount answers
// 0 and GetTypeInfo TYPE_E_ELEMENTNOTFOUND.

#include <cstddef>
#include <span>

#include "platform/com/bstr.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"
#include "platform/win/types.h"

using DISPID = LONG;
using MEMBERID = DISPID;

constexpr DISPID DISPID_UNKNOWN = -1;
constexpr WORD DISPATCH_METHOD = 0x1;
constexpr WORD DISPATCH_PROPERTYGET = 0x2;
constexpr WORD DISPATCH_PROPERTYPUT = 0x4;
constexpr WORD DISPATCH_PROPERTYPUTREF = 0x8;

constexpr HRESULT DISP_E_UNKNOWNINTERFACE = static_cast<HRESULT>(0x80020001u);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = static_cast<HRESULT>(0x80020003u);
constexpr HRESULT DISP_E_PARAMNOTFOUND = static_cast<HRESULT>(0x80020004u);
constexpr HRESULT DISP_E_UNKNOWNNAME = static_cast<HRESULT>(0x80020006u);
constexpr HRESULT DISP_E_NONAMEDARGS = static_cast<HRESULT>(0x80020007u);
constexpr HRESULT DISP_E_EXCEPTION = static_cast<HRESULT>(0x80020009u);
constexpr HRESULT DISP_E_BADPARAMCOUNT = static_cast<HRESULT>(0x8002000Eu);
constexpr HRESULT TYPE_E_ELEMENTNOTFOUND = static_cast<HRESULT>(0x8002802Bu);
constexpr HRESULT CONNECT_E_NOCONNECTION = static_cast<HRESULT>(0x80040200u);

struct DISPPARAMS {
  VARIANTARG* rgvarg;          // the arguments, last first
  DISPID* rgdispidNamedArgs;
  UINT cArgs;
  UINT cNamedArgs;
};

struct EXCEPINFO {
  WORD wCode;
  WORD wReserved;
  BSTR bstrSource;
  BSTR bstrDescription;
  BSTR bstrHelpFile;
  DWORD dwHelpContext;
  void* pvReserved;
  HRESULT (*pfnDeferredFillIn)(EXCEPINFO*);
  HRESULT scode;
};

// Type information is never handed out here; the type only passes through
// GetTypeInfo's signature.
struct ITypeInfo;

struct IDispatch : IUnknown {
  virtual HRESULT GetTypeInfoCount(UINT* count) = 0;
  virtual HRESULT GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) = 0;
  virtual HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) = 0;
  virtual HRESULT Invoke(DISPID member, REFIID riid, LCID locale, WORD flags, DISPPARAMS* params,
                         VARIANT* result, EXCEPINFO* exception, UINT* argError) = 0;
};
constexpr IID IID_IDispatch = MakeGuid("{00020400-0000-0000-C000-000000000046}");
CORVALA_DECLARE_IID(IDispatch, IID_IDispatch);

struct ISupportErrorInfo : IUnknown {
  // S_OK when methods of `riid` may set error information, else S_FALSE.
  virtual HRESULT InterfaceSupportsErrorInfo(REFIID riid) = 0;
};
constexpr IID IID_ISupportErrorInfo = MakeGuid("{DF0B3D60-548F-101B-8E65-08002B2BD119}");
CORVALA_DECLARE_IID(ISupportErrorInfo, IID_ISupportErrorInfo);

// Event sources. No object here holds a connection point yet, so the two
// point interfaces only pass through the container's signatures.
struct IConnectionPoint;
struct IEnumConnectionPoints;

struct IConnectionPointContainer : IUnknown {
  virtual HRESULT EnumConnectionPoints(IEnumConnectionPoints** points) = 0;
  virtual HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** point) = 0;
};
constexpr IID IID_IConnectionPointContainer = MakeGuid("{B196B284-BAB4-101A-B69C-00AA00341D07}");
CORVALA_DECLARE_IID(IConnectionPointContainer, IID_IConnectionPointContainer);

// ---- the member table ----------------------------------------------------------------
enum class EDispatchArg : unsigned char {
  Long,         // VT_I4
  String,       // VT_BSTR (a null BSTR is a valid empty string)
  Unsupported,  // a structure or other kind no variant carries: always a type mismatch
};

constexpr std::size_t kMaxDispatchArgs = 10;

// The converted arguments of one call, in declaration order (the first
// argument at index 0). Strings are borrowed from the caller's variants.
struct SDispatchArgs {
  LONG longs[kMaxDispatchArgs] = {};
  BSTR strings[kMaxDispatchArgs] = {};
};

// One member, untyped: `call` receives the object as void*.
struct SDispatchEntry {
  const char* name;
  DISPID id;
  UINT argCount;
  EDispatchArg args[kMaxDispatchArgs];
  HRESULT (*call)(void* object, const SDispatchArgs& args);
};

// Looks up names[0] in `table` (ASCII case-blind) and writes its DISPID to
// ids[0]. Further names (parameter names) are not known: their ids are
// DISPID_UNKNOWN and the answer DISP_E_UNKNOWNNAME, as for an unknown member.
HRESULT DispatchGetIDsOfNames(std::span<const SDispatchEntry> table, LPOLESTR* names, UINT count, DISPID* ids);

// Calls the member `id` of `table` on `object` with the positional
// arguments of `params`:
//   DISP_E_MEMBERNOTFOUND for an unknown id or a call that is not
//   DISPATCH_METHOD; DISP_E_NONAMEDARGS for named arguments;
//   DISP_E_BADPARAMCOUNT for a count other than the member's;
//   DISP_E_TYPEMISMATCH (*argError = the argument's index in rgvarg) for a
//   kind the member does not take.
// The member's own failure comes back as DISP_E_EXCEPTION with the code in
// exception->scode when the caller passed an EXCEPINFO, else as it is.
// `result`, when given, is cleared (the members return nothing else).
HRESULT DispatchInvoke(std::span<const SDispatchEntry> table, void* object, DISPID id, WORD flags,
                       DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception, UINT* argError);
