/*
 * Runs CRegistryKey and the registry helpers against real keys in two hives: the machine key
 * supplies first values and fallbacks, and the user key receives the writes. A typical test
 * prepares values with the free functions, opens a CRegistryKey on the same path, and then reads
 * each hive directly to see where a value really ended up. The keys are not deleted afterwards, so
 * every test takes fresh paths from UniqueKey and relies on them not existing yet.
 */
#include "imaging/settings/registry_key.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "imaging/core/my_error.h"

namespace reg = corvala::registry;

namespace {

// A key path of its own for every test.
std::string UniqueKey(const char* name) {
  // The number is shared by all calls in the process, so equal names still differ: the first call
  // with Seed ends in Seed0, and a later one gets a higher number.
  static std::atomic<int> counter{0};
  return std::string("Software\\CorvalaTest\\") + name + std::to_string(counter++);
}

// Opening, unlike creating, leaves a missing key missing, so the check does not disturb what it
// tests. Any error counts as absent.
bool KeyExists(HKEY root, const std::string& path) {
  HKEY key = nullptr;
  if (RegOpenKeyEx(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// Asks for the size first and then fetches that many bytes, so values of any length come back
// whole. The type is ignored, which lets a test look at the raw bytes of a string. A missing key
// or value gives an empty vector, just like a value of length zero.
std::vector<BYTE> ReadBinary(HKEY root, const std::string& path, const char* name) {
  HKEY key = nullptr;
  std::vector<BYTE> data;
  if (RegOpenKeyEx(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return data;
  DWORD size = 0;
  DWORD type = 0;
  if (RegQueryValueEx(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
    data.resize(size);
    RegQueryValueEx(key, name, nullptr, &type, data.data(), &size);
  }
  RegCloseKey(key);
  return data;
}

// Creates the key when needed. The type can be chosen apart from the data, so a test can store a
// REG_DWORD of the wrong length. The function returns void because the ASSERT macros need that; a
// failed one leaves this helper, not the calling test.
void WriteBinary(HKEY root, const std::string& path, const char* name, const std::vector<BYTE>& data,
                 DWORD type = REG_BINARY) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyEx(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueEx(key, name, 0, type, data.data(), static_cast<DWORD>(data.size())), ERROR_SUCCESS);
  RegCloseKey(key);
}

// Opens the key as a 9x-family or unknown system would.
class CRegistryKeyForOs : public CRegistryKey {
 public:
  // The base gets no sub-key; the real one goes to OpenForOsKind, so the given kind decides which
  // hive is used.
  CRegistryKeyForOs(const char* subKey, REGSAM access, int osKind) : CRegistryKey(nullptr, access) {
    OpenForOsKind(subKey, osKind);
  }
};

TEST(RegistryKey, FirstOpenSeedsTheUserKeyFromTheMachineKey) {
  const std::string path = UniqueKey("Seed");
  ASSERT_EQ(reg::WriteDword(HKEY_LOCAL_MACHINE, path.c_str(), "Width", 640), ERROR_SUCCESS);
  ASSERT_EQ(reg::WriteString(HKEY_LOCAL_MACHINE, path.c_str(), "Name", "machine"), ERROR_SUCCESS);
  ASSERT_EQ(reg::WriteDword(HKEY_LOCAL_MACHINE, (path + "\\Sub\\Deep").c_str(), "Level", 3), ERROR_SUCCESS);
  // A value far longer than 260 bytes and a long name are copied whole.
  const std::vector<BYTE> big(5000, 0x5A);
  const std::string longName(300, 'n');
  WriteBinary(HKEY_LOCAL_MACHINE, path + "\\Sub", longName.c_str(), big);
  // Seeding depends on the user key being absent, so this is a precondition of the whole test.
  ASSERT_FALSE(KeyExists(HKEY_CURRENT_USER, path));

  {
    // The constructor does the copying. Nothing else in this block writes, so all values found in
    // the user's hive afterwards came from the machine key.
    CRegistryKey key(path.c_str(), KEY_ALL_ACCESS);
    EXPECT_TRUE(key.IsOpened());
    EXPECT_EQ(key.GetRoot(), HKEY_CURRENT_USER);
    EXPECT_NE(key.GetFallbackKey(), nullptr);
  }
  EXPECT_EQ(reg::ReadDword(HKEY_CURRENT_USER, path.c_str(), "Width"), 640u);
  EXPECT_EQ(reg::ReadString(HKEY_CURRENT_USER, path.c_str(), "Name"), "machine");
  EXPECT_EQ(reg::ReadDword(HKEY_CURRENT_USER, (path + "\\Sub\\Deep").c_str(), "Level"), 3u);
  EXPECT_EQ(ReadBinary(HKEY_CURRENT_USER, path + "\\Sub", longName.c_str()), big);

  // Later opens keep the user's values: the machine key seeds only once.
  ASSERT_EQ(reg::WriteDword(HKEY_LOCAL_MACHINE, path.c_str(), "Width", 800), ERROR_SUCCESS);
  ASSERT_EQ(reg::WriteDword(HKEY_LOCAL_MACHINE, path.c_str(), "Added", 5), ERROR_SUCCESS);
  CRegistryKey again(path.c_str(), KEY_ALL_ACCESS);
  DWORD value = 0;
  // The stored user value 640, the new machine value 800 and the default 1 all differ, so the
  // result tells which source was used.
  EXPECT_EQ(again.GetDwordOrDefault("Width", &value, 1), S_OK);
  EXPECT_EQ(value, 640u);
  // A value the user's key lacks is read from the machine key.
  EXPECT_EQ(again.GetDwordOrDefault("Added", &value, 1), S_OK);
  EXPECT_EQ(value, 5u);
  // Reading through the fallback must not write the value into the user's hive.
  EXPECT_FALSE(reg::ReadDword(HKEY_CURRENT_USER, path.c_str(), "Added").has_value());
}

TEST(RegistryKey, ReadsGiveDefaultsForMissingOrMistypedValues) {
  const std::string path = UniqueKey("Types");
  CRegistryKey key(path.c_str(), KEY_ALL_ACCESS);  // created empty under the user's hive
  ASSERT_TRUE(key.IsOpened());
  EXPECT_EQ(key.GetFallbackKey(), nullptr);
  ASSERT_EQ(key.SetDword("Good", 42), S_OK);
  ASSERT_EQ(reg::WriteString(HKEY_CURRENT_USER, path.c_str(), "Text", "42"), ERROR_SUCCESS);
  // The type is right but the length is not: a DWORD has 4 bytes, and both 2 and 8 must be refused
  // rather than padded or cut.
  WriteBinary(HKEY_CURRENT_USER, path, "Short", {1, 2}, REG_DWORD);
  WriteBinary(HKEY_CURRENT_USER, path, "Wide", {1, 2, 3, 4, 5, 6, 7, 8}, REG_DWORD);

  const struct {
    const char* name;
    HRESULT result;
    DWORD value;
  } cases[] = {
      {"Good", S_OK, 42}, {"Text", E_FAIL, 7}, {"Short", E_FAIL, 7}, {"Wide", E_FAIL, 7}, {"Missing", E_FAIL, 7},
  };
  for (const auto& c : cases) {
    // Starts at 0 so that a 7 can only come from the default that the call wrote.
    DWORD value = 0;
    EXPECT_EQ(key.GetDwordOrDefault(c.name, &value, 7), c.result) << c.name;
    EXPECT_EQ(value, c.value) << c.name;
    // ReadDword takes no default; on failure it leaves the caller's value alone. Starting from 7
    // lets the same table column serve both methods.
    DWORD inOut = 7;
    EXPECT_EQ(key.ReadDword(c.name, &inOut), c.result) << c.name;
    EXPECT_EQ(inOut, c.value) << c.name;
  }
  EXPECT_EQ(key.WriteDword("Good", 43), S_OK);
  EXPECT_EQ(reg::ReadDword(HKEY_CURRENT_USER, path.c_str(), "Good"), 43u);
}

TEST(RegistryKey, ReadAccessNeverCreatesKeys) {
  const std::string missing = UniqueKey("Nowhere");
  CRegistryKey nothing(missing.c_str(), KEY_READ);
  EXPECT_FALSE(nothing.IsOpened());
  EXPECT_FALSE(nothing.CanCreate());
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, missing));
  DWORD value = 0;
  EXPECT_EQ(nothing.GetDwordOrDefault("X", &value, 9), E_FAIL);
  // The default is delivered even when no key is open at all.
  EXPECT_EQ(value, 9u);
  EXPECT_EQ(nothing.SetDword("X", 1), E_FAIL);

  // A machine-only key opened for reading is read through the fallback and
  // is not copied.
  const std::string machine = UniqueKey("MachineOnly");
  ASSERT_EQ(reg::WriteDword(HKEY_LOCAL_MACHINE, machine.c_str(), "Speed", 12), ERROR_SUCCESS);
  CRegistryKey reader(machine.c_str(), KEY_QUERY_VALUE);
  EXPECT_TRUE(reader.IsOpened());
  // The object counts as opened although it has no user key, because the machine key alone is
  // enough for reading.
  EXPECT_EQ(reader.GetKey(), nullptr);
  EXPECT_EQ(reader.ReadDword("Speed", &value), S_OK);
  EXPECT_EQ(value, 12u);
  EXPECT_TRUE(FAILED(reader.SetDword("Speed", 1)));
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, machine));
}

TEST(RegistryKey, OlderSystemKinds) {
  const std::string path = UniqueKey("Nine");
  {
    // For this kind the settings live directly under the machine hive, with no user copy.
    CRegistryKeyForOs key(path.c_str(), KEY_ALL_ACCESS, kRegistryOsWin98);
    EXPECT_TRUE(key.IsOpened());
    EXPECT_EQ(key.GetRoot(), HKEY_LOCAL_MACHINE);
    EXPECT_EQ(key.SetDword("V", 1), S_OK);
  }
  EXPECT_EQ(reg::ReadDword(HKEY_LOCAL_MACHINE, path.c_str(), "V"), 1u);
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, path));

