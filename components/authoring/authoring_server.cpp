// The authoring server: class objects of the authoring filter and the frame
// decoder, and their registration.

#include <new>

#include "components/authoring/authoring_filter.h"
#include "components/authoring/frame_decoder.h"
#include "idl/dvd_author.h"
#include "platform/com/server.h"

namespace {

using AuthoringMaker = ComObjectMaker;

struct AuthoringClass {
  CLSID clsid;
  AuthoringMaker make;
  const char* name;
};

// Class lookup, registration and unregistration all walk this table, so an entry added here takes
// part in all three.
const AuthoringClass kAuthoringClasses[] = {
    {CLSID_DVDAuthorFilter, CreateDVDAuthorFilter, "Disc Authoring Filter"},
    {CLSID_LFrameDecoder, CreateLFrameDecoder, "LFrameDecoder"},
};

}  // namespace

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** out) {
  // A null out is refused first; the result is then cleared, so a caller asking for an unknown
  // class is left with null.
  if (!out) return E_POINTER;
  *out = nullptr;
  for (const auto& entry : kAuthoringClasses) {
    if (entry.clsid == clsid) return CComMakerClassFactory::Create(riid, out, entry.make);
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

STDAPI DllCanUnloadNow() { return ModuleCanUnloadNow(); }

STDAPI DllRegisterServer() {
  for (const auto& entry : kAuthoringClasses) {
    // The first failure ends the loop with its code; entries before it stay registered.
    const HRESULT hr = RegisterInprocServer(entry.clsid, ThisModulePath(), "Both", entry.name);
    if (hr < 0) return hr;
  }
  return S_OK;
}

STDAPI DllUnregisterServer() {
  // Results are not looked at, so one entry's failure does not keep the next from being removed.
  for (const auto& entry : kAuthoringClasses) UnregisterInprocServer(entry.clsid);
  return S_OK;
}
