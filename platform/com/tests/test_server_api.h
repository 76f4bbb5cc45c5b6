#pragma once
// The interface and class ids of the test server, shared by the server
// library and the tests.

#include "platform/com/bstr.h"
#include "platform/com/guid.h"
#include "platform/com/unknown.h"

struct ITestAdder : IUnknown {
  virtual HRESULT Add(LONG a, LONG b, LONG* sum) = 0;
  // A new string naming the object; the caller frees it.
  virtual HRESULT Describe(BSTR* text) = 0;
};
constexpr IID IID_ITestAdder = MakeGuid("{9A53762C-491C-4646-B0AD-8A7A916C7544}");
CORVALA_DECLARE_IID(ITestAdder, IID_ITestAdder);

// An interface that no test object implements.
struct ITestMissing : IUnknown {
  virtual HRESULT Nothing() = 0;
};
constexpr IID IID_ITestMissing = MakeGuid("{933FBE32-294D-4AAE-88F6-4344E014B8B8}");
CORVALA_DECLARE_IID(ITestMissing, IID_ITestMissing);

// The class of the test server library.
constexpr CLSID CLSID_TestAdder = MakeGuid("F122734F-338E-4B90-B7CE-6E0E006E9C2B");
// A class that nothing registers.
constexpr CLSID CLSID_TestNowhere = MakeGuid("{EE55181F-868E-40A8-AAAD-CC5D0A31CF29}");
