#pragma once
// A hand-written object for the pointer and variant tests: it implements
// ITestAdder, counts its references in plain sight and reports its
// destruction through a flag the test owns.

#include <atomic>

#include "platform/com/tests/test_server_api.h"

class CountedObject final : public ITestAdder {
 public:
  // Starts with one reference, owned by the creator.
  explicit CountedObject(bool* destroyed) : destroyed_(destroyed) { *destroyed_ = false; }

  HRESULT QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_ITestAdder) {
      *out = static_cast<ITestAdder*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG left = --refs_;
    if (left == 0) {
      *destroyed_ = true;
      delete this;
    }
    return left;
  }
  HRESULT Add(LONG a, LONG b, LONG* sum) override {
    *sum = a + b;
    return S_OK;
  }
  HRESULT Describe(BSTR* text) override {
    *text = SysAllocString(u"counted");
    return S_OK;
  }

  ULONG Refs() const { return refs_; }

 private:
  ~CountedObject() = default;
  std::atomic<ULONG> refs_{1};
  bool* destroyed_;
};
