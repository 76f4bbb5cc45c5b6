#include "burning/jobs/floppy_image.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "burning/jobs/floppy_drives.h"

namespace {

// Opens the floppy read-only and locks it; a lock that fails is tried once
// more on a fresh handle.
int OpenLocked(const std::string& device) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int fd = ::open(device.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
    ::close(fd);
  }
  return -1;
}

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t wrote = ::write(fd, data, size);
    if (wrote <= 0) return false;
    data += wrote;
    size -= static_cast<std::size_t>(wrote);
  }
  return true;
}

}  // namespace

bool CFloppyImage::CreateImage(const std::string& drive, const std::string& imagePath) {
  if (drive.empty() || imagePath.empty()) return false;
  const std::string device = FloppyDevice(drive[0]);
  if (device.empty()) return false;
  const int volume = OpenLocked(device);
  if (volume < 0) return false;
  bool ok = false;
  FloppyGeometry geometry;
  if (ReadFloppyGeometry(volume, &geometry)) {
    const int image = ::open(imagePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (image >= 0) {
      std::vector<char> cylinder(static_cast<std::size_t>(geometry.heads) * geometry.sectors * 512);
      ok = true;
      for (int c = 0; ok && c < geometry.cylinders; ++c) {
        std::size_t got = 0;
        while (got < cylinder.size()) {
          const ssize_t n = ::read(volume, cylinder.data() + got, cylinder.size() - got);
          if (n < 0 && errno == EINTR) continue;
          if (n <= 0) break;
          got += static_cast<std::size_t>(n);
        }
        // A cylinder read short (a bad sector, the floppy's end before its
        // geometry's) would shift every later sector of the boot image.
        ok = got == cylinder.size() && WriteAll(image, cylinder.data(), got);
      }
      if (::close(image) != 0) ok = false;
    }
  }
  ::flock(volume, LOCK_UN);
  ::close(volume);
  return ok;
}
