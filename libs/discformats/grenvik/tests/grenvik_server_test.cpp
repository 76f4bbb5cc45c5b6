// The grenvik server on the test run's private registry: its keys, made by
// class id, the answers of call sequences, the dispatch side, aggregation,
// the small interfaces, unloading, and Render's failures.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "idl/grenvik.h"
#include "libs/discformats/grenvik/tests/manifest_readback.h"
#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/com/server.h"
#include "platform/com/variant.h"
#include "platform/registry/registry.h"
#include "testing/build_paths.h"
#include "testing/file_size_limit.h"
#include "testing/server_module.h"
#include "testing/test_support.h"

namespace {

using corvala::registry::ReadString;

// Opened as binary so the bytes arrive unchanged, CR LF included. A file that cannot be opened
// gives an empty string, not an error.
std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class GrenvikServerTest : public ::testing::Test {
 protected:
  // Runs once for the whole suite, so the tests share one loaded module and its lock and object
  // counts. A test that leaves an object alive or a lock held changes what DllCanUnloadNow answers
  // in another test.
  static void SetUpTestSuite() {
    s_module = LoadRegisteredServer(CORVALA_GRENVIK_SERVER);
    ASSERT_NE(s_module, nullptr);
  }

  // Looks an exported function up by its plain name. The cast is unchecked: Fn has to match the
  // real signature, and a name that is not exported gives a null pointer, which must not be
  // called.
  template <class Fn>
  static Fn Export(const char* name) {
    return reinterpret_cast<Fn>(dlsym(s_module, name));
  }

  // Makes the object by class id, the way a client does. EXPECT is used because the ASSERT macros
  // need a function returning void; after a failure the caller gets whatever pointer was left, so
  // it has to test it before use.
  static CComPtr<IGrenvikImpl> NewWriter() {
    CComPtr<IGrenvikImpl> writer;
    EXPECT_EQ(CobindCoCreateInstance(CLSID_GrenvikImpl, nullptr, 0x17, IID_IGrenvikImpl,
                                     reinterpret_cast<void**>(&writer)),
              S_OK);
    return writer;
  }

  void SetUp() override { m_dir = corvala::testing::MakeTempDir("grenvik-server"); }

  std::filesystem::path m_dir;
  static void* s_module;
};
// The static member needs this one definition outside the class; it stays null until
// SetUpTestSuite has run.
void* GrenvikServerTest::s_module = nullptr;

TEST_F(GrenvikServerTest, RegistrationWritesTheClassProgIdsAndTypeLibraryKeys) {
  const std::string clsid = FormatGuid(CLSID_GrenvikImpl);
  const std::string libid = FormatGuid(LIBID_GRENVIKLib);
  const std::string classKey = "CLSID\\" + clsid;
  // One expected registry value: the key below HKEY_CLASSES_ROOT, the value's name (an empty name
  // stands for the key's default value) and its text.
  struct SKey {
    std::string key;
    const char* name;
    std::string value;
  };
  const SKey keys[] = {
      {"Grenvik.GrenvikImpl.1", "", "GrenvikImpl Class"},
      {"Grenvik.GrenvikImpl.1\\CLSID", "", clsid},
      {"Grenvik.GrenvikImpl", "", "GrenvikImpl Class"},
      {"Grenvik.GrenvikImpl\\CLSID", "", clsid},
      {"Grenvik.GrenvikImpl\\CurVer", "", "Grenvik.GrenvikImpl.1"},
      {classKey, "", "GrenvikImpl Class"},
      {classKey + "\\ProgID", "", "Grenvik.GrenvikImpl.1"},
      {classKey + "\\VersionIndependentProgID", "", "Grenvik.GrenvikImpl"},
      {classKey + "\\InprocServer32", "ThreadingModel", "Apartment"},
      {classKey + "\\TypeLib", "", libid},
      {"TypeLib\\" + libid + "\\1.0", "", "Grenvik 1.0 Type Library"},
  };
  for (const SKey& key : keys) {
    // ReadString gives an optional, and an empty one is unequal to any string, so a missing key
    // shows up as a failed comparison that names the key.
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, key.key.c_str(), key.name), key.value) << key.key;
  }
  const auto module = ReadString(HKEY_CLASSES_ROOT, (classKey + "\\InprocServer32").c_str(), "");
  ASSERT_TRUE(module.has_value());
  // Both paths are made canonical first, so a symbolic link or a relative part in either of them
  // does not matter. canonical throws when the file does not exist, so a stale registered path
  // fails the test too.
  EXPECT_EQ(std::filesystem::canonical(*module), std::filesystem::canonical(CORVALA_GRENVIK_SERVER));
  // This key is tested for presence only, so it is opened and no value is read. The handle is
  // closed only if the open call filled it in.
  HKEY programmable = nullptr;
  EXPECT_EQ(RegOpenKeyEx(HKEY_CLASSES_ROOT, (classKey + "\\Programmable").c_str(), 0, KEY_READ, &programmable), 0);
  if (programmable) RegCloseKey(programmable);

  // Unregistering keeps the CLSID key itself; registering again restores all.
  ASSERT_EQ(Export<PFN_DllUnregisterServer>("DllUnregisterServer")(), S_OK);
  EXPECT_FALSE(ReadString(HKEY_CLASSES_ROOT, classKey.c_str(), "").has_value());
  EXPECT_FALSE(ReadString(HKEY_CLASSES_ROOT, "Grenvik.GrenvikImpl", "").has_value());
  // The parent key "CLSID" has to survive; removing it would take the classes of other servers
  // with it.
  HKEY clsidRoot = nullptr;
  EXPECT_EQ(RegOpenKeyEx(HKEY_CLASSES_ROOT, "CLSID", 0, KEY_READ, &clsidRoot), 0);
  if (clsidRoot) RegCloseKey(clsidRoot);
  // The suite set-up does not run again, so the keys have to be put back here for the tests that
  // create the writer by class id.
  ASSERT_EQ(Export<PFN_DllRegisterServer>("DllRegisterServer")(), S_OK);
  EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, (classKey + "\\ProgID").c_str(), ""), "Grenvik.GrenvikImpl.1");
}

