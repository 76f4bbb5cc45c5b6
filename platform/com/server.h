#pragma once
// Helpers for writing an in-process server: a shared library that the
// runtime loads by the path registered for a class id.
//
// A server defines the four exports (declared below with default
// visibility, so that they stay exported when the library is built with
// hidden visibility):
//
//   STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** out) {
//     if (clsid == CLSID_Thing) return CComClassFactory<CThing>::Create(riid, out);
//     if (out) *out = nullptr;
//     return CLASS_E_CLASSNOTAVAILABLE;
//   }
//   STDAPI DllCanUnloadNow() { return ModuleCanUnloadNow(); }
//   STDAPI DllRegisterServer() {
//     return RegisterInprocServer(CLSID_Thing, ThisModulePath(), "Both", "Thing");
//   }
//   STDAPI DllUnregisterServer() { return UnregisterInprocServer(CLSID_Thing); }
//
// and its classes derive from CComObjectBase:
//   class CThing : public CComObjectBase<CThing, IThing> { ... };
//
// The module counter counts live objects (class factories included) and
// LockServer locks; DllCanUnloadNow answers S_OK only at zero. The counter
// and ThisModulePath are private to each library that links this code
// (hidden symbols), so every server has its own.

#include <atomic>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "platform/com/com_ptr.h"
#include "platform/com/guid.h"
#include "platform/com/unknown.h"
#include "platform/win/types.h"

#define CORVALA_HIDDEN __attribute__((visibility("hidden")))
#define CORVALA_EXPORT __attribute__((visibility("default")))
#define STDAPI extern "C" CORVALA_EXPORT HRESULT

// ---- the four exports -----------------------------------------------------------
using PFN_DllGetClassObject = HRESULT (*)(REFCLSID clsid, REFIID riid, void** out);
using PFN_DllCanUnloadNow = HRESULT (*)();
using PFN_DllRegisterServer = HRESULT (*)();
using PFN_DllUnregisterServer = HRESULT (*)();

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** out);
STDAPI DllCanUnloadNow();
STDAPI DllRegisterServer();
STDAPI DllUnregisterServer();

// ---- the module counter ------------------------------------------------------------
// Live objects: each adds one count while it exists; returns the new count.
CORVALA_HIDDEN ULONG ModuleLock();
CORVALA_HIDDEN ULONG ModuleUnlock();
// IClassFactory::LockServer: locks are counted apart from objects, and an
// unlock without a lock is refused (E_UNEXPECTED) rather than taking a count
// that belongs to a live object.
CORVALA_HIDDEN HRESULT ModuleLockServer(BOOL lock);
// Objects plus server locks.
CORVALA_HIDDEN ULONG ModuleLockCount();
// S_OK when nothing holds the module, else S_FALSE.
CORVALA_HIDDEN HRESULT ModuleCanUnloadNow();

// Absolute path of the shared library (or program) this code is linked into.
CORVALA_HIDDEN std::string ThisModulePath();
// Absolute path of the module holding `address`; empty when unknown.
std::string ModulePathOf(const void* address);

// ---- registration ------------------------------------------------------------------
// Writes HKEY_CLASSES_ROOT\CLSID\{clsid} (default value `friendlyName`) and
// its InprocServer32 key (default value `libraryPath`, and ThreadingModel
// when `threadingModel` is given: "Apartment" or "Both").
HRESULT RegisterInprocServer(REFCLSID clsid, const std::string& libraryPath, const char* threadingModel,
                             const std::string& friendlyName);
// Removes HKEY_CLASSES_ROOT\CLSID\{clsid} with everything below it; S_OK
// when it was not there.
HRESULT UnregisterInprocServer(REFCLSID clsid);

