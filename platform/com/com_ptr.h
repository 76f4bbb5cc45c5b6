#pragma once
// CComPtr<T>: an owning, reference-counted interface pointer.
//
// Construction from a raw pointer and copying AddRef; moving hands the
// reference over; destruction, Release() and reassignment release it.
// Attach takes over a reference without AddRef, Detach gives it up without
// Release. `&ptr` gives a T** for an out-parameter: whatever the pointer held
// is released first, so filling it never leaks.

#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>

#include "platform/com/activation.h"
#include "platform/com/unknown.h"

template <class T>
class CComPtr {
 public:
  using InterfaceType = T;

  CComPtr() noexcept = default;
  CComPtr(std::nullptr_t) noexcept {}
  CComPtr(T* p) noexcept : p(p) {
    if (p) p->AddRef();
  }
  CComPtr(const CComPtr& other) noexcept : CComPtr(other.p) {}
  CComPtr(CComPtr&& other) noexcept : p(std::exchange(other.p, nullptr)) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  CComPtr(const CComPtr<U>& other) noexcept : CComPtr(static_cast<T*>(other.p)) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  CComPtr(CComPtr<U>&& other) noexcept : p(static_cast<T*>(other.Detach())) {}

  ~CComPtr() { Release(); }

  CComPtr& operator=(const CComPtr& other) noexcept { return *this = other.p; }
  CComPtr& operator=(CComPtr&& other) noexcept {
    if (this != std::addressof(other)) Attach(other.Detach());
    return *this;
  }
  CComPtr& operator=(T* other) noexcept {
    // AddRef before Release: assigning the pointer already held must not
    // destroy the object.
    if (other) other->AddRef();
    T* old = std::exchange(p, other);
    if (old) old->Release();
    return *this;
  }
  CComPtr& operator=(std::nullptr_t) noexcept {
    Release();
    return *this;
  }

  // Releases the reference (if any) and leaves the pointer null.
  void Release() noexcept {
    if (T* old = std::exchange(p, nullptr)) old->Release();
  }

  // Takes over a reference the caller owns; the old one is released.
  void Attach(T* other) noexcept {
    // Attaching the pointer already held still drops one reference: the
    // caller's replaces ours.
    if (T* old = std::exchange(p, other)) old->Release();
  }
  // Gives up the reference without releasing it.
  [[nodiscard]] T* Detach() noexcept { return std::exchange(p, nullptr); }

  // Hands out an extra reference to an out-parameter.
  HRESULT CopyTo(T** out) const noexcept {
    if (!out) return E_POINTER;
    *out = p;
    if (p) p->AddRef();
    return S_OK;
  }

  // Queries the object for another interface.
  template <class Q>
  HRESULT QueryInterface(Q** out) const noexcept {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!p) return E_POINTER;
    return p->QueryInterface(IID_OF<Q>(), reinterpret_cast<void**>(out));
  }
  template <class Q>
  HRESULT QueryInterface(CComPtr<Q>& out) const noexcept {
    out.Release();
    return QueryInterface(&out.p);
  }

  // Creates an object by class id (through the program's activation entry).
  HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer = nullptr, DWORD clsctx = CLSCTX_ALL) noexcept {
    Release();
    return CobindCoCreateInstance(clsid, outer, clsctx, IID_OF<T>(), reinterpret_cast<void**>(&p));
  }

  T* Get() const noexcept { return p; }
  operator T*() const noexcept { return p; }
  T* operator->() const noexcept { return p; }
  T& operator*() const noexcept { return *p; }
  T** operator&() noexcept {
    Release();
    return &p;
  }
  explicit operator bool() const noexcept { return p != nullptr; }
  bool operator!() const noexcept { return p == nullptr; }

  bool operator==(std::nullptr_t) const noexcept { return p == nullptr; }
  bool operator==(T* other) const noexcept { return p == other; }
  template <class U>
  bool operator==(const CComPtr<U>& other) const noexcept {
    return p == other.p;
  }

  // The interface pointer itself, public as in the classic form so that
  // code may pass `&ptr.p` where operator& is unwanted.
  T* p = nullptr;
};
