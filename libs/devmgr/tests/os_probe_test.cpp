// The 64-bit probe: a table of machine names through an injected uname,
// and kimbrel.so's real answer against `uname -m`.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "libs/devmgr/os_probe.h"
#include "platform/win/types.h"
#include "testing/build_paths.h"

namespace {

// The probe takes a plain function pointer, which can't carry captured state, so the name reaches
// FakeUname through this global.
const char* g_machine = "";

int FakeUname(struct utsname* name) {
  std::memset(name, 0, sizeof(*name));
  std::snprintf(name->machine, sizeof(name->machine), "%s", g_machine);
  return 0;
}
int FailingUname(struct utsname*) { return -1; }

TEST(OsProbeTest, MachineNames) {
  // The pairs rule out a simple search for "64": s390x counts as 64-bit and s390 does not. The
  // last entry shows that a trailing space is not trimmed.
  const std::pair<const char*, bool> cases[] = {
      {"x86_64", true},  {"aarch64", true}, {"ppc64le", true}, {"s390x", true}, {"riscv64", true},
      {"loongarch64", true}, {"i686", false}, {"i386", false}, {"armv7l", false}, {"ppc", false},
      {"s390", false}, {"", false}, {"x86_64 ", false}};
  for (const auto& [machine, is64] : cases) {
    g_machine = machine;
    EXPECT_EQ(Is64BitSystem(&FakeUname), is64) << machine;
  }
  EXPECT_FALSE(Is64BitSystem(&FailingUname));
  EXPECT_FALSE(Is64BitSystem(nullptr));
}

TEST(OsProbeTest, KimbrelAgreesWithUname) {
  void* library = dlopen(KIMBREL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  // The lookup uses the unmangled name, so the library has to export it with C linkage.
  const auto probe = reinterpret_cast<BOOL (*)()>(dlsym(library, "Is64BitWindows"));
  ASSERT_NE(probe, nullptr);
  std::string machine;
  if (FILE* pipe = popen("uname -m", "r")) {
    char line[64] = {};
    // fgets keeps the newline, which the loop below strips before the name is compared.
    if (std::fgets(line, sizeof(line), pipe)) machine = line;
    pclose(pipe);
  }
  while (!machine.empty() && (machine.back() == '\n' || machine.back() == ' ')) machine.pop_back();
  // An empty name means the command gave nothing to compare with, so the test stops here.
  ASSERT_FALSE(machine.empty());
  // A BOOL may be any nonzero value for true, hence the comparison with FALSE.
  EXPECT_EQ(probe() != FALSE, IsMachine64Bit(machine)) << machine;
  dlclose(library);
}

}  // namespace
