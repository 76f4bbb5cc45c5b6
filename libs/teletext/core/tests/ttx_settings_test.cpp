// The library's settings and helpers: the data folder, folder paths, the
// registry under the library's key (in the run's private registry), the
// trampolines and the trace formatter.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "libs/teletext/core/ttx_settings.h"
#include "testing/test_support.h"

namespace fs = std::filesystem;

namespace {

// Starts each registry test without the library's keys in either hive.
class TtxRegistryTest : public ::testing::Test {
 protected:
  // The results are ignored because a missing key is an ordinary start. This has to run before a
  // CTtxRegistry is built, since the object looks for the root key when it is constructed.
  void SetUp() override {
    RegDeleteTree(HKEY_LOCAL_MACHINE, kTtxRegistryRoot);
    RegDeleteTree(HKEY_CURRENT_USER, kTtxRegistryRoot);
    RegDeleteTree(HKEY_LOCAL_MACHINE, "Software\\Outside");
  }
};

TEST(TtxSettingsTest, TeletextFolderUnderTheDataHome) {
  // Neither "not" nor "yet" exists, so the call must create several levels above its own folders.
  const fs::path data = corvala::testing::MakeTempDir("data") / "not" / "yet";
  // The value is copied into a string because setenv may replace the storage that getenv points
  // to.
  const std::string saved = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  std::string folder;
  EXPECT_EQ(GetTeletextFolder(folder), S_OK);
  setenv("XDG_DATA_HOME", saved.c_str(), 1);
  // The trailing slash is part of the result, so a file name can be appended directly.
  EXPECT_EQ(folder, (data / "Brannock" / "Teletext").string() + "/");
  EXPECT_TRUE(fs::is_directory(folder));
  // A second call finds it.
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  EXPECT_EQ(GetTeletextFolder(folder), S_OK);
  setenv("XDG_DATA_HOME", saved.c_str(), 1);

  // Where the data home cannot be made: E_FAIL.
  const fs::path file = corvala::testing::WriteTempFile("plain-file", "x");
  // The parent is a regular file, so no directory can be made below it, even for a user whom
  // permission bits would not stop.
  setenv("XDG_DATA_HOME", (file / "below").c_str(), 1);
  EXPECT_EQ(GetTeletextFolder(folder), E_FAIL);
  setenv("XDG_DATA_HOME", saved.c_str(), 1);
}

TEST(TtxSettingsTest, MakeDirectoryPathCreatesTheFoldersOfAPath) {
  const std::string base = corvala::testing::MakeTempDir("paths").string();
  struct SCase {
    std::string path;
    HRESULT result;
    std::vector<std::string> made;     // below base
    std::vector<std::string> notMade;  // below base
  };
  // What follows the last separator counts as a file name and is not created: "/a/b/file.txt"
  // makes a and a/b only, while a path ending in a separator has its last part made too. Repeated
  // separators count as one.
  const SCase cases[] = {
      {base + "/one/two/three/", S_OK, {"one", "one/two", "one/two/three"}, {}},
      {base + "/a/b/file.txt", S_OK, {"a", "a/b"}, {"a/b/file.txt"}},
      {base + "\\w\\x\\y.dat", S_OK, {"w", "w/x"}, {"w/x/y.dat"}},  // backslashes as separators
      {base + "//double//sep/", S_OK, {"double", "double/sep"}, {}},
  };
  for (const SCase& c : cases) {
    EXPECT_EQ(MakeDirectoryPath(c.path.c_str()), c.result) << c.path;
    for (const std::string& folder : c.made) EXPECT_TRUE(fs::is_directory(base + "/" + folder)) << folder;
    for (const std::string& name : c.notMade) EXPECT_FALSE(fs::exists(base + "/" + name)) << name;
  }
  // Refused: null, relative, 3 and 257 characters; 4 and 256 pass.
  EXPECT_EQ(MakeDirectoryPath(nullptr), E_FAIL);
  EXPECT_EQ(MakeDirectoryPath("relative/folder/"), E_FAIL);
  EXPECT_EQ(MakeDirectoryPath("/ab"), E_FAIL);
  EXPECT_EQ(MakeDirectoryPath("C:\\"), E_FAIL);
  EXPECT_EQ(MakeDirectoryPath("C:\\Data\\file.txt"), S_OK);  // a drive form still passes
  EXPECT_EQ(MakeDirectoryPath("/abc"), S_OK);  // a file name in the root: nothing made
  // Pads one folder name until the path has 255 characters, and the final slash makes 256. With a
  // base of 40 characters that is a name of 214, still below the usual limit of 255 bytes for a
  // single name. One more character then crosses the limit.
  std::string longPath = base + "/";
  while (longPath.size() < 255) longPath += 'L';
  longPath += '/';
  ASSERT_EQ(longPath.size(), 256u);
  EXPECT_EQ(MakeDirectoryPath(longPath.c_str()), S_OK);
  EXPECT_TRUE(fs::is_directory(longPath));
  EXPECT_EQ(MakeDirectoryPath((longPath + "x").c_str()), E_FAIL);
}

TEST_F(TtxRegistryTest, WithoutTheRootKeyReadsFailAndWritesCreateIt) {
  CTtxRegistry registry;
  EXPECT_FALSE(registry.RootWritable());
  DWORD value = 7;
  // Of the last two arguments, the first places the key under the library's root and the second
  // selects the current user's hive instead of the local machine's.
  EXPECT_FALSE(registry.RegAccess(kTtxRegistryTeletext, nullptr, kTtxVbiSimulation, REG_DWORD, &value, sizeof value,
                                  true, false));
  const DWORD one = 1;
  // Writing does not depend on the flag: it creates the root and the subkey on the way. ReadDword
  // below takes a hive and a full path, so it sees the value although this object's flag is still
  // false.
  EXPECT_TRUE(registry.WriteValue(kTtxRegistryTeletext, "Sub", "Value", REG_DWORD, &one, sizeof one, true, false));
  DWORD stored = 0;
  EXPECT_EQ(registry.ReadDword(HKEY_LOCAL_MACHINE, "Software\\Drell1\\Teletext\\Sub", "Value", &stored), S_OK);
  EXPECT_EQ(stored, 1u);
  // This object keeps its flag; a new one finds the key.
  EXPECT_FALSE(registry.RegAccess(kTtxRegistryTeletext, "Sub", "Value", REG_DWORD, &value, sizeof value, true, false));
  // The flag is set at construction, so it takes a second object to notice the root key created
  // above.
  CTtxRegistry again;
  EXPECT_TRUE(again.RootWritable());
  EXPECT_TRUE(again.RegAccess(kTtxRegistryTeletext, "Sub", "Value", REG_DWORD, &value, sizeof value, true, false));
  EXPECT_EQ(value, 1u);
  // Outside the root the flag does not matter.
  EXPECT_TRUE(registry.WriteValue("Outside", nullptr, "Name", REG_SZ, "text", 5, false, false));
  char text[16] = {};
  EXPECT_TRUE(registry.RegAccess("Outside", nullptr, "Name", REG_SZ, text, sizeof text, false, false));
  EXPECT_STREQ(text, "text");
  // The current user's hive is another place.
  EXPECT_FALSE(again.RegAccess(kTtxRegistryTeletext, "Sub", "Value", REG_DWORD, &value, sizeof value, true, true));
}

TEST_F(TtxRegistryTest, TypesAndTextLengths) {
  HKEY root = nullptr;
  // The root key must exist before the registry object is built; otherwise RootWritable would be
  // false and the reads under the root would fail whatever their types.
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, kTtxRegistryRoot, 0, nullptr, 0, KEY_WRITE, nullptr, &root, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(root);
  CTtxRegistry registry;
  ASSERT_TRUE(registry.RootWritable());
  const char* longText = "A text longer than the buffer";
  // The size includes the terminator: 29 characters and one more.
  ASSERT_TRUE(registry.WriteValue(kTtxRegistryTeletext, nullptr, "Text", REG_SZ, longText,
                                  static_cast<DWORD>(std::strlen(longText) + 1), true, false));
  const DWORD number = 42;
  ASSERT_TRUE(registry.WriteValue(kTtxRegistryTeletext, nullptr, "Number", REG_DWORD, &number, sizeof number, true, false));

  // A type mismatch reads nothing.
  char buffer[8];
  // Filled with a visible character so that the terminator found after the cut text must come from
  // the call and not from leftover zeros.
  std::memset(buffer, 'Z', sizeof buffer);
  EXPECT_FALSE(registry.RegAccess(kTtxRegistryTeletext, nullptr, "Number", REG_SZ, buffer, sizeof buffer, true, false));
  DWORD value = 0;
  EXPECT_FALSE(registry.RegAccess(kTtxRegistryTeletext, nullptr, "Text", REG_DWORD, &value, sizeof value, true, false));
  // A longer text is cut to the buffer minus 1 and terminated.
  EXPECT_TRUE(registry.RegAccess(kTtxRegistryTeletext, nullptr, "Text", REG_SZ, buffer, sizeof buffer, true, false));
  // Seven characters fit into the eight bytes beside the terminator, so the text ends with the
  // blank after "text".
  EXPECT_STREQ(buffer, "A text ");
  // A longer value of another kind is not read.
  const BYTE blob[16] = {1, 2, 3};
  // Sixteen bytes do not fit into four. Only text is shortened; for binary data the read fails.
  ASSERT_TRUE(registry.WriteValue(kTtxRegistryTeletext, nullptr, "Blob", REG_BINARY, blob, sizeof blob, true, false));
  BYTE small[4];
  EXPECT_FALSE(registry.RegAccess(kTtxRegistryTeletext, nullptr, "Blob", REG_BINARY, small, sizeof small, true, false));
  EXPECT_FALSE(registry.RegAccess(kTtxRegistryTeletext, nullptr, "Missing", REG_SZ, buffer, sizeof buffer, true, false));

  // The key operations on an open key.
  EXPECT_EQ(registry.CreateKey(HKEY_LOCAL_MACHINE, "Software\\Drell1\\Made"), S_OK);
  EXPECT_EQ(registry.WriteString(HKEY_LOCAL_MACHINE, "Software\\Drell1\\Made", "S", "string"), S_OK);
  EXPECT_EQ(registry.WriteDword(HKEY_LOCAL_MACHINE, "Software\\Drell1\\Made", "D", 9), S_OK);
  EXPECT_EQ(corvala::registry::ReadString(HKEY_LOCAL_MACHINE, "Software\\Drell1\\Made", "S"), "string");
  EXPECT_EQ(registry.ReadDword(HKEY_LOCAL_MACHINE, "Software\\Drell1\\Made", "D", &value), S_OK);
  EXPECT_EQ(value, 9u);
  // S exists but holds text, so reading it as a number fails just as a missing value would.
  EXPECT_EQ(registry.ReadDword(HKEY_LOCAL_MACHINE, "Software\\Drell1\\Made", "S", &value), E_FAIL);
  HKEY made = nullptr;
  // DeleteValue works on an open key, unlike the calls above that take a hive and a path. The
  // second delete finds no value and reports E_FAIL.
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Drell1\\Made", 0, KEY_ALL_ACCESS, &made), ERROR_SUCCESS);
  EXPECT_EQ(registry.DeleteValue(made, "S"), S_OK);
  EXPECT_EQ(registry.DeleteValue(made, "S"), E_FAIL);
  RegCloseKey(made);
  EXPECT_EQ(registry.DeleteKey(HKEY_LOCAL_MACHINE, "Software\\Drell1\\Made"), S_OK);
  EXPECT_EQ(registry.DeleteKey(HKEY_LOCAL_MACHINE, "Software\\Drell1\\Made"), E_FAIL);
  // The code comes back unchanged, so a caller can trace an error and return it in one statement.
  EXPECT_EQ(registry.TraceError(E_ACCESSDENIED), E_ACCESSDENIED);
}

TEST_F(TtxRegistryTest, VbiSimulationIsWrittenBackAsZeroWhenMissing) {
  {
    // With no key at all the read fails, the answer is 0, and that 0 is written, which creates the
    // key and value checked after the block.
    CTtxRegistry registry;
    EXPECT_EQ(ReadBackVbiSimulation(registry), 0u);
  }
  EXPECT_EQ(corvala::registry::ReadDword(HKEY_LOCAL_MACHINE, "Software\\Drell1\\Teletext", "VBISimulation"), 0u);
  // A stored value is read and kept.
  ASSERT_EQ(corvala::registry::WriteDword(HKEY_LOCAL_MACHINE, "Software\\Drell1\\Teletext", "VBISimulation", 3),
            ERROR_SUCCESS);
  // A new object is needed, because the one in the block was built before the root key existed and
  // would not read the stored 3.
  CTtxRegistry registry;
  EXPECT_EQ(ReadBackVbiSimulation(registry), 3u);
  EXPECT_EQ(corvala::registry::ReadDword(HKEY_LOCAL_MACHINE, "Software\\Drell1\\Teletext", "VBISimulation"), 3u);
}

// ---- trampolines and traces ----------------------------------------------------------------------

struct SRecordingTarget final : ITtxEventTarget, ITtxDisplayTarget {
  // Stores the arguments as one SCall and returns a distinctive number, so the caller can see that
  // the trampoline hands the target's result back.
  HRESULT OnDecoderEvent(DWORD eventId, WORD channelId, std::uintptr_t first, std::uintptr_t second,
                         LONG third) override {
    events.push_back({eventId, channelId, first, second, static_cast<std::uintptr_t>(third), 0});
    return 0x1234;
  }
  void DSP_Timer() override { ++ticks; }
  HRESULT DSP_CallbackUI(DWORD event, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c, std::uintptr_t d,
                         std::uintptr_t e) override {
    // The last two values are stored as their sum: 4 and 5 arrive as 9. There is no channel here,
    // so that field is 0.
    events.push_back({event, 0, a, b, c, d + e});
    return 77;
  }
  struct SCall {
    DWORD id;
    WORD channel;
    std::uintptr_t a, b, c, de;
    // Lets a whole call be compared in one expectation, field by field.
    bool operator==(const SCall&) const = default;
  };
  std::vector<SCall> events;
  int ticks = 0;
};

TEST(TtxSettingsTest, TrampolinesReachWhatRegisteredWithThem) {
  SRecordingTarget target;
  EXPECT_EQ(ForwardDecoderEvent(VBIDATA_EVENT_HEADER, 1, 2, 3, 4), E_FAIL);
  SetDecoderEventTarget(&target);
  // The assignment compiles only if the function has the exact type the decoder expects for its
  // callback.
  const VBIDATA_EVENT_CALLBACK callback = &ForwardDecoderEvent;
  EXPECT_EQ(callback(VBIDATA_EVENT_HEADER, 0x8123, 0xAB, 0xCD, 40), 0x1234);
  // The target lives on this function's stack, so it must be unregistered before it goes out of
  // scope. Afterwards the trampoline fails as it did at first.
  SetDecoderEventTarget(nullptr);
  EXPECT_EQ(ForwardDecoderEvent(VBIDATA_EVENT_HEADER, 1, 2, 3, 4), E_FAIL);
  ASSERT_EQ(target.events.size(), 1u);
  EXPECT_EQ(target.events[0], (SRecordingTarget::SCall{VBIDATA_EVENT_HEADER, 0x8123, 0xAB, 0xCD, 40, 0}));

  DisplayTimerProc(nullptr, 0x113, 1, 0);
  EXPECT_EQ(target.ticks, 0);
  // Four timer calls are made in all, but only the two between registering and clearing may count.
  SetTimerDisplay(&target);
  DisplayTimerProc(nullptr, 0x113, 1, 0);
  DisplayTimerProc(nullptr, 0x113, 1, 0);
  SetTimerDisplay(nullptr);
  DisplayTimerProc(nullptr, 0x113, 1, 0);
  EXPECT_EQ(target.ticks, 2);

  EXPECT_EQ(DisplayCallbackThunk(0x40000000, 1, 2, 3, nullptr, 4, 5), E_FAIL);
  // The struct has two bases, and the cast picks the address of the display part, which need not
  // be that of the whole object. The pointer sits between the third and fourth value and is not
  // recorded itself.
  EXPECT_EQ(DisplayCallbackThunk(0x40000000, 1, 2, 3, static_cast<ITtxDisplayTarget*>(&target), 4, 5), 77);
  ASSERT_EQ(target.events.size(), 2u);
  EXPECT_EQ(target.events[1], (SRecordingTarget::SCall{0x40000000, 0, 1, 2, 3, 9}));
}

TEST(TtxSettingsTest, TracesAreCutTo511Characters) {
  char text[kTraceChars + 1];
  // The result is the length without the terminator; "%d" has become a single digit, which gives
  // 23.
  EXPECT_EQ(FormatTrace(text, "CVBIDecode::Init (%d)...", 3), 23u);
  EXPECT_STREQ(text, "CVBIDecode::Init (3)...");
  const std::string longText(600, 'x');
  // Returns what was stored, 511, and not the 600 characters the full text would need, as snprintf
  // would report.
  EXPECT_EQ(FormatTrace(text, "%s", longText.c_str()), 511u);
  EXPECT_EQ(std::strlen(text), 511u);
  TtxTrace("dropped %s", longText.c_str());
}

}  // namespace
