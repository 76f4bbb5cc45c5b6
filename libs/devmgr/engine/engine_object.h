#pragma once
// CEngineObject: IUnknown for the engine's objects, which may carry several
// interfaces: QueryInterface answers IUnknown and each listed interface the
// derived class does not refuse (its `Refuses`); the object deletes itself
// when its count drops to zero.

#include <atomic>
#include <tuple>

#include "platform/com/unknown.h"

template <class Derived, class... Interfaces>
class CEngineObject : public Interfaces... {
  using First = std::tuple_element_t<0, std::tuple<Interfaces...>>;

 public:
  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (riid == IID_IUnknown) {
      *object = static_cast<First*>(this);
    } else if (!static_cast<Derived*>(this)->Refuses(riid)) {
      ((riid == IID_OF<Interfaces>() ? (*object = static_cast<Interfaces*>(this), true) : false) || ...);
    }
    if (!*object) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++m_refs; }
  ULONG Release() override {
    const ULONG left = --m_refs;
    if (left == 0) delete static_cast<Derived*>(this);
    return left;
  }
  bool Refuses(REFIID) const { return false; }

 protected:
  CEngineObject() = default;
  virtual ~CEngineObject() = default;

 private:
  std::atomic<ULONG> m_refs{1};
};