// One scripted run on a new writer: the results in call order, and whether the target file exists
// afterwards. The calls stand inside a braced list, which C++ evaluates from left to right; as
// ordinary function arguments their order would not be fixed.
struct SSequenceCase {
  const char* what;
  std::function<std::vector<HRESULT>(IGrenvikImpl*, const std::string& target)> run;
  std::vector<HRESULT> expected;
  bool fileWritten;
};

TEST_F(GrenvikServerTest, CallSequencesGiveTheirResults) {
  // The lambdas below hold this by reference, so it is declared before the table and outlives it.
  const CComBSTR name("A.JPG");
  const SSequenceCase cases[] = {
      {"render right after Init: no album, no file",
       [](IGrenvikImpl* w, const std::string& t) {
         return std::vector<HRESULT>{w->Init(), w->SetTargetFile(CComBSTR(t)), w->Render()};
       },
       {S_OK, S_OK, GRENVIK_E_NO_ALBUM}, false},
      {"every album method but the four answers no-album",
       [&name](IGrenvikImpl* w, const std::string&) {
         MetaData meta{};
         // The first eight calls need an album and answer GRENVIK_E_NO_ALBUM. The last two,
         // CloseAlbum and SetTargetFile, succeed without one, and a null file name is accepted at
         // this point.
         return std::vector<HRESULT>{w->AddSimpleAsset(Asset_Still, MPVFS_UDF, name),
                                     w->PrepareCompositeAsset(Asset_Par),
                                     w->EndCompositeAssset(),
                                     w->SetBackground(Asset_Audio, MPVFS_UDF, name),
                                     w->SetLastURL(MPVFS_UDF, name),
                                     w->SetThumbnail(MPVFS_UDF, name),
                                     w->SetMetaData(meta),
                                     w->FinishSetBackground(),
                                     w->CloseAlbum(),
                                     w->SetTargetFile(nullptr)};
       },
       {GRENVIK_E_NO_ALBUM, GRENVIK_E_NO_ALBUM, GRENVIK_E_NO_ALBUM, GRENVIK_E_NO_ALBUM, GRENVIK_E_NO_ALBUM,
        GRENVIK_E_NO_ALBUM, GRENVIK_E_NO_ALBUM, GRENVIK_E_NO_ALBUM, S_OK, S_OK},
       false},
      {"file-system codes 13 to 127 are refused before the album check",
       [&name](IGrenvikImpl* w, const std::string&) {
         // The first three calls run before NewAlbum: codes 13 and 127 already give the argument
         // error, while a valid code gets as far as the album check. With an album both ends of
         // the refused range are tried again, and 128, just past it, is accepted.
         return std::vector<HRESULT>{
             w->AddSimpleAsset(Asset_Still, static_cast<FSType>(13), name),
             w->SetBackground(Asset_Still, static_cast<FSType>(127), name),
             w->AddSimpleAsset(Asset_Still, MPVFS_Unix, name),
             w->NewAlbum(),
             w->AddSimpleAsset(Asset_Still, MPVFS_Unix, name),
             w->AddSimpleAsset(Asset_Still, static_cast<FSType>(13), name),
             w->AddSimpleAsset(Asset_Still, static_cast<FSType>(127), name),
             w->AddSimpleAsset(Asset_Still, static_cast<FSType>(128), name),
             w->AddSimpleAsset(Asset_Still, MPVFS_URI, name),
         };
       },
       {GRENVIK_E_INVALID_ARG, GRENVIK_E_INVALID_ARG, GRENVIK_E_NO_ALBUM, S_OK, S_OK, GRENVIK_E_INVALID_ARG,
        GRENVIK_E_INVALID_ARG, S_OK, S_OK},
       false},
      {"a null target is empty: Render fails and writes nothing",
       [&name](IGrenvikImpl* w, const std::string&) {
         // SetTargetFile takes the null and answers S_OK; the failure appears only when Render has
         // to write.
         return std::vector<HRESULT>{w->NewAlbum(), w->AddSimpleAsset(Asset_Still, MPVFS_UDF, name),
                                     w->SetTargetFile(nullptr), w->Render()};
       },
       {S_OK, S_OK, S_OK, E_FAIL}, false},
      {"a target in a missing folder fails",
       [&name](IGrenvikImpl* w, const std::string& t) {
         // The suffix turns ".../Index.pvm" into ".../Index.pvm.missing/Index.pvm". That folder
         // does not exist, and Render is expected to fail instead of creating it.
         return std::vector<HRESULT>{w->NewAlbum(), w->AddSimpleAsset(Asset_Still, MPVFS_UDF, name),
                                     w->SetTargetFile(CComBSTR(t + ".missing/Index.pvm")), w->Render()};
       },
       {S_OK, S_OK, S_OK, E_FAIL}, false},
      {"Init discards the album",
       [&name](IGrenvikImpl* w, const std::string& t) {
         // Init itself reports success, so the loss of the album shows only in Render's answer,
         // the last in the list.
         return std::vector<HRESULT>{w->NewAlbum(), w->AddSimpleAsset(Asset_Still, MPVFS_UDF, name), w->Init(),
                                     w->SetTargetFile(CComBSTR(t)), w->Render()};
       },
       {S_OK, S_OK, S_OK, S_OK, GRENVIK_E_NO_ALBUM}, false},
      {"CloseAlbum then Render writes the album",
       [&name](IGrenvikImpl* w, const std::string& t) {
         // Here CloseAlbum follows the additions and Render still succeeds: closing keeps the
         // content, unlike Init in the case above.
         return std::vector<HRESULT>{w->NewAlbum(), w->AddSimpleAsset(Asset_Still, MPVFS_UDF, name),
                                     w->CloseAlbum(), w->SetTargetFile(CComBSTR(t)), w->Render()};
       },
       {S_OK, S_OK, S_OK, S_OK, S_OK}, true},
  };
  for (const SSequenceCase& c : cases) {
    // Each case gets its own writer, so neither an album nor a target name carries over. The
    // folder is shared by the cases, so the previous file is removed or the existence check would
    // see it; remove does not complain when there is none.
    CComPtr<IGrenvikImpl> writer = NewWriter();
    ASSERT_TRUE(writer);
    const std::filesystem::path target = m_dir / "Index.pvm";
    std::filesystem::remove(target);
    EXPECT_EQ(c.run(writer, target.string()), c.expected) << c.what;
    EXPECT_EQ(std::filesystem::exists(target), c.fileWritten) << c.what;
  }
}

