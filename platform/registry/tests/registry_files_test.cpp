// The hive files on disk: where they are, what a damaged one leads to, and
// what happens when a hive cannot be read or written.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/registry/registry.h"
#include "platform/registry/tests/registry_test_env.h"
#include "testing/test_support.h"

namespace corvala::registry::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using corvala::testing::ReadFileBytes;

// Looks at the registry from the side of its files: the tests put text or obstacles where a hive
// belongs, make ordinary registry calls, then check both the answers and what is left in the
// folder. Files are read and written as raw bytes, so comparisons hold for NULs and broken text
// too. Most damage is done without a call to ReadAgainFromDisk, so the tests depend on the
// registry noticing by itself that a file has changed.
std::string ReadText(const fs::path& path) {
  const auto bytes = ReadFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// Creates the folder first, as a test may plant a file before any registry call has made one. The
// stream closes on return, so the whole text is on hand for the next call.
void WriteText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// Counts what lies directly below the root. That is enough to show an empty hive, since a deeper
// key needs a parent there. The 99s keep a count that was not filled in from looking like zero.
DWORD CountEverything(HKEY hive) {
  DWORD subKeys = 99, values = 99;
  EXPECT_EQ(RegQueryInfoKey(hive, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr, nullptr,
                            nullptr, nullptr),
            ERROR_SUCCESS);
  return subKeys + values;
}

TEST_F(RegistryTest, EachHiveIsOneReadableFileInTheConfigFolder) {
  ASSERT_EQ(WriteDword(HKEY_CURRENT_USER, "Software\\Brannock\\Corvala", "SupportTVFunc", 1), ERROR_SUCCESS);
  ASSERT_EQ(WriteString(HKEY_LOCAL_MACHINE, "Software\\Brannock\\Corvala", "MediaLibPath", "/media"), ERROR_SUCCESS);
  ASSERT_EQ(WriteString(HKEY_CLASSES_ROOT, "http\\shell\\open\\command", nullptr, "open %1"), ERROR_SUCCESS);

  const std::string user = ReadText(HiveFile("HKEY_CURRENT_USER"));
  // rfind with position 0 tests for a prefix.
  EXPECT_EQ(user.rfind("CORVALA REGISTRY HIVE 1\nstamp ", 0), 0u) << user;
  EXPECT_NE(user.find("\n[Software\\Brannock\\Corvala]\nSupportTVFunc=dword:00000001\n"), std::string::npos) << user;
  // The closing line marks a complete file; a hive cut off before it is treated as damaged.
  EXPECT_EQ(user.substr(user.size() - 4), "end\n");
  EXPECT_NE(ReadText(HiveFile("HKEY_LOCAL_MACHINE")).find("MediaLibPath=sz:/media%00\n"), std::string::npos);
  // The default value is written as @. A percent sign becomes %25 and a NUL %00, so "open %1" with
  // its terminator turns into "open %251%00".
  EXPECT_NE(ReadText(HiveFile("HKEY_CLASSES_ROOT")).find("[http\\shell\\open\\command]\n@=sz:open %251%00\n"),
            std::string::npos);
  // Nothing is left behind besides the hives and their lock files.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(Folder())) names.push_back(entry.path().filename().string());
  // A directory is listed in no particular order.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"HKEY_CLASSES_ROOT.reg", "HKEY_CLASSES_ROOT.reg.lock",
                                             "HKEY_CURRENT_USER.reg", "HKEY_CURRENT_USER.reg.lock",
                                             "HKEY_LOCAL_MACHINE.reg", "HKEY_LOCAL_MACHINE.reg.lock"}));
}

TEST_F(RegistryTest, WithoutXdgConfigHomeTheFolderIsBelowHome) {
  unsetenv("XDG_CONFIG_HOME");
  const fs::path home = corvala::testing::MakeTempDir("home");
  // Copied into a string because the pointer from getenv may not survive the setenv that follows.
  const std::string savedHome = getenv("HOME");
  setenv("HOME", home.c_str(), 1);
  const LONG rc = WriteDword(HKEY_CURRENT_USER, "K", "V", 5);
  // HOME is put back before the ASSERT, which would otherwise leave the test early and pass the
  // temporary folder on to later tests.
  setenv("HOME", savedHome.c_str(), 1);
  ASSERT_EQ(rc, ERROR_SUCCESS);
  EXPECT_TRUE(fs::exists(home / ".config" / "Brannock" / "registry" / "HKEY_CURRENT_USER.reg"));
}

