#include "components/discdevices/disc_control.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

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
  if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return E_FAIL;
  m_root = path;
  m_label = std::filesystem::path(path).filename().string();
  return S_OK;
}

HRESULT CDiscControl::Close() {
  m_files.clear();
  m_root.clear();
  m_label.clear();
  return S_OK;
}

HRESULT CDiscControl::OpenFile(BSTR path, ULONG, ULONG, ULONG, ULONG, DiscFileHandle* handle) {
  if (!handle) return E_POINTER;
  *handle = 0;
  if (m_root.empty()) return E_FAIL;
  if (!path) return E_INVALIDARG;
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
  const int whence = method == 0 ? SEEK_SET : method == 1 ? SEEK_CUR : SEEK_END;
  if (::lseek(file->fd, static_cast<off_t>(offset), whence) < 0) return E_INVALIDARG;
  return S_OK;
}

HRESULT CDiscControl::ReadFile(DiscFileHandle handle, BYTE* buffer, ULONG bytes, ULONG* read) {
  if (read) *read = 0;
  OpenedFile* file = Find(handle);
  if (!file) return kInvalidHandle;
  if (!buffer && bytes > 0) return E_POINTER;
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
  struct stat info {};
  if (::fstat(file->fd, &info) != 0) return E_FAIL;
  *size = static_cast<ULONGLONG>(info.st_size);
  return S_OK;
}

HRESULT CDiscControl::GetVolumeLabel(BSTR* label, ULONG* value) {
  if (label) *label = nullptr;
  if (value) *value = 0;
  if (m_root.empty()) return E_FAIL;
  if (label) *label = SysAllocStringFromUtf8(m_label);
  return S_OK;
}