  // The key and its value V exist by now, so the failures below come from the unknown kind and not
  // from a missing key.
  CRegistryKeyForOs closed(path.c_str(), KEY_ALL_ACCESS, kRegistryOsUnknown);
  EXPECT_FALSE(closed.IsOpened());
  DWORD value = 0;
  EXPECT_EQ(closed.ReadDword("V", &value), E_FAIL);
  EXPECT_EQ(closed.SetDword("V", 2), E_FAIL);
}

TEST(RegistryKey, CopyTreeCopiesValuesAndOptionallySubKeys) {
  const std::string from = UniqueKey("From");
  const std::string flat = UniqueKey("Flat");
  const std::string deep = UniqueKey("Deep");
  ASSERT_EQ(reg::WriteDword(HKEY_CURRENT_USER, from.c_str(), "A", 1), ERROR_SUCCESS);
  ASSERT_EQ(reg::WriteString(HKEY_CURRENT_USER, (from + "\\Child").c_str(), "B", "b"), ERROR_SUCCESS);
  WriteBinary(HKEY_CURRENT_USER, from, "Empty", {});

  // CopyTree and CreateKey work on the handles passed in; this object matters only for the access
  // it was opened with.
  CRegistryKey helper(from.c_str(), KEY_ALL_ACCESS);
  HKEY source = nullptr;
  HKEY flatKey = nullptr;
  HKEY deepKey = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, from.c_str(), 0, KEY_READ, &source), ERROR_SUCCESS);
  ASSERT_EQ(helper.CreateKey(HKEY_CURRENT_USER, flat.c_str(), &flatKey, 0, KEY_ALL_ACCESS), S_OK);
  ASSERT_EQ(helper.CreateKey(HKEY_CURRENT_USER, deep.c_str(), &deepKey, 0, KEY_ALL_ACCESS), S_OK);
  // The destination comes first and the source second. The flag decides whether Child is copied
  // along.
  EXPECT_EQ(helper.CopyTree(flatKey, source, false), S_OK);
  EXPECT_EQ(helper.CopyTree(deepKey, source, true), S_OK);
  RegCloseKey(source);
  RegCloseKey(flatKey);
  RegCloseKey(deepKey);

  EXPECT_EQ(reg::ReadDword(HKEY_CURRENT_USER, flat.c_str(), "A"), 1u);
  EXPECT_TRUE(ReadBinary(HKEY_CURRENT_USER, flat, "Empty").empty());
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, flat + "\\Child"));
  EXPECT_EQ(reg::ReadString(HKEY_CURRENT_USER, (deep + "\\Child").c_str(), "B"), "b");

  CRegistryKey reader(from.c_str(), KEY_READ);
  HKEY key = nullptr;
  // The access given to the constructor decides: a reader refuses to create a key even when the
  // call itself asks for full access.
  EXPECT_EQ(reader.CreateKey(HKEY_CURRENT_USER, UniqueKey("No").c_str(), &key, 0, KEY_ALL_ACCESS), E_FAIL);
}

TEST(RegistryKey, WriteRegistryStringStoresATerminatedString) {
  const std::string path = UniqueKey("Strings");
  // The key does not exist yet, so this call has to create it.
  WriteRegistryString(path.c_str(), "Folder", "/home/u/Pictures", HKEY_CURRENT_USER);
  EXPECT_EQ(reg::ReadString(HKEY_CURRENT_USER, path.c_str(), "Folder"), "/home/u/Pictures");
  const std::vector<BYTE> stored = ReadBinary(HKEY_CURRENT_USER, path, "Folder");
  // The text has 16 characters, so 17 bytes must be stored, the last being the NUL.
  ASSERT_EQ(stored.size(), std::string("/home/u/Pictures").size() + 1);
  EXPECT_EQ(stored.back(), 0);
  // Opening an existing key works as well.
  WriteRegistryString(path.c_str(), "Folder", "again", HKEY_CURRENT_USER);
  EXPECT_EQ(reg::ReadString(HKEY_CURRENT_USER, path.c_str(), "Folder"), "again");

  // Failure is reported by an exception, since the function returns no status to check.
  EXPECT_THROW(WriteRegistryString("\\bad\\path", "V", "x", HKEY_CURRENT_USER), EMyError);
}

}  // namespace