TEST_F(GrenvikServerTest, SecondNewAlbumDiscardsTheFirst) {
  CComPtr<IGrenvikImpl> writer = NewWriter();
  ASSERT_EQ(writer->Init(), S_OK);
  ASSERT_EQ(writer->NewAlbum(), S_OK);
  ASSERT_EQ(writer->AddSimpleAsset(Asset_Still, MPVFS_UDF, CComBSTR("OLD.JPG")), S_OK);
  ASSERT_EQ(writer->NewAlbum(), S_OK);
  ASSERT_EQ(writer->AddSimpleAsset(Asset_Audio, MPVFS_UDF, CComBSTR("NEW.MP3")), S_OK);
  const std::filesystem::path target = m_dir / "Index.pvm";
  ASSERT_EQ(writer->SetTargetFile(CComBSTR(target.string())), S_OK);
  ASSERT_EQ(writer->Render(), S_OK);
  const auto read = grenvik::testing::ReadManifest(ReadText(target));
  ASSERT_EQ(read.assets.size(), 1u);
  EXPECT_EQ(read.assets[0].element, "mpv:Audio");
  // OLD.JPG had number 0 in the first album. Finding 0 again on NEW.MP3 shows that the counters
  // start over with the new album and not only the asset lists.
  EXPECT_EQ(read.assets[0].id, "IDSimpleAsset0");
  ASSERT_EQ(read.assets[0].locations.size(), 1u);
  EXPECT_EQ(read.assets[0].locations[0].url, "NEW.MP3");
}

