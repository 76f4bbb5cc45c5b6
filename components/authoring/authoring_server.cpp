// The authoring server: class objects of the authoring filter and the frame
// decoder, and their registration.

#include <new>

#include "components/authoring/authoring_filter.h"
#include "components/authoring/frame_decoder.h"
#include "idl/dvd_author.h"
#include "platform/com/server.h"

namespace {

using AuthoringMaker = HRESULT (*)(REFIID, void**);

struct AuthoringClass {
  CLSID clsid;
  AuthoringMaker make;
  const char* name;
};

const AuthoringClass kAuthoringClasses[] = {
    {CLSID_DVDAuthorFilter, CreateDVDAuthorFilter, "Disc Authoring Filter"},
    {CLSID_LFrameDecoder, CreateLFrameDecoder, "LFrameDecoder"},
};

class CAuthoringClassFactory final : public CComObjectBase<CAuthoringClassFactory, IClassFactory> {
 public:
  explicit CAuthoringClassFactory(AuthoringMaker make) : m_make(make) {}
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
  AuthoringMaker m_make;
};

}  // namespace

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  for (const auto& entry : kAuthoringClasses) {
    if (entry.clsid == clsid) return CAuthoringClassFactory::Create(riid, out, entry.make);
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

STDAPI DllCanUnloadNow() { return ModuleCanUnloadNow(); }

STDAPI DllRegisterServer() {
  for (const auto& entry : kAuthoringClasses) {
    const HRESULT hr = RegisterInprocServer(entry.clsid, ThisModulePath(), "Both", entry.name);
    if (hr < 0) return hr;
  }
  return S_OK;
}

STDAPI DllUnregisterServer() {
  for (const auto& entry : kAuthoringClasses) UnregisterInprocServer(entry.clsid);
  return S_OK;
}
