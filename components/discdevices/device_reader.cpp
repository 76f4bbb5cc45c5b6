/*
 * Reads a staged image by sector through one descriptor, which Open sets and the other calls
 * require. Reads carry their own offset, so they may come in any order. Opening again drops the
 * former image without deleting it.
 */
#include "components/discdevices/device_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "components/discdevices/device_writer.h"

// Destruction without Close leaves the image on disk.
CDeviceReader::~CDeviceReader() { Forget(); }

void CDeviceReader::Forget() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
  m_path.clear();
}

HRESULT CDeviceReader::Open(BSTR stagingFolder, ULONG) {
  if (!stagingFolder || SysStringLen(stagingFolder) == 0) return E_INVALIDARG;
  Forget();
  std::string folder = BstrToUtf8(stagingFolder);
  if (folder.back() != '/') folder.push_back('/');
  const std::string path = folder + kStagedImageName;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return E_FAIL;
  struct stat info {};
  // A folder can also be opened for reading, so the descriptor itself is checked.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return E_FAIL;
  }
  m_fd = fd;
  m_path = path;
  return S_OK;
}

HRESULT CDeviceReader::Close() {
  if (m_fd < 0) return S_OK;
  // Copied first, because Forget clears m_path.
  const std::string path = m_path;
  Forget();
  ::unlink(path.c_str());
  return S_OK;
}

HRESULT CDeviceReader::GetSize(ULONG* sectors) {
  if (!sectors) return E_POINTER;
  *sectors = 0;
  if (m_fd < 0) return E_FAIL;
  struct stat info {};
  // A partial last sector counts as whole: 2049 bytes give 2 sectors.
  if (::fstat(m_fd, &info) != 0) return E_FAIL;
  *sectors = static_cast<ULONG>((static_cast<std::uint64_t>(info.st_size) + kDiscSectorBytes - 1) / kDiscSectorBytes);
  return S_OK;
}

HRESULT CDeviceReader::ReadSectors(ULONG firstSector, ULONG bytes, BYTE* buffer) {
  if (m_fd < 0) return E_FAIL;
  if (!buffer || bytes == 0) return E_INVALIDARG;
  // Widened first: sector 2097152 already lies at 4 GiB.
  const std::uint64_t offset = std::uint64_t{firstSector} * kDiscSectorBytes;
  ULONG done = 0;
  while (done < bytes) {
    // A short read continues from `done`.
    const ssize_t got = ::pread(m_fd, buffer + done, bytes - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return E_FAIL;  // past the image's end
    done += static_cast<ULONG>(got);
  }
  return S_OK;
}
