// The disc copy server as a client gets it: tamsik.so registered in the
// test run's private registry and the control made by class id.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "idl/tamsik.h"
#include "platform/com/activation.h"
#include "platform/com/com_ptr.h"
#include "platform/com/server.h"
#include "platform/registry/registry.h"
#include "testing/build_paths.h"
#include "testing/server_module.h"

namespace {

using corvala::registry::ReadString;

// Loads the server library once for the suite and registers it anew before each test, so that the
// tests do not depend on their order.
class TamsikServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // RTLD_NOW resolves the library's function symbols at load, so a missing one fails here with
    // dlerror's text instead of in the middle of a test. RTLD_LOCAL keeps its symbols from
    // satisfying references of libraries loaded later.
    s_server = dlopen(CORVALA_TAMSIK_SERVER, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(s_server, nullptr) << dlerror();
  }
  // Needed before each test and not once per suite: the registration test ends by unregistering
  // the class, and the activation test could not create the control after it.
  void SetUp() override { ASSERT_EQ(CallExport(s_server, "DllRegisterServer"), S_OK); }

  static void* s_server;
};

void* TamsikServerTest::s_server = nullptr;

TEST_F(TamsikServerTest, RegistrationWritesTheClassProgIdsAndTypeLibrary) {
  const std::string clsid = FormatGuid(CLSID_TamsikControl);
  const std::string key = "CLSID\\" + clsid;
  EXPECT_EQ(clsid, "{C1853E3A-C543-49A1-ACC9-3A3E6B5E6A1C}");
  EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, key.c_str(), ""), "TamsikControl Class");
  // The registry must hold the absolute path with symbolic links resolved, which is what canonical
  // yields; a link or relative path to the same file would not compare equal.
  EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, (key + "\\InprocServer32").c_str(), ""),
            std::filesystem::canonical(CORVALA_TAMSIK_SERVER).string());
  EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, (key + "\\InprocServer32").c_str(), "ThreadingModel"), "Both");
  EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, (key + "\\ProgID").c_str(), ""), "Tamsik.TamsikControl.1");
  EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, (key + "\\VersionIndependentProgID").c_str(), ""), "Tamsik.TamsikControl");
  EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, (key + "\\TypeLib").c_str(), ""), "{A44E475C-B057-434B-8001-6FD3EC0A5E72}");
  EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, "Tamsik.TamsikControl.1\\CLSID", ""), clsid);
  EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, "Tamsik.TamsikControl\\CLSID", ""), clsid);
  EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, "Tamsik.TamsikControl\\CurVer", ""), "Tamsik.TamsikControl.1");
  EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, "TypeLib\\{A44E475C-B057-434B-8001-6FD3EC0A5E72}\\1.0", ""),
            "Tamsik 1.0 Type Library");

  // A stale value under the class key goes: the key is re-created whole.
  ASSERT_EQ(corvala::registry::WriteString(HKEY_CLASSES_ROOT, (key + "\\Stale").c_str(), "", "x"), 0);
  ASSERT_EQ(CallExport(s_server, "DllRegisterServer"), S_OK);
  // ReadString's result tests false when there is no such value, which separates a removed key
  // from one holding text.
  EXPECT_FALSE(ReadString(HKEY_CLASSES_ROOT, (key + "\\Stale").c_str(), ""));

  // Unregistration removes the class and ProgIDs but keeps CLSID itself.
  ASSERT_EQ(CallExport(s_server, "DllUnregisterServer"), S_OK);
  EXPECT_FALSE(ReadString(HKEY_CLASSES_ROOT, key.c_str(), ""));
  EXPECT_FALSE(ReadString(HKEY_CLASSES_ROOT, "Tamsik.TamsikControl\\CurVer", ""));
  HKEY clsidRoot = nullptr;
  // CLSID is the parent that other classes register under, so removing it with this class would
  // take their entries along.
  EXPECT_EQ(RegOpenKeyEx(HKEY_CLASSES_ROOT, "CLSID", 0, KEY_READ, &clsidRoot), 0);
  // EXPECT lets the test go on after a failed open, so the handle is closed only if one was
  // returned.
  if (clsidRoot) RegCloseKey(clsidRoot);
}

TEST_F(TamsikServerTest, ControlMadeByClassIdAnswersItsThreeInterfaces) {
  CComPtr<ITamsikControl> control;
  // The raw pointer's address is passed, so the CComPtr must still be empty: a reference it
  // already held would be overwritten without a Release.
  ASSERT_EQ(CobindCoCreateInstance(CLSID_TamsikControl, nullptr, CLSCTX_INPROC_SERVER, IID_ITamsikControl,
                                   reinterpret_cast<void**>(&control.p)),
            S_OK);
  CComPtr<ICopyInfoQuery> query;
  CComPtr<IDiscLookup> lookup;
  ASSERT_EQ(control->QueryInterface(IID_ICopyInfoQuery, reinterpret_cast<void**>(&query.p)), S_OK);
  ASSERT_EQ(control->QueryInterface(IID_IDiscLookup, reinterpret_cast<void**>(&lookup.p)), S_OK);
  CComPtr<IUnknown> a, b;
  ASSERT_EQ(query->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a.p)), S_OK);
  ASSERT_EQ(lookup->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b.p)), S_OK);
  // COM's identity rule: asking any interface of one object for IUnknown gives the same pointer.
  // Comparing query and lookup directly would prove nothing, as they may point at different tables
  // in the same object.
  EXPECT_EQ(a.p, b.p);

  EXPECT_EQ(control->Open(0), S_OK);
  EXPECT_EQ(control->SetNotifyWindow(nullptr), S_OK);
  // No engine takes a source the server cannot identify: E_FAIL, no engine.
  const std::filesystem::path nowhere = std::filesystem::temp_directory_path() / "no-such-disc-source";
  CComBSTR source(nowhere.u16string());
  // The path names nothing on the disk. With no source accepted, Start and GetDiscType below fail
  // with E_FAIL as well, whereas StartDiscLookup answers E_NOTIMPL, so a client can tell the two
  // cases apart.
  EXPECT_EQ(control->SetSource(source), E_FAIL);
  EXPECT_EQ(control->SetSource(nullptr), E_FAIL);
  EXPECT_EQ(control->Start(), E_FAIL);
  ULONG type = 0, version = 0;
  EXPECT_EQ(query->GetDiscType(&type, &version), E_FAIL);
  EXPECT_EQ(lookup->StartDiscLookup(0, 0, 0, 0, 0), E_NOTIMPL);
  EXPECT_EQ(control->Close(), S_OK);
  // Opening again after Close shows that the control can be reused after the failed source, here
  // with 1 as the argument instead of 0.
  EXPECT_EQ(control->Open(1), S_OK);
}

}  // namespace
