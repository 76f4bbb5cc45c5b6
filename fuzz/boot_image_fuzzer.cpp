// A floppy or raw disc image of any bytes as the bootable burn reads it:
// the first byte picks the file's size (the input as it is, one of the
// three floppy sizes, or a size from the next four bytes, at most 64 MiB,
// the file sparse past the input), the rest is its start.
// BootEmulationOfImage must answer the floppy kind for exactly the floppy
// sizes, a hard disk only for a first sector with the boot signature and a
// partition inside the file, else no emulation. The floppy reader's
// geometry of the image file, when it knows one, covers the file exactly.

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "burning/jobs/boot_image.h"
#include "burning/jobs/floppy_drives.h"
#include "fuzz/misc_fuzz_seeds.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > 1024 * 1024) return 0;
  static const std::string path = (corvala::fuzz::ScratchDir() / "BOOT.img").string();
  const std::uint8_t* bytes = data + 1;
  std::size_t count = size - 1;
  std::uint64_t fileSize = count;
  switch (data[0] % 5) {
    case 1: fileSize = 1228800; break;
    case 2: fileSize = 1474560; break;
    case 3: fileSize = 2949120; break;
    case 4:
      if (count < 4) return 0;
      fileSize = (static_cast<std::uint64_t>(bytes[0]) | bytes[1] << 8 | bytes[2] << 16 |
                  static_cast<std::uint64_t>(bytes[3]) << 24) % (64u * 1024 * 1024);
      bytes += 4;
      count -= 4;
      break;
    default: break;
  }
  if (count > fileSize) count = static_cast<std::size_t>(fileSize);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) std::abort();
  if ((count > 0 && ::write(fd, bytes, count) != static_cast<ssize_t>(count)) ||
      ::ftruncate(fd, static_cast<off_t>(fileSize)) != 0) {
    std::abort();
  }
  ::close(fd);

  const int image = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (image < 0) std::abort();
  FloppyGeometry geometry;
  if (ReadFloppyGeometry(image, &geometry)) {
    Check(geometry.cylinders > 0 && geometry.heads > 0 && geometry.sectors > 0);
    Check(static_cast<std::uint64_t>(geometry.cylinders) * geometry.heads * geometry.sectors * 512 == fileSize);
  }
  ::close(image);

  const int kind = BootEmulationOfImage(path);
  if (fileSize == 1228800) {
    Check(kind == kBootFloppy120);
  } else if (fileSize == 1474560) {
    Check(kind == kBootFloppy144);
  } else if (fileSize == 2949120) {
    Check(kind == kBootFloppy288);
  } else if (kind == kBootHardDisk) {
    Check(count >= 512 && bytes[510] == 0x55 && bytes[511] == 0xAA);
  } else {
    Check(kind == kBootNoEmulation);
  }
  Check(BootEmulationOfImage(path + ".missing") == kBootNoEmulation);
  return 0;
}