TEST_F(GrenvikServerTest, ShortWriteFailsAndRemovesThePartialFile) {
  CComPtr<IGrenvikImpl> writer = NewWriter();
  ASSERT_EQ(writer->NewAlbum(), S_OK);
  // Fifty assets make the manifest far longer than the 512-byte limit set below, so the write has
  // to stop part of the way through.
  for (int i = 0; i < 50; ++i) {
    ASSERT_EQ(writer->AddSimpleAsset(Asset_Still, MPVFS_UDF, CComBSTR("IMG_" + std::to_string(i) + ".JPG")), S_OK);
  }
  const std::filesystem::path target = m_dir / "Index.pvm";
  ASSERT_EQ(writer->SetTargetFile(CComBSTR(target.string())), S_OK);
  {
    // The limit is held by this block. It must be gone before the second Render, which is expected
    // to write more than 512 bytes.
    corvala::testing::FileSizeLimit limit(512);
    ASSERT_TRUE(limit.IsSet());
    EXPECT_EQ(writer->Render(), E_FAIL);
  }
  EXPECT_FALSE(std::filesystem::exists(target));
  // The same writer succeeds without being set up again, so a failed Render leaves both the album
  // and the target name usable.
  EXPECT_EQ(writer->Render(), S_OK);
  EXPECT_GT(std::filesystem::file_size(target), 512u);
}

