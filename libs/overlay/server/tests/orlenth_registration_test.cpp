// The overlay effect server's registration on the test run's private
// registry: every key of every class, the category, the type library, and
// nothing left after unregistering, also without a category manager.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "idl/orlenth.h"
#include "libs/overlay/server/orlenth_registration.h"
#include "platform/registry/registry.h"
#include "testing/build_paths.h"

namespace overlay {
namespace {

using corvala::registry::ReadString;

// Opens the key read-only and closes it again at once. A failed open of whatever kind counts as
// absent.
bool KeyExists(const std::string& key) {
  HKEY handle = nullptr;
  if (RegOpenKeyEx(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &handle) != 0) return false;
  RegCloseKey(handle);
  return true;
}

// Stands in for the function that creates the category manager: it clears the out pointer and
// fails as COM does for an unregistered class.
HRESULT NoCategoryManager(REFIID, void** out) {
  *out = nullptr;
  return REGDB_E_CLASSNOTREG;
}

// Subkey of the class that marks it as a member of the transform category. Both tests look for it:
// present after the module registers, absent after registering without a manager.
std::string CategoryKey(const OverlayClass& entry) {
  return "CLSID\\" + FormatGuid(entry.clsid) + "\\Implemented Categories\\" + FormatGuid(CATID_DXImageTransform);
}

// Checking the top keys is enough: a registry subkey cannot exist without its parent, so an absent
// CLSID key also rules out InprocServer32, TypeLib and the category below it.
void ExpectNoKeys() {
  for (const OverlayClass& entry : kOverlayClasses) {
    const SComClassKeys keys = OverlayClassKeys(entry);
    EXPECT_FALSE(KeyExists("CLSID\\" + FormatGuid(entry.clsid))) << entry.name;
    EXPECT_FALSE(KeyExists(keys.progId)) << entry.name;
    EXPECT_FALSE(KeyExists(keys.versionIndependentProgId)) << entry.name;
  }
  EXPECT_FALSE(KeyExists("TypeLib\\" + FormatGuid(LIBID_ORLENTHLib)));
}

TEST(OrlenthRegistration, TheModuleWritesEveryKeyAndRemovesThemAll) {
  // RTLD_LOCAL keeps the module's symbols out of global lookup, so the three entry points are
  // fetched from its handle with dlsym.
  void* module = dlopen(CORVALA_ORLENTH_SERVER, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  auto reg = reinterpret_cast<PFN_DllRegisterServer>(dlsym(module, "DllRegisterServer"));
  auto unreg = reinterpret_cast<PFN_DllUnregisterServer>(dlsym(module, "DllUnregisterServer"));
  auto get = reinterpret_cast<PFN_DllGetClassObject>(dlsym(module, "DllGetClassObject"));
  ASSERT_TRUE(reg && unreg && get);
  ASSERT_EQ(reg(), S_OK);
  const std::string libid = FormatGuid(LIBID_ORLENTHLib);
  // Both arrays follow the order of kOverlayClasses, because the loop pairs them by index. Entry
  // 6, for example, must be TextPlate with the description "RYX Title" and the id
  // "Orlenth.TextPlate.1".
  const std::string names[8] = {"SubPicture", "WyvFilterBlur", "WyvFilterBrightness", "WyvFilterMonochrome",
                                "WyvFilterScale", "ColorPlate", "TextPlate", "ColorKey"};
  const std::string descriptions[8] = {"RYX Sub-Picture", "RYX Blur", "RYX Brightness", "RYX Monochrome",
                                       "RYX Scale", "RYX Background", "RYX Title", "RYX ColorKey"};
  for (int i = 0; i < 8; ++i) {
    const OverlayClass& entry = kOverlayClasses[i];
    EXPECT_EQ(entry.name, names[i]);
    const std::string clsid = FormatGuid(entry.clsid);
    const std::string progId = "Orlenth." + names[i] + ".1";
    const std::string independent = "Orlenth." + names[i];
    const std::string classKey = "CLSID\\" + clsid;
    // An empty name stands for the key's default value; ThreadingModel is the one named value in
    // the table.
    struct Key {
      std::string key;
      const char* name;
      std::string value;
    } const keys[] = {
        {progId, "", descriptions[i]},
        {progId + "\\CLSID", "", clsid},
        {independent, "", descriptions[i]},
        {independent + "\\CLSID", "", clsid},
        {independent + "\\CurVer", "", progId},
        {classKey, "", descriptions[i]},
        {classKey + "\\ProgID", "", progId},
        {classKey + "\\VersionIndependentProgID", "", independent},
        {classKey + "\\InprocServer32", "ThreadingModel", "Both"},
        {classKey + "\\TypeLib", "", libid},
    };
    // A missing value turns into "<missing>", which matches no expected value, so the failure
    // shows which key was absent.
    for (const Key& key : keys) {
      EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, key.key.c_str(), key.name).value_or("<missing>"), key.value) << key.key;
    }
    // These two keys are tested for existence alone, not for a value.
    EXPECT_TRUE(KeyExists(classKey + "\\Programmable"));
    EXPECT_TRUE(KeyExists(CategoryKey(entry))) << names[i];
    // Class objects exist for the classes built so far.
    const bool built = true;  // all eight classes
    // Starts non-null, so a null seen after the call was written by the call.
    void* factory = reinterpret_cast<void*>(1);
    EXPECT_EQ(get(entry.clsid, IID_IClassFactory, &factory), built ? S_OK : CLASS_E_CLASSNOTAVAILABLE) << names[i];
    EXPECT_EQ(factory != nullptr, built);
    // The factory's code lives in the module, so its reference must go before dlclose.
    if (factory) static_cast<IClassFactory*>(factory)->Release();
  }
  EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, ("TypeLib\\" + libid + "\\1.0").c_str(), "").value_or(""), "ORLENTHLib");

  ASSERT_EQ(unreg(), S_OK);
  ExpectNoKeys();
  // Comes after the last call through the fetched pointers, which dangle once the module is
  // unloaded.
  dlclose(module);
}

TEST(OrlenthRegistration, WithoutACategoryManagerKeysStillComeAndGo) {
  ASSERT_EQ(RegisterOverlayClasses("/opt/orlenth.so", &NoCategoryManager), S_OK);
  for (const OverlayClass& entry : kOverlayClasses) {
    EXPECT_TRUE(KeyExists("CLSID\\" + FormatGuid(entry.clsid)));
    EXPECT_FALSE(KeyExists(CategoryKey(entry)));
  }
  // Registered with categories, removed without a manager: nothing stays.
  ASSERT_EQ(RegisterOverlayClasses("/opt/orlenth.so", &CreateComponentCategoryManager), S_OK);
  // The category key was written this time, and it lies under the class key. ExpectNoKeys finding
  // the class key gone therefore proves that the category went with it, although no manager was
  // there to remove it.
  ASSERT_EQ(UnregisterOverlayClasses(&NoCategoryManager), S_OK);
  ExpectNoKeys();
}

}  // namespace
}  // namespace overlay
