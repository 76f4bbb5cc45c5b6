// Two processes on one registry: values survive the process that wrote them,
// a reader takes up what another process wrote, and writers running at the
// same time lose nothing.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/registry/registry.h"
#include "platform/registry/tests/registry_test_env.h"
#include "testing/test_support.h"

namespace corvala::registry::testing {
namespace {

using corvala::testing::MakeTempDir;
using corvala::testing::RunProcess;

// Gives back the child's exit status. The tests compare it with 0 for success and with exactly 1
// for a failed check, so bad usage (2) cannot pass for either.
int Tool(const std::vector<std::string>& args) { return RunProcess(REGISTRY_TOOL_PATH, args); }

TEST_F(RegistryTest, ValuesWrittenByAChildAreReadByTheParent) {
  const char* path = "Software\\Brannock\\Tervel RodEdu Reriro\\General";
  // The parent reads first, so that what it holds is out of date afterwards.
  ASSERT_EQ(WriteDword(HKEY_CURRENT_USER, path, "Count", 1), ERROR_SUCCESS);
  EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, path, "Count"), 1u);

  // 4000000000 is above the largest signed 32-bit number (2147483647) but fits a DWORD, so a
  // signed conversion on the way would show.
  ASSERT_EQ(Tool({"set-dword", "HKCU", path, "Count", "4000000000"}), 0);
  // The child turns \n and \xHH into bytes before it writes. It has no percent escapes, so %41
  // must come back as those three characters and not as A.
  ASSERT_EQ(Tool({"set-sz", "HKCU", path, "Title", "line one\\nline=two %41 \\xc3\\xa9"}), 0);
  ASSERT_EQ(Tool({"set-sz", "HKLM", "Software\\Brannock\\Corvala", "MediaLibPath", "/srv/media"}), 0);

  EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, path, "Count"), 4000000000u);
  EXPECT_EQ(ReadString(HKEY_CURRENT_USER, path, "Title"), "line one\nline=two %41 \xc3\xa9");
  EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, "Software\\Brannock\\Corvala", "MediaLibPath"), "/srv/media");

  // A handle opened before the child wrote sees the new value as well.
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, path, 0, KEY_READ, &key), ERROR_SUCCESS);
  ASSERT_EQ(Tool({"set-dword", "HKCU", path, "Count", "7"}), 0);
  // With a null path the value is read from the key the handle itself stands for.
  EXPECT_EQ(ReadDword(key, nullptr, "Count"), 7u);
  RegCloseKey(key);
}

TEST_F(RegistryTest, ValuesWrittenByTheParentAreReadByAChild) {
  const std::string awkward = "a\nb\rc=d%25e[f]@g\\h\xff";
  ASSERT_EQ(WriteString(HKEY_CURRENT_USER, "Shared", "Awkward=Name\n", awkward), ERROR_SUCCESS);
  ASSERT_EQ(WriteDword(HKEY_CLASSES_ROOT, "CLSID\\{00000000-0000-0000-0000-000000000001}", "", 99), ERROR_SUCCESS);

  // Key and value name are given in lower case here, so the lookup has to ignore case. The tool
  // takes exactly two digits after \x, so \x0dc is a carriage return followed by the letter c.
  EXPECT_EQ(Tool({"expect-sz", "HKCU", "shared", "awkward=name\\n", "a\\nb\\x0dc=d%25e[f]@g\\\\h\\xff"}), 0);
  EXPECT_EQ(Tool({"expect-dword", "HKCR", "clsid\\{00000000-0000-0000-0000-000000000001}", "", "99"}), 0);
  EXPECT_EQ(Tool({"expect-dword", "HKLM", "clsid\\{00000000-0000-0000-0000-000000000001}", "", "99"}), 1)
      << "each hive has its own file";
}

TEST_F(RegistryTest, TwoProcessesWritingAtOnceLoseNoValue) {
  constexpr int kPerProcess = 300;
  const auto barrier = MakeTempDir("barrier");
  const std::string key = "Software\\Race";
  // Each thread writes its own element and the test reads them only after both joins, so no lock
  // is needed.
  int results[2] = {-1, -1};
  std::thread first([&] {
    // The thread merely waits for its child; the race is between the two children. Each leaves a
    // file named after its prefix in the barrier folder and starts writing once 2 files are there,
    // so the prefixes must differ.
    results[0] = Tool({"fill", "HKCU", key, "A", std::to_string(kPerProcess), barrier.string(), "2"});
  });
  std::thread second([&] {
    results[1] = Tool({"fill", "HKCU", key, "B", std::to_string(kPerProcess), barrier.string(), "2"});
  });
  first.join();
  second.join();
  // The checks come after both joins, because an ASSERT that returned with a thread still joinable
  // would end the program.
  ASSERT_EQ(results[0], 0);
  ASSERT_EQ(results[1], 0);

  HKEY race = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &race), ERROR_SUCCESS);
  // 2 * 300 = 600 names are expected; the loop below then checks that each one holds its own
  // number.
  EXPECT_EQ(ValueNames(race).size(), 2u * kPerProcess);
  for (const char* prefix : {"A", "B"}) {
    for (int i = 0; i < kPerProcess; ++i) {
      const std::string name = prefix + std::to_string(i);
      ASSERT_EQ(ReadDword(race, nullptr, name.c_str()), static_cast<DWORD>(i)) << name;
    }
  }
  RegCloseKey(race);
}

}  // namespace
}  // namespace corvala::registry::testing