TEST_F(GrenvikServerTest, DispatchSideDrivesTheWriter) {
  CComPtr<IGrenvikImpl> writer = NewWriter();
  CComPtr<IDispatch> dispatch;
  ASSERT_EQ(writer->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
  // Preset to 9 so that the expected 0 proves the call wrote the count.
  UINT infos = 9;
  EXPECT_EQ(dispatch->GetTypeInfoCount(&infos), S_OK);
  EXPECT_EQ(infos, 0u);

  // The position in this list plus one is the dispatch id: "Init" is 1, "SetTargetFile" is 13. The
  // numbers passed to invoke further down rely on this order.
  const char16_t* names[] = {u"Init", u"NewAlbum", u"AddSimpleAsset", u"PrepareCompositeAsset",
                             u"EndCompositeAssset", u"SetBackground", u"SetLastURL", u"SetThumbnail",
                             u"SetMetaData", u"FinishSetBackground", u"CloseAlbum", u"Render", u"SetTargetFile"};
  for (DISPID expected = 1; expected <= 13; ++expected) {
    // GetIDsOfNames takes pointers to writable characters, so the literal is copied into a string
    // that lives through the call.
    std::u16string name = names[expected - 1];
    LPOLESTR list[] = {name.data()};
    DISPID id = 0;
    EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, list, 1, 0, &id), S_OK);
    EXPECT_EQ(id, expected);
  }

  // Invoke expects its arguments in reverse, so callers pass the last parameter first: a file name
  // comes before the file system, and that before the kind.
  auto invoke = [&](DISPID id, std::vector<CComVariant> lastFirst, EXCEPINFO* info = nullptr) {
    // These are plain copies of the VARIANT parts. The strings still belong to lastFirst, which
    // lives until the call returns, so raw must not clear them.
    std::vector<VARIANT> raw(lastFirst.begin(), lastFirst.end());
    DISPPARAMS params{raw.data(), nullptr, static_cast<UINT>(raw.size()), 0};
    UINT argError = 0;
    return dispatch->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, info, &argError);
  };
  const std::filesystem::path target = m_dir / "Index.pvm";
  EXPECT_EQ(invoke(1, {}), S_OK);
  EXPECT_EQ(invoke(2, {}), S_OK);
  EXPECT_EQ(invoke(3, {CComVariant("DISPATCHED.JPG"), CComVariant(MPVFS_UDF), CComVariant(Asset_Still)}), S_OK);
  EXPECT_EQ(invoke(7, {CComVariant("DISPATCHED.JPG"), CComVariant(MPVFS_Joliet)}), S_OK);
  // Id 9 is SetMetaData, which takes a structure; a string in its place is refused as a type
  // mismatch.
  EXPECT_EQ(invoke(9, {CComVariant("a structure")}), DISP_E_TYPEMISMATCH);
  // A floating-point kind is refused too; 1.5 is not rounded to some valid kind.
  EXPECT_EQ(invoke(3, {CComVariant("X"), CComVariant(MPVFS_UDF), CComVariant(1.5)}), DISP_E_TYPEMISMATCH);
  EXCEPINFO info{};
  // The arguments convert here, but the method itself refuses file system 13. A failing method
  // comes back as DISP_E_EXCEPTION, with its own result in scode.
  EXPECT_EQ(invoke(3, {CComVariant("X"), CComVariant(13), CComVariant(Asset_Still)}, &info), DISP_E_EXCEPTION);
  EXPECT_EQ(info.scode, GRENVIK_E_INVALID_ARG);
  EXPECT_EQ(invoke(13, {CComVariant(target.string())}), S_OK);
  EXPECT_EQ(invoke(12, {}), S_OK);
  const auto read = grenvik::testing::ReadManifest(ReadText(target));
  // One asset with two locations: the three refused calls left nothing behind in the album.
  ASSERT_EQ(read.assets.size(), 1u);
  const std::vector<grenvik::testing::SReadLocation> locations = {{"UDF", "DISPATCHED.JPG"},
                                                                  {"Joliet", "DISPATCHED.JPG"}};
  EXPECT_EQ(read.assets[0].locations, locations);
}

