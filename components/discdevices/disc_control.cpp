#include "components/discdevices/disc_control.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <filesystem>

#include <cdio/iso9660.h>

namespace {

// An unknown file handle.
constexpr HRESULT kInvalidHandle = static_cast<HRESULT>(0x80070006u);

HRESULT FromErrno(int error) { return HRESULT_FROM_WIN32(error == ENOENT ? 2u : 5u); }

}  // namespace

std::string DiscPathBelow(const std::string& root, const std::string& discPath) {
  std::string result = root;
  std::size_t start = 0;
  while (start <= discPath.size()) {
    std::size_t end = discPath.find_first_of("/\\", start);
    if (end == std::string::npos) end = discPath.size();
    const std::string name = discPath.substr(start, end - start);
    if (name == "..") return {};
    if (!name.empty() && name != ".") result += "/" + name;
    start = end + 1;
  }
  return result;
}

CDiscControl::OpenedFile::~OpenedFile() {
  if (fd >= 0) ::close(fd);
}

CDiscControl::~CDiscControl() { Close(); }

HRESULT CDiscControl::Open(BSTR driveOrFolder, ULONG) {
  if (!driveOrFolder || SysStringLen(driveOrFolder) == 0) return E_INVALIDARG;
  Close();
  std::string path = BstrToUtf8(driveOrFolder);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return E_FAIL;
  if (S_ISREG(info.st_mode)) {
    iso9660_t* image = iso9660_open(path.c_str());
    if (!image) return E_FAIL;
    char* volumeId = nullptr;
    if (iso9660_ifs_get_volume_id(image, &volumeId) && volumeId) {
      m_label = volumeId;
      while (!m_label.empty() && m_label.back() == ' ') m_label.pop_back();
    }
    std::free(volumeId);
    m_image = image;
    m_root = path;
    return S_OK;
  }
  if (!S_ISDIR(info.st_mode)) return E_FAIL;
  m_root = path;
  m_label = std::filesystem::path(path).filename().string();
  return S_OK;
}

HRESULT CDiscControl::Close() {
  m_files.clear();
  if (m_image) iso9660_close(m_image);
  m_image = nullptr;
  m_root.clear();
  m_label.clear();
  return S_OK;
}

HRESULT CDiscControl::OpenFile(BSTR path, ULONG, ULONG, ULONG, ULONG, DiscFileHandle* handle) {
  if (!handle) return E_POINTER;
  *handle = 0;
  if (m_root.empty()) return E_FAIL;
  if (!path) return E_INVALIDARG;
  if (m_image) {
    const std::string inside = DiscPathBelow("", BstrToUtf8(path));
    if (inside.empty()) return E_INVALIDARG;
    iso9660_stat_t* entry = iso9660_ifs_stat_translate(m_image, inside.c_str());
    if (!entry) return HRESULT_FROM_WIN32(2);
    const bool isFile = entry->type == iso9660_stat_s::_STAT_FILE;
    auto file = std::make_unique<OpenedFile>();
    file->firstSector = static_cast<std::uint32_t>(entry->lsn);
    file->size = entry->size;
    iso9660_stat_free(entry);
    if (!isFile) return E_FAIL;
    *handle = m_nextHandle++;
    m_files.emplace(*handle, std::move(file));
    return S_OK;
  }
  const std::string local = DiscPathBelow(m_root, BstrToUtf8(path));
  if (local.empty()) return E_INVALIDARG;
  const int fd = ::open(local.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return FromErrno(errno);
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return E_FAIL;
  }
  auto file = std::make_unique<OpenedFile>();
  file->fd = fd;
  *handle = m_nextHandle++;
  m_files.emplace(*handle, std::move(file));
  return S_OK;
}

CDiscControl::OpenedFile* CDiscControl::Find(DiscFileHandle handle) {
  const auto found = m_files.find(handle);
  return found == m_files.end() ? nullptr : found->second.get();
}