// The keys of a class with ProgIDs, written together:
//   <progId> = name, CLSID = {clsid}
//   <versionIndependentProgId> = name, CLSID = {clsid}, CurVer = <progId>
//   CLSID\{clsid} = name (replaced whole), ProgID, VersionIndependentProgID,
//     Programmable (empty, when asked), InprocServer32 = libraryPath with
//     ThreadingModel, TypeLib = {typeLib} (when not null)
struct SComClassKeys {
  CLSID clsid;
  std::string name;
  std::string progId;
  std::string versionIndependentProgId;
  const char* threadingModel = "Apartment";
  GUID typeLib{};
  bool programmable = false;
};
HRESULT RegisterComClass(const SComClassKeys& keys, const std::string& libraryPath);
// Removes the two ProgID keys and CLSID\{clsid}; the CLSID key itself
// stays. S_OK also when nothing was there.
HRESULT UnregisterComClass(const SComClassKeys& keys);

// ---- objects -------------------------------------------------------------------------
// Base of a server's objects: implements IUnknown for the listed interfaces
// (QueryInterface answers IUnknown and each listed interface's IID_OF), with
// an atomic reference count; the object deletes itself when the count drops
// to zero. Each live object holds one module count. An object whose
// interfaces inherit from other interfaces overrides QueryInterface to
// answer those too, falling back on this one.
template <class Derived, class First, class... Rest>
class CComObjectBase : public First, public Rest... {
 public:
  HRESULT QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (riid == IID_IUnknown) {
      *out = static_cast<IUnknown*>(static_cast<First*>(this));
    } else if (riid == IID_OF<First>()) {
      *out = static_cast<First*>(this);
    } else {
      (void)((riid == IID_OF<Rest>() && (*out = static_cast<Rest*>(this)) != nullptr) || ...);
    }
    if (!*out) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }

  ULONG AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }

  ULONG Release() override {
    const ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete static_cast<Derived*>(this);
    return left;
  }

  // A new object queried for `riid`. Exceptions from the constructor end
  // here: E_OUTOFMEMORY for std::bad_alloc, E_FAIL for any other.
  template <class... Args>
  static HRESULT Create(REFIID riid, void** out, Args&&... args) {
    if (!out) return E_POINTER;
    *out = nullptr;
    CComPtr<Derived> object;
    try {
      object = Make(std::forward<Args>(args)...);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    } catch (...) {
      return E_FAIL;
    }
    return object->QueryInterface(riid, out);
  }

  // A new object held by a CComPtr; throws what the constructor throws.
  template <class... Args>
  static CComPtr<Derived> Make(Args&&... args) {
    auto owner = std::make_unique<Derived>(std::forward<Args>(args)...);
    return CComPtr<Derived>(owner.release());
  }

  CComObjectBase(const CComObjectBase&) = delete;
  CComObjectBase& operator=(const CComObjectBase&) = delete;

 protected:
  CComObjectBase() { ModuleLock(); }
  virtual ~CComObjectBase() { ModuleUnlock(); }

 private:
  std::atomic<ULONG> refs_{0};
};

// The class object of T: creates T objects (T::Create) and locks the
// module on request. Aggregation is refused.
template <class T>
class CComClassFactory final : public CComObjectBase<CComClassFactory<T>, IClassFactory> {
 public:
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    return T::Create(riid, out);
  }

  HRESULT LockServer(BOOL lock) override { return ModuleLockServer(lock); }
};

// A class object over a maker function, for servers whose classes are a
// table of makers rather than types. Aggregation is refused; a maker's
// throw becomes E_OUTOFMEMORY (bad_alloc) or E_FAIL.
using ComObjectMaker = HRESULT (*)(REFIID, void**);
class CComMakerClassFactory final : public CComObjectBase<CComMakerClassFactory, IClassFactory> {
 public:
  explicit CComMakerClassFactory(ComObjectMaker make) : m_make(make) {}
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    try {
      return m_make(riid, out);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    } catch (...) {
      return E_FAIL;
    }
  }
  HRESULT LockServer(BOOL lock) override { return ModuleLockServer(lock); }

 private:
  ComObjectMaker m_make;
};