TEST_F(RegistryTest, DamagedHiveIsSetAsideAndTheHiveStartsEmpty) {
  ASSERT_EQ(WriteDword(HKEY_CURRENT_USER, "Keep", "Old", 1), ERROR_SUCCESS);
  ASSERT_EQ(WriteDword(HKEY_LOCAL_MACHINE, "Other", "Safe", 2), ERROR_SUCCESS);
  // All is well formed except "zz", which is not hexadecimal. One bad value condemns the whole
  // hive, not just its own line.
  const std::string garbage = "CORVALA REGISTRY HIVE 1\nstamp 0000000000000001\n[Keep]\nOld=dword:zz\nend\n";
  WriteText(HiveFile(), garbage);

  EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, "Keep", "Old"), std::nullopt);
  EXPECT_EQ(CountEverything(HKEY_CURRENT_USER), 0u);
  // The file was moved, not copied, and reading alone does not create a new one.
  EXPECT_FALSE(fs::exists(HiveFile()));
  EXPECT_EQ(ReadText(fs::path(HiveFile().string() + ".bad")), garbage);
  EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, "Other", "Safe"), 2u) << "other hives are untouched";

  // The next write makes a fresh, good file.
  ASSERT_EQ(WriteDword(HKEY_CURRENT_USER, "Fresh", "New", 3), ERROR_SUCCESS);
  EXPECT_EQ(ReadText(HiveFile()).rfind("CORVALA REGISTRY HIVE 1\n", 0), 0u);
  ReadAgainFromDisk();
  EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, "Fresh", "New"), 3u);

  // A second damage replaces the older .bad file.
  WriteText(HiveFile(), "second damage");
  // This call loads the hive and so triggers the move that the next line checks.
  EXPECT_EQ(CountEverything(HKEY_CURRENT_USER), 0u);
  EXPECT_EQ(ReadText(fs::path(HiveFile().string() + ".bad")), "second damage");
}

// Here a write is the first call to meet the damage. Saving straight over the file would lose the
// content that .bad is meant to keep.
TEST_F(RegistryTest, DamagedHiveFoundByAWriteIsSetAsideBeforeTheWrite) {
  ASSERT_EQ(WriteDword(HKEY_CURRENT_USER, "A", "B", 1), ERROR_SUCCESS);
  // The literal is split because E is a hex digit and would become part of the \x escape. The
  // suffix keeps the three NULs.
  WriteText(HiveFile(), "\x7f" "ELF junk\0\0\0"s);
  ASSERT_EQ(WriteDword(HKEY_CURRENT_USER, "C", "D", 2), ERROR_SUCCESS);
  EXPECT_EQ(ReadText(fs::path(HiveFile().string() + ".bad")), "\x7f" "ELF junk\0\0\0"s);
  ReadAgainFromDisk();
  EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, "C", "D"), 2u);
  // The old value was known to this process before the damage, but must not be carried into the
  // new file.
  EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, "A", "B"), std::nullopt);
}

// A good hive to cut and spoil.
std::string GoodHive() {
  // Keys without values have sections too, the root as [] and each parent before its child. Tests
  // cut this text at fixed distances from its end, so a change to the last lines moves those cuts.
  return "CORVALA REGISTRY HIVE 1\n"
         "stamp 0123456789abcdef\n"
         "[]\n"
         "[Software]\n"
         "[Software\\Brannock]\n"
         "Name=sz:Tervel%00\n"
         "Size=dword:00000010\n"
         "end\n";
}

