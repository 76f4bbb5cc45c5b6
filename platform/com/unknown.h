#pragma once
// The base interfaces of every component object: IUnknown (identity and
// reference counting) and IClassFactory (creation), and the link from an
// interface type to its interface id.
//
// Interfaces are structs of pure virtual functions. Objects are destroyed
// only by their own Release, never through an interface pointer, so the
// interfaces declare no destructor.
//
// Each interface names its id once, beside its declaration:
//   struct IThing : IUnknown { ... };
//   constexpr IID IID_IThing = MakeGuid("{...}");
//   CORVALA_DECLARE_IID(IThing, IID_IThing);
// after which IID_OF<IThing>() gives the id (CComPtr uses it to query).
// The macro is used at global scope.

#include "platform/com/guid.h"
#include "platform/win/types.h"

#define STDMETHODCALLTYPE
#define STDMETHOD(method) virtual HRESULT STDMETHODCALLTYPE method
#define STDMETHOD_(type, method) virtual type STDMETHODCALLTYPE method
#define STDMETHODIMP HRESULT STDMETHODCALLTYPE
#define STDMETHODIMP_(type) type STDMETHODCALLTYPE

// The id of an interface type; specialised by CORVALA_DECLARE_IID.
template <class Interface>
struct InterfaceIdOf;

#define CORVALA_DECLARE_IID(Interface, iid)          \
  template <>                                        \
  struct InterfaceIdOf<Interface> {                  \
    static constexpr GUID Get() { return (iid); }    \
  }

template <class Interface>
constexpr IID IID_OF() {
  return InterfaceIdOf<Interface>::Get();
}

struct IUnknown {
  virtual HRESULT QueryInterface(REFIID riid, void** object) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
};
using LPUNKNOWN = IUnknown*;

constexpr IID IID_IUnknown = MakeGuid("{00000000-0000-0000-C000-000000000046}");
CORVALA_DECLARE_IID(IUnknown, IID_IUnknown);

struct IClassFactory : IUnknown {
  // Creates an object of the factory's class; `outer` is the controlling
  // object when aggregating (refused with CLASS_E_NOAGGREGATION by classes
  // that cannot be aggregated). *object is null on failure.
  virtual HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) = 0;
  // Keeps the server loaded while `lock` calls outnumber unlock calls.
  virtual HRESULT LockServer(BOOL lock) = 0;
};
using LPCLASSFACTORY = IClassFactory*;

constexpr IID IID_IClassFactory = MakeGuid("{00000001-0000-0000-C000-000000000046}");
CORVALA_DECLARE_IID(IClassFactory, IID_IClassFactory);

// Creation and class-registry result codes.
constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111u);
constexpr HRESULT REGDB_E_READREGDB = static_cast<HRESULT>(0x80040150u);
constexpr HRESULT REGDB_E_WRITEREGDB = static_cast<HRESULT>(0x80040151u);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
constexpr HRESULT CO_E_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0u);
constexpr HRESULT CO_E_CLASSSTRING = static_cast<HRESULT>(0x800401F3u);
constexpr HRESULT CO_E_DLLNOTFOUND = static_cast<HRESULT>(0x800401F8u);
constexpr HRESULT CO_E_ERRORINDLL = static_cast<HRESULT>(0x800401F9u);
constexpr HRESULT CO_E_OBJNOTREG = static_cast<HRESULT>(0x800401FBu);
constexpr HRESULT RPC_E_CHANGED_MODE = static_cast<HRESULT>(0x80010106u);
constexpr HRESULT SELFREG_E_CLASS = static_cast<HRESULT>(0x80040201u);
