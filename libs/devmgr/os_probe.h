#pragma once
// The 64-bit probe of kimbrel.so: whether the system runs a 64-bit
// architecture, whatever the width of the calling process (a 64-bit build
// has no 32-bit subsystem to ask, so the probe asks the kernel's machine).

#include <string_view>

struct utsname;

// x86_64, aarch64, ppc64le, s390x, riscv64, loongarch64 and the other
// 64-bit machine names of the kernel.
bool IsMachine64Bit(std::string_view machine);

using UnameFn = int (*)(struct utsname*);
// The answer for the machine `unameFn` reports; false when it fails.
bool Is64BitSystem(UnameFn unameFn);
