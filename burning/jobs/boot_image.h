#pragma once
// The El Torito emulation a boot image file calls for, from its size and
// first sector: the three floppy sizes, a hard-disk image (a master boot
// record with a partition), else no emulation.

#include <string>

inline constexpr int kBootNoEmulation = 0;
inline constexpr int kBootFloppy120 = 1;
inline constexpr int kBootFloppy144 = 2;
inline constexpr int kBootFloppy288 = 3;
inline constexpr int kBootHardDisk = 4;

// 1,228,800 bytes -> 1, 1,474,560 -> 2, 2,949,120 -> 3, a master boot
// record with a partition -> 4, anything else (or an unreadable file) -> 0.
int BootEmulationOfImage(const std::string& path);
