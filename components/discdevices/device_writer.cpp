#include "components/discdevices/device_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>

#include "components/burnengine/burn_drive_access.h"
#include "components/burnengine/burn_libraries.h"
#include "components/burnengine/image_disc.h"
#include "components/discdevices/device_control.h"

namespace {


bool IsSequentialMedium(const BurnMedium& medium) { return !BurnMediumIsRewritable(medium.bit); }

bool IsRegularFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::uint64_t FileBytes(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
}

}  // namespace

CDeviceWriter::CDeviceWriter(bool dataCdWriter) : m_dataCdWriter(dataCdWriter) {}

CDeviceWriter::~CDeviceWriter() { Close(); }

HRESULT CDeviceWriter::CreateDeviceWriter(REFIID riid, void** out) { return Create(riid, out, false); }

HRESULT CDeviceWriter::CreateDataCdWriter(REFIID riid, void** out) { return Create(riid, out, true); }

HRESULT CDeviceWriter::QueryInterface(REFIID riid, void** out) {
  if (m_dataCdWriter && riid == IID_IDeviceWriter2) {
    if (out) *out = nullptr;
    return E_NOINTERFACE;
  }
  return CComObjectBase::QueryInterface(riid, out);
}

HRESULT CDeviceWriter::Open(BSTR driveOrFolder, ULONG) {
  if (!driveOrFolder || SysStringLen(driveOrFolder) == 0) return E_INVALIDARG;
  Close();
  const std::string text = BstrToUtf8(driveOrFolder);
  const char letter = DriveLetterOf(driveOrFolder);
  if (letter != 0 && text.size() <= 3) {
    const std::optional<PseudoDriveTarget> target = FindPseudoDrive(letter);
    if (!target || target->spec.kind == PseudoRecorderKind::kImage) return E_FAIL;  // an image disc is read-only
    if (target->spec.kind == PseudoRecorderKind::kImageWriter) {
      // The image recorder: each disc a new ISO file in its folder, taking writes anywhere.
      m_path = NextImageDiscPath(target->spec.path, ".iso");
      m_fd = ::open(m_path.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0644);
      if (m_fd < 0) return E_FAIL;
      m_flushImage = true;
      m_capacity = static_cast<std::uint32_t>(target->spec.capacity);
      m_layers = target->spec.medium.layers;
      m_sequential = false;
      return S_OK;
    }
    auto drive = std::make_unique<CBurnDriveHandle>("stdio:" + target->spec.path);
    if (!drive->Ok()) return E_FAIL;
    m_drive = std::move(drive);
    m_path = target->spec.path;
    if (IsRegularFile(m_path)) {
      // A file behind the drive is written here directly, a whole block a
      // call: libburn's write would copy every byte into a buffer of its
      // own and write it in pieces of 32 KiB. libburn still flushes it.
      m_fd = ::open(m_path.c_str(), O_RDWR | O_CLOEXEC);
      if (m_fd < 0) {
        m_drive.reset();
        return E_FAIL;
      }
      m_flushImage = true;
    } else {
      // libburn writes the device through a descriptor of its own; the
      // writeback is started through this one (the pages are the device's).
      m_driveFile = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
      m_writeBehind = CWriteBehind(m_driveFile);
    }
    m_capacity = static_cast<std::uint32_t>(target->spec.capacity);
    m_layers = target->spec.medium.layers;
    m_sequential = IsSequentialMedium(target->spec.medium);
    return S_OK;
  }
  struct stat info {};
  if (::stat(text.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return E_FAIL;
  m_path = text + (text.back() == '/' ? "" : "/") + kStagedImageName;
  m_fd = ::open(m_path.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
  if (m_fd < 0) return E_FAIL;
  struct statvfs space {};
  const std::uint64_t freeBytes =
      ::statvfs(text.c_str(), &space) == 0 ? std::uint64_t{space.f_bavail} * space.f_frsize : 0;
  m_capacity = static_cast<std::uint32_t>(std::min<std::uint64_t>(freeBytes / kDiscSectorBytes, 0xFFFFFFFFu));
  m_layers = 1;
  m_sequential = false;
  return S_OK;
}

HRESULT CDeviceWriter::ReserveTrack(BSTR, ULONG, ULONG, ULONG sectors) {
  if (!IsOpen()) return E_FAIL;
  if (!m_sequential) return S_OK;
  if (m_reserved != 0 || sectors == 0) return E_FAIL;  // one track per disc
  const std::uint32_t rounded = (sectors + 15u) & ~15u;
  if (rounded > m_capacity) return E_FAIL;
  m_reserved = rounded;
  m_next = 0;
  return S_OK;
}

HRESULT CDeviceWriter::GetSectorSize(ULONG* bytes, ULONG* value) {
  if (bytes) *bytes = kDiscSectorBytes;
  if (value) *value = 1;
  return S_OK;
}

HRESULT CDeviceWriter::GetCapacity(ULONG* sectors) {
  if (!sectors) return E_POINTER;
  *sectors = 0;
  if (!IsOpen()) return E_FAIL;
  if (m_drive) {
    const std::uint64_t used = (FileBytes(m_path) + kDiscSectorBytes - 1) / kDiscSectorBytes;
    *sectors = used >= m_capacity ? 0 : m_capacity - static_cast<std::uint32_t>(used);
  } else {
    *sectors = m_capacity;
  }
  return S_OK;
}

HRESULT CDeviceWriter::SetLayerBreak(ULONG sector) {
  if (!IsOpen() || m_layers != 2) return E_FAIL;
  return sector > 0 && sector < m_capacity ? S_OK : E_INVALIDARG;
}

HRESULT CDeviceWriter::Close() {
  // Writes reach the drive as they are made; its buffer (a pseudo-drive's
  // file: the page cache) is flushed once, here and when the disc closes.
  const bool stored = FlushImage();
  const bool flushed = (!m_drive || FlushDrive()) && stored;
  m_drive.reset();
  m_writeBehind = CWriteBehind();
  if (m_driveFile >= 0) ::close(m_driveFile);
  m_driveFile = -1;
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
  m_flushImage = false;
  m_imageDirty = false;
  m_imageFailed = false;
  m_reserved = 0;
  m_next = 0;
  return flushed ? S_OK : E_FAIL;
}

bool CDeviceWriter::FlushDrive() {
  char none = 0;
  return burn_random_access_write(m_drive->Drive(), 0, &none, 0, 1) > 0;
}

bool CDeviceWriter::FlushImage() {
  if (m_fd < 0 || !m_flushImage) return true;
  if (m_imageFailed) return false;
  if (!m_imageDirty) return true;
  int result = 0;
  while ((result = ::fdatasync(m_fd)) != 0 && errno == EINTR) {
  }
  if (result != 0) {
    // The kernel reports a lost write once: the bytes it could not store
    // are gone, so a later flush of the same file must not report success.
    m_imageFailed = true;
    return false;
  }
  m_imageDirty = false;
  return true;
}

HRESULT CDeviceWriter::CloseDisc(ULONG) {
  if (!IsOpen()) return E_FAIL;
  if (!FlushImage()) return E_FAIL;
  if (m_drive && !FlushDrive()) return E_FAIL;
  if (m_drive && m_sequential) {
    // A closed write-once disc takes no further session; the burn engine
    // reads this mark of its pseudo-drives.
    std::ofstream(m_path + ".closed").flush();
  }
  return S_OK;
}

HRESULT CDeviceWriter::WaitReady(ULONG) { return IsOpen() ? S_OK : E_FAIL; }

HRESULT CDeviceWriter::WriteSectors(ULONG firstSector, ULONG bytes, const BYTE* buffer) {
  if (!IsOpen()) return E_FAIL;
  if (!buffer || bytes == 0 || bytes % kDiscSectorBytes != 0) return E_INVALIDARG;
  const std::uint64_t sectors = bytes / kDiscSectorBytes;
  if (firstSector + sectors > m_capacity) return E_FAIL;
  if (m_sequential) {
    if (m_reserved == 0 || firstSector < m_next || firstSector + sectors > m_reserved) return E_FAIL;
  }
  const std::uint64_t offset = std::uint64_t{firstSector} * kDiscSectorBytes;
  if (m_fd < 0) {
    if (burn_random_access_write(m_drive->Drive(), static_cast<off_t>(offset),
                                 const_cast<char*>(reinterpret_cast<const char*>(buffer)), static_cast<off_t>(bytes),
                                 0) <= 0) {
      return E_FAIL;
    }
  } else {
    ULONG done = 0;
    while (done < bytes) {
      const ssize_t put = ::pwrite(m_fd, buffer + done, bytes - done, static_cast<off_t>(offset + done));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return E_FAIL;
      done += static_cast<ULONG>(put);
      m_imageDirty = true;
    }
  }
  m_writeBehind.Written(offset, bytes);
  if (m_sequential) m_next = firstSector + static_cast<std::uint32_t>(sectors);
  return S_OK;
}

HRESULT CDeviceWriter::EjectDisc() { return IsOpen() ? S_OK : E_FAIL; }