TEST_F(GrenvikServerTest, ErrorInfoConnectionPointsAndAggregation) {
  CComPtr<IGrenvikImpl> writer = NewWriter();
  CComPtr<ISupportErrorInfo> errorInfo;
  ASSERT_EQ(writer->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&errorInfo)), S_OK);
  EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(IID_IGrenvikImpl), S_OK);
  EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);
  CComPtr<IConnectionPointContainer> container;
  ASSERT_EQ(writer->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)), S_OK);
  // The pointer starts out non-null, aimed at a local that is never used as an object, so the
  // later null check proves that the failing call cleared it.
  int stale = 0;
  IConnectionPoint* point = reinterpret_cast<IConnectionPoint*>(&stale);
  EXPECT_EQ(container->FindConnectionPoint(DIID__IGrenvikImplEvents, &point), CONNECT_E_NOCONNECTION);
  EXPECT_EQ(point, nullptr);

  // Aggregated: the outer object's unknown answers for the inner interfaces.
  struct COuter final : IUnknown {
    // Starts at 1 for the local variable itself. Release only counts and never deletes, since the
    // object lives on the stack.
    ULONG refs = 1;
    CComPtr<IUnknown> inner;
    HRESULT QueryInterface(REFIID riid, void** out) override {
      // The outer object answers for IUnknown itself, which gives the pair a single identity.
      // Other interfaces are asked of the inner object, so inner has to be set before such a
      // request.
      if (riid == IID_IUnknown) {
        *out = this;
        AddRef();
        return S_OK;
      }
      return inner->QueryInterface(riid, out);
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
  } outer;
  CComPtr<IClassFactory> factory;
  auto getClass = Export<PFN_DllGetClassObject>("DllGetClassObject");
  ASSERT_EQ(getClass(CLSID_GrenvikImpl, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  // While aggregating, an object may only be asked for IUnknown at creation. Asking for
  // IGrenvikImpl must fail and also clear this pointer, which starts out non-null for that reason.
  void* refused = &outer;
  EXPECT_EQ(factory->CreateInstance(&outer, IID_IGrenvikImpl, &refused), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(refused, nullptr);
  ASSERT_EQ(factory->CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void**>(&outer.inner)), S_OK);
  CComPtr<IGrenvikImpl> through;
  ASSERT_EQ(outer.QueryInterface(IID_IGrenvikImpl, reinterpret_cast<void**>(&through)), S_OK);
  EXPECT_EQ(through->Init(), S_OK);
  // COM identity: asking an inner interface for IUnknown has to lead back to the outer object, not
  // to the inner one.
  IUnknown* identity = nullptr;
  ASSERT_EQ(through->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
  EXPECT_EQ(identity, static_cast<IUnknown*>(&outer));
  identity->Release();
  // The interface goes before the inner object. Releasing inner first could destroy the object
  // that through still points into. The count must then be back at its starting 1.
  through = nullptr;
  outer.inner = nullptr;
  EXPECT_EQ(outer.refs, 1u);
}

TEST_F(GrenvikServerTest, ModuleUnloadsOnlyWhenNothingIsLeft) {
  auto canUnload = Export<PFN_DllCanUnloadNow>("DllCanUnloadNow");
  // Holds only if earlier tests of this process released everything they made.
  EXPECT_EQ(canUnload(), S_OK);
  {
    CComPtr<IGrenvikImpl> writer = NewWriter();
    EXPECT_EQ(canUnload(), S_FALSE);
  }
  CComPtr<IClassFactory> factory;
  ASSERT_EQ(Export<PFN_DllGetClassObject>("DllGetClassObject")(CLSID_GrenvikImpl, IID_IClassFactory,
                                                                reinterpret_cast<void**>(&factory)),
            S_OK);
  // The lock must outlast the factory that took it: that factory is released on the next line and
  // the module still refuses to unload. A second factory then removes the lock, so the count
  // belongs to the module.
  ASSERT_EQ(factory->LockServer(TRUE), S_OK);
  factory = nullptr;
  EXPECT_EQ(canUnload(), S_FALSE);
  ASSERT_EQ(Export<PFN_DllGetClassObject>("DllGetClassObject")(CLSID_GrenvikImpl, IID_IClassFactory,
                                                                reinterpret_cast<void**>(&factory)),
            S_OK);
  ASSERT_EQ(factory->LockServer(FALSE), S_OK);
  factory = nullptr;
  EXPECT_EQ(canUnload(), S_OK);
  void* none = nullptr;
  // An interface id passed as the class id names no class of this server.
  EXPECT_EQ(Export<PFN_DllGetClassObject>("DllGetClassObject")(IID_IGrenvikImpl, IID_IClassFactory, &none),
            CLASS_E_CLASSNOTAVAILABLE);
}

}  // namespace
