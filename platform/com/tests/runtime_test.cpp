/*
 * Exercises activation from end to end: a class id is looked up among the classes registered in
 * this process and then in the registry, a server library is loaded, its class factory makes the
 * object, and the library is unloaded once nothing uses it. The ServerTest fixture registers a
 * real test library for each of its tests, while the RuntimeTest cases set up and remove their own
 * registrations. Registry keys, loaded libraries and the module lock count are shared by the whole
 * process, so each test has to release its objects and undo its registrations before the next one.
 * Failing calls are given a non-null output to prove that they clear it.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/com/activation.h"
#include "platform/com/com_ptr.h"
#include "platform/com/server.h"
#include "platform/com/tests/counted_object.h"
#include "platform/com/tests/test_server_api.h"
#include "platform/registry/registry.h"
#include "testing/test_support.h"

namespace {

const std::string kServerPath = CORVALA_COM_TEST_SERVER;

// Whether the shared library at `path` is mapped in this process.
bool IsLoaded(const std::string& path) {
  // RTLD_NOLOAD yields a handle only if the library is already mapped, so asking does not load it.
  // A successful probe does add a reference, which the dlclose below must drop, or the library
  // could never be unloaded afterwards.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!handle) return false;
  dlclose(handle);
  return true;
}

// The default value of this key is the library path, and the threading model is a named value
// beside it.
std::string InprocKey(REFCLSID clsid) { return "CLSID\\" + FormatGuid(clsid) + "\\InprocServer32"; }

// A sentinel that a failing call must overwrite with null.
void* const kGarbage = reinterpret_cast<void*>(0x1);

// Every test starts with the adder class registered. TearDown runs after the test's local pointers
// are gone, so CoFreeUnusedLibraries can then unload the server for the next test.
class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(kServerPath)) << kServerPath;
    ASSERT_EQ(RegisterInprocServer(CLSID_TestAdder, kServerPath, "Both", "Corvala test adder"), S_OK);
  }
  void TearDown() override {
    // Expects S_OK even after tests that have already removed the registration, because
    // unregistering an absent class counts as success.
    EXPECT_EQ(UnregisterInprocServer(CLSID_TestAdder), S_OK);
    CoFreeUnusedLibraries();
  }
};

// Reads the keys back through the registry itself, then checks that unregistering removes the
// class key as a whole and not just its values.
TEST_F(ServerTest, RegistrationWritesTheClassKeys) {
  const std::string classKey = "CLSID\\" + FormatGuid(CLSID_TestAdder);
  EXPECT_EQ(corvala::registry::ReadString(HKEY_CLASSES_ROOT, classKey.c_str(), ""), "Corvala test adder");
  EXPECT_EQ(corvala::registry::ReadString(HKEY_CLASSES_ROOT, InprocKey(CLSID_TestAdder).c_str(), ""),
            kServerPath);
  EXPECT_EQ(corvala::registry::ReadString(HKEY_CLASSES_ROOT, InprocKey(CLSID_TestAdder).c_str(), "ThreadingModel"),
            "Both");

  EXPECT_EQ(UnregisterInprocServer(CLSID_TestAdder), S_OK);
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyEx(HKEY_CLASSES_ROOT, classKey.c_str(), 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(UnregisterInprocServer(CLSID_TestAdder), S_OK);  // already gone
}

TEST_F(ServerTest, CreatesUsesAndUnloadsTheServer) {
  // Clears any library left by an earlier test; without a known unloaded state the load check
  // below would prove nothing.
  CoFreeUnusedLibraries();
  ASSERT_FALSE(IsLoaded(kServerPath));

  CComPtr<ITestAdder> adder;
  // The call hands back a reference that the smart pointer then owns, so the releases further down
  // are what lets the library go.
  ASSERT_EQ(CobindCoCreateInstance(CLSID_TestAdder, nullptr, CLSCTX_INPROC_SERVER, IID_ITestAdder,
                                   reinterpret_cast<void**>(&adder)),
            S_OK);
  ASSERT_TRUE(adder);
  EXPECT_TRUE(IsLoaded(kServerPath));
  LONG sum = 0;
  EXPECT_EQ(adder->Add(19, 23, &sum), S_OK);
  EXPECT_EQ(sum, 42);
  CComBSTR text;
  EXPECT_EQ(adder->Describe(&text), S_OK);
  EXPECT_EQ(text.ToUtf8(), "test adder");

  // The object answers for its interfaces only.
  CComPtr<IUnknown> unknown;
  // Takes a second reference to the same object under another interface. It matters below, where
  // it alone has to keep the library loaded.
  EXPECT_EQ(adder.QueryInterface(unknown), S_OK);
  CComPtr<ITestMissing> missing;
  EXPECT_EQ(adder.QueryInterface(missing), E_NOINTERFACE);

  // A live object keeps the library loaded.
  CoFreeUnusedLibraries();
  EXPECT_TRUE(IsLoaded(kServerPath));
  adder.Release();
  CoFreeUnusedLibraries();
  EXPECT_TRUE(IsLoaded(kServerPath));  // `unknown` still holds it
  unknown.Release();
  CoFreeUnusedLibraries();
  EXPECT_FALSE(IsLoaded(kServerPath));

  // And it loads again on the next creation.
  ASSERT_EQ(adder.CoCreateInstance(CLSID_TestAdder), S_OK);
  EXPECT_TRUE(IsLoaded(kServerPath));
  EXPECT_EQ(adder->Add(1, 1, &sum), S_OK);
  EXPECT_EQ(sum, 2);
  adder.Release();
  CoFreeUnusedLibraries();
  EXPECT_FALSE(IsLoaded(kServerPath));
}

// Two things other than a created object can pin the library: a reference to its class factory,
// and a server lock. Each is tested with the other absent.
TEST_F(ServerTest, ClassObjectAndServerLocksKeepTheLibrary) {
  CComPtr<IClassFactory> factory;
  ASSERT_EQ(CoGetClassObject(CLSID_TestAdder, CLSCTX_ALL, nullptr, IID_IClassFactory,
                             reinterpret_cast<void**>(&factory)),
            S_OK);
  CoFreeUnusedLibraries();
  EXPECT_TRUE(IsLoaded(kServerPath));  // the factory is an object too

  // The lock belongs to the server, not to the pointer it was taken through: it outlives this
  // factory reference and is dropped later through one fetched anew.
  EXPECT_EQ(factory->LockServer(TRUE), S_OK);
  factory.Release();
  CoFreeUnusedLibraries();
  EXPECT_TRUE(IsLoaded(kServerPath));  // locked

  ASSERT_EQ(CoGetClassObject(CLSID_TestAdder, CLSCTX_ALL, nullptr, IID_IClassFactory,
                             reinterpret_cast<void**>(&factory)),
            S_OK);
  EXPECT_EQ(factory->LockServer(FALSE), S_OK);
  EXPECT_EQ(factory->LockServer(FALSE), E_UNEXPECTED);  // no lock left to drop

  // Aggregation is refused, with a null result.
  CountedObject* outerObject = nullptr;
  bool outerDestroyed = false;
  // Held by a raw pointer because the object counts itself: it starts with the one reference owned
  // here and deletes itself on the last Release. It writes to outerDestroyed at that moment, so
  // the flag must outlive it.
  outerObject = new CountedObject(&outerDestroyed);
  void* out = kGarbage;
  EXPECT_EQ(factory->CreateInstance(outerObject, IID_IUnknown, &out), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(out, nullptr);
  out = kGarbage;
  // The same refusal must come through the activation call, which also has to clear the output.
  EXPECT_EQ(CobindCoCreateInstance(CLSID_TestAdder, outerObject, CLSCTX_ALL, IID_IUnknown, &out),
            CLASS_E_NOAGGREGATION);
  EXPECT_EQ(out, nullptr);
  outerObject->Release();

  factory.Release();
  CoFreeUnusedLibraries();
  EXPECT_FALSE(IsLoaded(kServerPath));
}

// Has the library write its own registration through its exported functions, as a registration
// tool would. The fixture's entry is removed first, so the path found afterwards can only come
// from the server.
TEST_F(ServerTest, ServerRegistersItselfWithItsOwnPath) {
  ASSERT_EQ(UnregisterInprocServer(CLSID_TestAdder), S_OK);
  // This handle keeps the library mapped up to the dlclose at the end, so the two function
  // pointers stay valid while the object is created and released.
  void* handle = dlopen(kServerPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  auto registerServer = reinterpret_cast<PFN_DllRegisterServer>(dlsym(handle, "DllRegisterServer"));
  auto unregisterServer = reinterpret_cast<PFN_DllUnregisterServer>(dlsym(handle, "DllUnregisterServer"));
  ASSERT_NE(registerServer, nullptr);
  ASSERT_NE(unregisterServer, nullptr);

  ASSERT_EQ(registerServer(), S_OK);
  const auto registered = corvala::registry::ReadString(HKEY_CLASSES_ROOT, InprocKey(CLSID_TestAdder).c_str(), "");
  ASSERT_TRUE(registered.has_value());
  // Both paths are brought to canonical form, since the server may spell its own location
  // differently from the build setting.
  EXPECT_EQ(std::filesystem::weakly_canonical(*registered), std::filesystem::weakly_canonical(kServerPath));

  CComPtr<ITestAdder> adder;
  EXPECT_EQ(adder.CoCreateInstance(CLSID_TestAdder), S_OK);
  // The object's code lives in the library, so it must be gone before the handle is closed.
  adder.Release();

  ASSERT_EQ(unregisterServer(), S_OK);
  void* out = kGarbage;
  EXPECT_EQ(CobindCoCreateInstance(CLSID_TestAdder, nullptr, CLSCTX_ALL, IID_ITestAdder, &out), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(out, nullptr);
  dlclose(handle);
}

// The result tells what was done: S_OK when the registration had to be written, S_FALSE when the
// right path was already there.
TEST_F(ServerTest, StartUpRegistersAServerOnlyWhenMissingOrElsewhere) {
  ASSERT_EQ(UnregisterInprocServer(CLSID_TestAdder), S_OK);
  EXPECT_EQ(EnsureInprocServerRegistered(kServerPath, CLSID_TestAdder), S_OK);
  const auto registered = corvala::registry::ReadString(HKEY_CLASSES_ROOT, InprocKey(CLSID_TestAdder).c_str(), "");
  ASSERT_TRUE(registered.has_value());
  EXPECT_EQ(std::filesystem::weakly_canonical(*registered), std::filesystem::weakly_canonical(kServerPath));
  EXPECT_EQ(EnsureInprocServerRegistered(kServerPath, CLSID_TestAdder), S_FALSE);
  // Another path named: registered again with this one.
  ASSERT_EQ(corvala::registry::WriteString(HKEY_CLASSES_ROOT, InprocKey(CLSID_TestAdder).c_str(), "", "/elsewhere/x.so"),
            0);
  EXPECT_EQ(EnsureInprocServerRegistered(kServerPath, CLSID_TestAdder), S_OK);
  EXPECT_EQ(std::filesystem::weakly_canonical(
                *corvala::registry::ReadString(HKEY_CLASSES_ROOT, InprocKey(CLSID_TestAdder).c_str(), "")),
            std::filesystem::weakly_canonical(kServerPath));
  // A path with no file behind it is refused, even though the class is registered correctly at
  // this point.
  EXPECT_EQ(EnsureInprocServerRegistered("/no/such/server.so", CLSID_TestAdder), CO_E_DLLNOTFOUND);
}

// Four threads create 25 objects each while a fifth keeps asking for unused libraries to be freed.
// A library unloaded between its loading and the first object would show as a failed creation or a
// crash.
TEST_F(ServerTest, ConcurrentCreationLoadsOneServer) {
  constexpr int kThreads = 4;
  constexpr int kObjectsEach = 25;
  // Both vectors get their full size before the threads start, and each thread touches only its
  // own element, so no lock is needed.
  std::vector<std::vector<CComPtr<ITestAdder>>> held(kThreads);
  std::vector<int> failures(kThreads, 0);
  std::vector<std::thread> threads;
  std::atomic<bool> creating{true};
  // One thread keeps trying to unload while the others create; objects stay
  // alive until every thread is done, so no release races an unload.
  std::thread unloader([&] {
    while (creating.load()) CoFreeUnusedLibraries();
  });
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kObjectsEach; ++i) {
        CComPtr<ITestAdder> adder;
        LONG sum = 0;
        // The order matters: Add is called only if the creation succeeded, and the sum is looked
        // at only if Add did. Thread 2 at step 10 must get 12, which proves that the server's code
        // really ran.
        if (FAILED(adder.CoCreateInstance(CLSID_TestAdder)) || FAILED(adder->Add(t, i, &sum)) || sum != t + i) {
          ++failures[t];
        }
        held[t].push_back(std::move(adder));
      }
    });
  }
  // The creators are joined before the flag is cleared, so unloading is attempted for as long as
  // objects are being made. Joining the unloader before clearing the flag would hang.
  for (std::thread& thread : threads) thread.join();
  creating = false;
  unloader.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
  EXPECT_TRUE(IsLoaded(kServerPath));
  // Drops all the objects on this one thread, after which the library must be free to go.
  held.clear();
  CoFreeUnusedLibraries();
  EXPECT_FALSE(IsLoaded(kServerPath));
}

TEST(RuntimeTest, UnregisteredClassIsNotFound) {
  void* out = kGarbage;
  EXPECT_EQ(CobindCoCreateInstance(CLSID_TestNowhere, nullptr, CLSCTX_ALL, IID_IUnknown, &out), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(out, nullptr);
  out = kGarbage;
  EXPECT_EQ(CoGetClassObject(CLSID_TestNowhere, CLSCTX_ALL, nullptr, IID_IClassFactory, &out), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(out, nullptr);
  // A null output gives E_POINTER although the class is unregistered as well, so that error takes
  // precedence.
  EXPECT_EQ(CobindCoCreateInstance(CLSID_TestNowhere, nullptr, CLSCTX_ALL, IID_IUnknown, nullptr), E_POINTER);
}

// Registers one class id with a series of bad paths and expects a definite error and a null output
// for each. Creation is tried twice per case, because a failed load that left something behind
// could change the second answer.
TEST(RuntimeTest, BrokenRegistrationsFailCleanly) {
  const std::string notALibrary = corvala::testing::WriteTempFile("not-a-library.so", "plain text").string();
  const std::string missing = (corvala::testing::MakeTempDir("gone") / "missing.so").string();
  struct Case {
    const char* what;
    std::string path;  // empty: the value is left out
    HRESULT expected;
  };
  // libm.so.6 is a bare name that the dynamic loader finds by its own search. It loads but lacks
  // the needed export, hence a different code from the files that cannot be loaded.
  const Case cases[] = {
      {"missing file", missing, CO_E_DLLNOTFOUND},
      {"not a shared library", notALibrary, CO_E_DLLNOTFOUND},
      {"library without DllGetClassObject", "libm.so.6", CO_E_ERRORINDLL},
      {"empty path", "", REGDB_E_CLASSNOTREG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Overwrites the path of the case before. For the last case an empty string is written, and
    // that counts as no registration.
    ASSERT_EQ(corvala::registry::WriteString(HKEY_CLASSES_ROOT, InprocKey(CLSID_TestNowhere).c_str(), "", c.path),
              ERROR_SUCCESS);
    void* out = kGarbage;
    EXPECT_EQ(CobindCoCreateInstance(CLSID_TestNowhere, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &out),
              c.expected);
    EXPECT_EQ(out, nullptr);
    // A second attempt gives the same answer (nothing half-loaded is kept).
    out = kGarbage;
    EXPECT_EQ(CobindCoCreateInstance(CLSID_TestNowhere, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &out),
              c.expected);
    EXPECT_EQ(out, nullptr);
  }
  // A key without InprocServer32 is not a registration.
  ASSERT_EQ(UnregisterInprocServer(CLSID_TestNowhere), S_OK);
  const std::string classKey = "CLSID\\" + FormatGuid(CLSID_TestNowhere);
  ASSERT_EQ(corvala::registry::WriteString(HKEY_CLASSES_ROOT, classKey.c_str(), "", "name only"), ERROR_SUCCESS);
  void* out = kGarbage;
  EXPECT_EQ(CobindCoCreateInstance(CLSID_TestNowhere, nullptr, CLSCTX_ALL, IID_IUnknown, &out), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(UnregisterInprocServer(CLSID_TestNowhere), S_OK);
  CoFreeUnusedLibraries();
}

// The class is registered, but only as an in-process server. Asking for a local server gives the
// same error as an unknown class, and the library is not even loaded.
TEST_F(ServerTest, RegistryClassNeedsTheInprocContext) {
  void* out = kGarbage;
  EXPECT_EQ(CobindCoCreateInstance(CLSID_TestAdder, nullptr, CLSCTX_LOCAL_SERVER, IID_ITestAdder, &out),
            REGDB_E_CLASSNOTREG);
  EXPECT_EQ(out, nullptr);
  EXPECT_FALSE(IsLoaded(kServerPath));
}

// ---- classes registered in this process -------------------------------------------

class CLocalAdder : public CComObjectBase<CLocalAdder, ITestAdder> {
 public:
  HRESULT Add(LONG a, LONG b, LONG* sum) override {
    *sum = a * 100 + b;  // tells this class from the server's
    return S_OK;
  }
  HRESULT Describe(BSTR* text) override {
    *text = SysAllocString(u"local");
    return S_OK;
  }
};

TEST(RuntimeTest, ProcessRegisteredClassIsCreatedUntilRevoked) {
  // Later counts are compared with this one rather than with zero, so locks held elsewhere in the
  // process do not matter.
  const ULONG before = ModuleLockCount();
  CComPtr<IClassFactory> factory = CComClassFactory<CLocalAdder>::Make();
  DWORD cookie = 0;
  // Registered for the local server context only, yet the lookup below with CLSCTX_INPROC_SERVER
  // finds it: a multiple-use local registration serves callers in the same process too.
  ASSERT_EQ(CoRegisterClassObject(CLSID_TestNowhere, factory, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie),
            S_OK);
  EXPECT_NE(cookie, 0u);
  // Kept only to compare addresses later. It holds no reference, so it is good just as long as the
  // table keeps the factory alive.
  IClassFactory* raw = factory;
  factory.Release();  // the table keeps it alive
  // The one extra lock is the factory. The object created next adds another, and revoking the
  // class takes the factory's away, which leaves one for the object until it is released.
  EXPECT_EQ(ModuleLockCount(), before + 1);

  CComPtr<ITestAdder> adder;
  ASSERT_EQ(adder.CoCreateInstance(CLSID_TestNowhere), S_OK);
  LONG sum = 0;
  // The local class gives 4 * 100 + 2 = 402, where plain addition would give 6.
  EXPECT_EQ(adder->Add(4, 2, &sum), S_OK);
  EXPECT_EQ(sum, 402);

  CComPtr<IClassFactory> found;
  ASSERT_EQ(CoGetClassObject(CLSID_TestNowhere, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                             reinterpret_cast<void**>(&found)),
            S_OK);
  EXPECT_EQ(found.Get(), raw);
  found.Release();

  // A context the registration does not serve finds nothing.
  void* out = kGarbage;
  EXPECT_EQ(CoGetClassObject(CLSID_TestNowhere, CLSCTX_INPROC_HANDLER, nullptr, IID_IClassFactory, &out),
            REGDB_E_CLASSNOTREG);
  EXPECT_EQ(out, nullptr);
  // The class object answers only for its own interfaces.
  out = kGarbage;
  // The class itself is found here, so the error is about the interface and not about a missing
  // registration.
  EXPECT_EQ(CoGetClassObject(CLSID_TestNowhere, CLSCTX_ALL, nullptr, IID_ITestAdder, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);

  EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
  EXPECT_EQ(ModuleLockCount(), before + 1);  // the factory is gone, the object remains
  // A cookie is good for one revocation; the second attempt finds nothing under it.
  EXPECT_EQ(CoRevokeClassObject(cookie), CO_E_OBJNOTREG);
  out = kGarbage;
  EXPECT_EQ(CobindCoCreateInstance(CLSID_TestNowhere, nullptr, CLSCTX_ALL, IID_ITestAdder, &out),
            REGDB_E_CLASSNOTREG);
  EXPECT_EQ(out, nullptr);
  adder.Release();
  EXPECT_EQ(ModuleLockCount(), before);

  // The cookie still holds the old nonzero value, so the check after this one shows that the
  // failing call resets it.
  EXPECT_EQ(CoRegisterClassObject(CLSID_TestNowhere, nullptr, CLSCTX_ALL, REGCLS_MULTIPLEUSE, &cookie), E_INVALIDARG);
  EXPECT_EQ(cookie, 0u);
}

// One class id is registered in both places, and the sum tells which one answered: 1 and 2 give
// 102 from the local class and 3 from the server.
TEST(RuntimeTest, ProcessRegistrationComesBeforeTheRegistry) {
  ASSERT_EQ(RegisterInprocServer(CLSID_TestAdder, kServerPath, "Both", "Corvala test adder"), S_OK);
  CComPtr<IClassFactory> factory = CComClassFactory<CLocalAdder>::Make();
  DWORD cookie = 0;
  ASSERT_EQ(CoRegisterClassObject(CLSID_TestAdder, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie), S_OK);
  CComPtr<ITestAdder> adder;
  ASSERT_EQ(adder.CoCreateInstance(CLSID_TestAdder), S_OK);
  LONG sum = 0;
  EXPECT_EQ(adder->Add(1, 2, &sum), S_OK);
  EXPECT_EQ(sum, 102);  // the local class
  EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);

  // With the process registration revoked, the same call falls through to the registry and reaches
  // the library.
  ASSERT_EQ(adder.CoCreateInstance(CLSID_TestAdder), S_OK);
  EXPECT_EQ(adder->Add(1, 2, &sum), S_OK);
  EXPECT_EQ(sum, 3);  // the server's
  adder.Release();
  EXPECT_EQ(UnregisterInprocServer(CLSID_TestAdder), S_OK);
  CoFreeUnusedLibraries();
}

// ---- initialisation ----------------------------------------------------------------

TEST(RuntimeTest, InitialisationIsCountedPerThread) {
  // A fresh thread, so that no other test's state counts.
  std::thread([] {
    // The count runs as follows: three successful calls make 3, and the refused change of mode
    // adds nothing. Two uninitialise calls leave 1, so the next initialise answers S_FALSE and
    // makes 2, and two more bring it to 0.
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);  // not counted

    // Another thread has its own count.
    std::thread([] {
      // The multithreaded mode refused to the outer thread is accepted here, so the mode is kept
      // per thread along with the count.
      EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
      CoUninitialize();
    }).join();

    CoUninitialize();
    CoUninitialize();
    EXPECT_EQ(CoInitialize(nullptr), S_FALSE);  // one still open
    CoUninitialize();
    CoUninitialize();
    CoUninitialize();  // unbalanced: ignored
    // S_OK shows that the count is exactly zero, not below it after the extra call, and that the
    // earlier apartment mode is forgotten.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);  // fully uninitialised
    CoUninitialize();
  }).join();
}

}  // namespace