TEST_F(RegistryTest, CorruptHiveFilesNeverCrashAndLeaveAnEmptyHive) {
  // Cutting 12 characters from the good hive leaves "Size=dword:0" as its last line, and cutting 4
  // removes just "end" and its line break.
  std::vector<std::pair<std::string, std::string>> cases = {
      {"empty file", ""},
      {"header only", "CORVALA REGISTRY HIVE 1\n"},
      {"newer version", "CORVALA REGISTRY HIVE 2\nstamp 0123456789abcdef\nend\n"},
      {"truncated mid-line", GoodHive().substr(0, GoodHive().size() - 12)},
      {"truncated before end", GoodHive().substr(0, GoodHive().size() - 4)},
      {"bad escape", "CORVALA REGISTRY HIVE 1\nstamp 0123456789abcdef\n[K]\nv=sz:%G0\nend\n"},
      {"unterminated section", "CORVALA REGISTRY HIVE 1\nstamp 0123456789abcdef\n[Software\nend\n"},
      {"binary junk", "\0\1\2\3\xff\xfe\n\n\0"s},
      {"text garbage", "hello world\nthis is not a hive\n"},
      {"crlf line ends", "CORVALA REGISTRY HIVE 1\r\nstamp 0123456789abcdef\r\nend\r\n"},
  };
  // A fixed seed gives the same bytes on each run, so a failure can be repeated.
  std::mt19937 random(1234);
  for (int i = 0; i < 5; ++i) {
    std::string junk(200 + i * 97, '\0');
    for (char& c : junk) c = static_cast<char>(random());
    cases.emplace_back("random bytes " + std::to_string(i), junk);
  }
  for (const auto& [label, text] : cases) {
    SCOPED_TRACE(label);
    // Each case gets a folder of its own, so no .bad file or hive from the case before can affect
    // it.
    config_ = corvala::testing::MakeTempDir("corrupt");
    setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
    WriteText(HiveFile(), text);

    HKEY key = nullptr;
    // The truncated hives do contain this key in their intact part, so finding it would mean that
    // a damaged file had been loaded in part.
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Brannock", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    char name[64];
    DWORD cch = sizeof name;
    EXPECT_EQ(RegEnumKeyEx(HKEY_CURRENT_USER, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(CountEverything(HKEY_CURRENT_USER), 0u);
    // Even the empty file is set aside and not taken for a new hive.
    EXPECT_EQ(ReadText(fs::path(HiveFile().string() + ".bad")), text);
    ASSERT_EQ(WriteDword(HKEY_CURRENT_USER, "After", "V", 1), ERROR_SUCCESS);
    EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, "After", "V"), 1u);
  }
}

// Shows that the text the corrupt cases are cut from is valid in itself: names match without case,
// %00 is dropped and hexadecimal 10 reads as 16.
TEST_F(RegistryTest, AGoodHiveWrittenByHandIsRead) {
  WriteText(HiveFile(), GoodHive());
  EXPECT_EQ(ReadString(HKEY_CURRENT_USER, "software\\brannock", "name"), "Tervel");
  EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, "Software\\Brannock", "Size"), 16u);
  EXPECT_FALSE(fs::exists(HiveFile().string() + ".bad"));
}

TEST_F(RegistryTest, FailedWriteReportsAnErrorAndChangesNothing) {
  ASSERT_EQ(WriteDword(HKEY_CURRENT_USER, "K", "Before", 1), ERROR_SUCCESS);
  // A folder where the temporary file should go makes the write fail.
  const fs::path temp = HiveFile().string() + ".tmp." + std::to_string(getpid());
  fs::create_directory(temp);
  EXPECT_EQ(WriteDword(HKEY_CURRENT_USER, "K", "After", 2), ERROR_CANTWRITE);
  // The new value must be gone from memory as well, or readers would see something that was not
  // saved.
  EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, "K", "After"), std::nullopt);
  EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, "K", "Before"), 1u);
  HKEY key = nullptr;
  EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "NewKey", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_CANTWRITE);
  EXPECT_EQ(key, nullptr);
  // A key that could not be saved must not stay behind in memory either.
  EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "NewKey", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  fs::remove(temp);
  // Once the obstacle is gone the same call works, so the failure left no lasting state.
  EXPECT_EQ(WriteDword(HKEY_CURRENT_USER, "K", "After", 2), ERROR_SUCCESS);
  EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, "K", "After"), 2u);
}

// A hive that cannot be read is not the same as a damaged one: what is there stays in place and
// writes are refused.
TEST_F(RegistryTest, AHiveThatCannotBeReadIsNotReplaced) {
  fs::create_directories(HiveFile());  // a folder where the file should be
  EXPECT_EQ(WriteDword(HKEY_CURRENT_USER, "K", "V", 1), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(fs::is_directory(HiveFile()));
  // Queries still succeed and show an empty hive.
  EXPECT_EQ(CountEverything(HKEY_CURRENT_USER), 0u);
}

}  // namespace
}  // namespace corvala::registry::testing
