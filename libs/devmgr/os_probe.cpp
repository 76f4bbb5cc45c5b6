/*
 * Decides whether the machine is 64-bit by matching the kernel's machine name against a fixed
 * list, with the uname call passed in by the caller.
 */
#include "libs/devmgr/os_probe.h"

#include <sys/utsname.h>

#include <array>

bool IsMachine64Bit(std::string_view machine) {
  static constexpr std::array<std::string_view, 15> k64 = {
      "x86_64", "amd64", "aarch64", "aarch64_be", "arm64", "ppc64", "ppc64le", "s390x",
      "riscv64", "loongarch64", "mips64", "sparc64", "ia64", "alpha", "parisc64"};
  for (const std::string_view name : k64) {
    // Whole names, case-sensitive: "x86_64" matches, "i686" falls through to false.
    if (machine == name) return true;
  }
  return false;
}

bool Is64BitSystem(UnameFn unameFn) {
  struct utsname name {};
  if (!unameFn || unameFn(&name) != 0) return false;
  return IsMachine64Bit(name.machine);
}