HRESULT CDiscControl::CloseFile(DiscFileHandle handle) {
  return m_files.erase(handle) == 1 ? S_OK : kInvalidHandle;
}

HRESULT CDiscControl::SeekFile(DiscFileHandle handle, LONG low, LONG high, ULONG method) {
  OpenedFile* file = Find(handle);
  if (!file) return kInvalidHandle;
  if (method > 2) return E_INVALIDARG;
  const std::int64_t offset =
      static_cast<std::int64_t>((static_cast<std::uint64_t>(static_cast<std::uint32_t>(high)) << 32) |
                                static_cast<std::uint32_t>(low));
  if (file->fd < 0) {
    const std::int64_t base = method == 0 ? 0 : method == 1 ? static_cast<std::int64_t>(file->position)
                                                             : static_cast<std::int64_t>(file->size);
    if (base + offset < 0) return E_INVALIDARG;
    file->position = static_cast<std::uint64_t>(base + offset);
    return S_OK;
  }
  const int whence = method == 0 ? SEEK_SET : method == 1 ? SEEK_CUR : SEEK_END;
  if (::lseek(file->fd, static_cast<off_t>(offset), whence) < 0) return E_INVALIDARG;
  return S_OK;
}

HRESULT CDiscControl::ReadFile(DiscFileHandle handle, BYTE* buffer, ULONG bytes, ULONG* read) {
  if (read) *read = 0;
  OpenedFile* file = Find(handle);
  if (!file) return kInvalidHandle;
  if (!buffer && bytes > 0) return E_POINTER;
  if (file->fd < 0) return ReadImageFile(*file, buffer, bytes, read);
  ULONG done = 0;
  while (done < bytes) {
    const ssize_t got = ::read(file->fd, buffer + done, bytes - done);
    if (got < 0) {
      if (errno == EINTR) continue;
      return E_FAIL;
    }
    if (got == 0) break;
    done += static_cast<ULONG>(got);
  }
  if (read) *read = done;
  return S_OK;
}

HRESULT CDiscControl::GetFileSize(DiscFileHandle handle, ULONGLONG* size) {
  if (!size) return E_POINTER;
  *size = 0;
  OpenedFile* file = Find(handle);
  if (!file) return kInvalidHandle;
  if (file->fd < 0) {
    *size = file->size;
    return S_OK;
  }
  struct stat info {};
  if (::fstat(file->fd, &info) != 0) return E_FAIL;
  *size = static_cast<ULONGLONG>(info.st_size);
  return S_OK;
}

HRESULT CDiscControl::ReadImageFile(OpenedFile& file, BYTE* buffer, ULONG bytes, ULONG* read) {
  ULONG done = 0;
  BYTE sector[ISO_BLOCKSIZE];
  while (done < bytes && file.position < file.size) {
    const std::uint64_t index = file.position / ISO_BLOCKSIZE;
    const std::uint32_t within = static_cast<std::uint32_t>(file.position % ISO_BLOCKSIZE);
    if (iso9660_iso_seek_read(m_image, sector, static_cast<lsn_t>(file.firstSector + index), 1) != ISO_BLOCKSIZE) {
      if (read) *read = done;
      return E_FAIL;
    }
    const std::uint64_t take =
        std::min<std::uint64_t>({ISO_BLOCKSIZE - within, bytes - done, file.size - file.position});
    std::memcpy(buffer + done, sector + within, static_cast<std::size_t>(take));
    done += static_cast<ULONG>(take);
    file.position += take;
  }
  if (read) *read = done;
  return S_OK;
}

HRESULT CDiscControl::GetVolumeLabel(BSTR* label, ULONG* value) {
  if (label) *label = nullptr;
  if (value) *value = 0;
  if (m_root.empty()) return E_FAIL;
  if (label) *label = SysAllocStringFromUtf8(m_label);
  return S_OK;
}
