#pragma once
// IUnknown for an object that lives in this process only (shell folders'
// enumerators, data objects, context menus): QueryInterface answers
// IUnknown, `Interface` and the interfaces it derives from that are listed
// in `Also`, all through the one `Interface` pointer; the object deletes
// itself when its count drops to zero. Unlike CComObjectBase it holds no
// module count, so no server library waits on it to unload.

#include <atomic>

#include "platform/com/unknown.h"

template <class Derived, class Interface, class... Also>
class CLocalComObject : public Interface {
 public:
  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_OF<Interface>() || ((riid == IID_OF<Also>()) || ...)) {
      *object = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++m_refs; }
  ULONG Release() override {
    const ULONG left = --m_refs;
    if (left == 0) delete static_cast<Derived*>(this);
    return left;
  }

 private:
  std::atomic<ULONG> m_refs{0};
};
