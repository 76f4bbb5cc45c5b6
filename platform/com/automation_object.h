#pragma once
// The common side of an aggregatable dual automation object in a server
// module: the non-delegating unknown and its reference count, the module
// lock held while the object lives, the dispatch side over the object's
// member table, ISupportErrorInfo for its own interface and an
// IConnectionPointContainer that holds no point.
//
//   class CThing final : public CAutomationObject<CThing, IThing> {
//    public:
//     explicit CThing(IUnknown* outer) : CAutomationObject(outer) {}
//     static std::span<const SDispatchEntry> DispatchMembers();  // calls get CThing* as void*
//     ...IThing's own methods...
//   };
//
// Aggregation: with an outer unknown only IID_IUnknown may be asked for;
// the object then answers it with its own (non-delegating) unknown.

#include <atomic>
#include <new>
#include <span>

#include "platform/com/dispatch.h"
#include "platform/com/server.h"

template <class Derived, class Dual>
class CAutomationObject : public Dual, public ISupportErrorInfo, public IConnectionPointContainer {
 public:
  CAutomationObject(const CAutomationObject&) = delete;
  CAutomationObject& operator=(const CAutomationObject&) = delete;

  // A new object queried for `riid` (CLASS_E_NOAGGREGATION for an outer
  // unknown and any other id).
  static HRESULT Create(IUnknown* outer, REFIID riid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer && riid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
    auto* object = new (std::nothrow) Derived(outer);
    if (!object) return E_OUTOFMEMORY;
    CAutomationObject* base = object;
    base->m_inner.AddRef();
    const HRESULT hr = base->m_inner.QueryInterface(riid, out);
    base->m_inner.Release();
    return hr;
  }

  HRESULT QueryInterface(REFIID riid, void** out) override { return m_outer->QueryInterface(riid, out); }
  ULONG AddRef() override { return m_outer->AddRef(); }
  ULONG Release() override { return m_outer->Release(); }

  // IDispatch: no type information; names and calls through the member table.
  HRESULT GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (info) *info = nullptr;
    return TYPE_E_ELEMENTNOTFOUND;
  }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    return DispatchGetIDsOfNames(Derived::DispatchMembers(), names, count, ids);
  }
  HRESULT Invoke(DISPID member, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* exception, UINT* argError) override {
    return DispatchInvoke(Derived::DispatchMembers(), static_cast<Derived*>(this), member, flags, params, result,
                          exception, argError);
  }

  // ISupportErrorInfo: the object's own interface only.
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override { return riid == IID_OF<Dual>() ? S_OK : S_FALSE; }

  // IConnectionPointContainer: the object raises no events.
  HRESULT EnumConnectionPoints(IEnumConnectionPoints** points) override {
    if (points) *points = nullptr;
    return E_NOTIMPL;
  }
  HRESULT FindConnectionPoint(REFIID, IConnectionPoint** point) override {
    if (!point) return E_POINTER;
    *point = nullptr;
    return CONNECT_E_NOCONNECTION;
  }

 protected:
  explicit CAutomationObject(IUnknown* outer) : m_outer(outer ? outer : &m_inner) { ModuleLock(); }
  ~CAutomationObject() { ModuleUnlock(); }

 private:
  class CInner final : public IUnknown {
   public:
    explicit CInner(CAutomationObject* owner) : m_owner(owner) {}
    HRESULT QueryInterface(REFIID riid, void** out) override {
      if (!out) return E_POINTER;
      *out = nullptr;
      if (riid == IID_IUnknown) {
        *out = static_cast<IUnknown*>(this);
      } else if (riid == IID_OF<Dual>() || riid == IID_IDispatch) {
        *out = static_cast<Dual*>(m_owner);
      } else if (riid == IID_ISupportErrorInfo) {
        *out = static_cast<ISupportErrorInfo*>(m_owner);
      } else if (riid == IID_IConnectionPointContainer) {
        *out = static_cast<IConnectionPointContainer*>(m_owner);
      } else {
        return E_NOINTERFACE;
      }
      static_cast<IUnknown*>(*out)->AddRef();
      return S_OK;
    }
    ULONG AddRef() override { return m_owner->m_refs.fetch_add(1, std::memory_order_relaxed) + 1; }
    ULONG Release() override {
      const ULONG left = m_owner->m_refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
      if (left == 0) delete static_cast<Derived*>(m_owner);
      return left;
    }

   private:
    CAutomationObject* m_owner;
  };

  CInner m_inner{this};
  IUnknown* m_outer;
  std::atomic<ULONG> m_refs{0};
};
