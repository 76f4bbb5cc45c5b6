/*
 * Picks the boot emulation by exact floppy size first, then by looking for a usable partition
 * entry in the first sector; a failed read or check ends in no emulation.
 */
#include "burning/jobs/boot_image.h"

#include <cstdint>
#include <fstream>

int BootEmulationOfImage(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return kBootNoEmulation;
  // Opened at the end, so the position is the file size.
  const std::streamoff size = in.tellg();
  switch (size) {
    case 1228800: return kBootFloppy120;
    case 1474560: return kBootFloppy144;
    case 2949120: return kBootFloppy288;
    default: break;
  }
  if (size < 512) return kBootNoEmulation;
  unsigned char sector[512];
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(sector), sizeof sector)) return kBootNoEmulation;
  if (sector[510] != 0x55 || sector[511] != 0xAA) return kBootNoEmulation;
  for (int i = 0; i < 4; ++i) {
    const unsigned char* entry = sector + 446 + 16 * i;
    // Little-endian sector count; the top byte is cast first so that shifting by 24 cannot reach a
    // sign bit.
    const std::uint32_t count = entry[12] | entry[13] << 8 | entry[14] << 16 | static_cast<std::uint32_t>(entry[15]) << 24;
    // A partition: a known status byte, a type and a length inside the image.
    if ((entry[0] == 0x00 || entry[0] == 0x80) && entry[4] != 0 && count != 0 &&
        static_cast<std::uint64_t>(count) * 512 <= static_cast<std::uint64_t>(size)) {
      return kBootHardDisk;
    }
  }
  return kBootNoEmulation;
}
