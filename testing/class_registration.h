#pragma once
// A class object registered in the process's class table for the rest of
// the test binary's life and revoked at its end, so that the table lets go
// of the object before the leak check runs. Made once, as a function-local
// static, by the tests that stand a class of their own in for an outside
// one:
//
//   static const CTestClassRegistration registration(CLSID_X, factory);

#include "platform/com/com_runtime.h"

class CTestClassRegistration {
 public:
  CTestClassRegistration(REFCLSID clsid, IUnknown* classObject) {
    if (FAILED(CoRegisterClassObject(clsid, classObject, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &m_cookie))) {
      m_cookie = 0;
    }
  }
  ~CTestClassRegistration() {
    if (m_cookie != 0) CoRevokeClassObject(m_cookie);
  }
  CTestClassRegistration(const CTestClassRegistration&) = delete;
  CTestClassRegistration& operator=(const CTestClassRegistration&) = delete;

  bool Registered() const { return m_cookie != 0; }

 private:
  DWORD m_cookie = 0;
};
