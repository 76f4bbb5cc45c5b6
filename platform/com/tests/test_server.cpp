// The in-process server used by the tests: one class, CTestAdder, with the
// four exports.

#include "platform/com/server.h"
#include "platform/com/tests/test_server_api.h"

namespace {

class CTestAdder : public CComObjectBase<CTestAdder, ITestAdder> {
 public:
  HRESULT Add(LONG a, LONG b, LONG* sum) override {
    if (!sum) return E_POINTER;
    *sum = a + b;
    return S_OK;
  }

  HRESULT Describe(BSTR* text) override {
    if (!text) return E_POINTER;
    *text = SysAllocStringFromUtf8("test adder");
    // A null string is reported as out of memory, so S_OK comes with a string the caller must
    // free.
    return *text ? S_OK : E_OUTOFMEMORY;
  }
};

}  // namespace

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** out) {
  if (clsid == CLSID_TestAdder) return CComClassFactory<CTestAdder>::Create(riid, out);
  // The out pointer is nulled for an unknown class, so no stale value is left beside the error.
  if (out) *out = nullptr;
  return CLASS_E_CLASSNOTAVAILABLE;
}

STDAPI DllCanUnloadNow() { return ModuleCanUnloadNow(); }

STDAPI DllRegisterServer() {
  // "Both" lets the object live in either kind of COM apartment.
  return RegisterInprocServer(CLSID_TestAdder, ThisModulePath(), "Both", "Corvala test adder");
}

STDAPI DllUnregisterServer() { return UnregisterInprocServer(CLSID_TestAdder); }
