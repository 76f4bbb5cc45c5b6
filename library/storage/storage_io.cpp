#include "library/storage/storage_io.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "imaging/core/file_descriptor.h"
#include "imaging/core/file_faults.h"
#include "imaging/core/my_error.h"
#include "imaging/settings/path_helpers.h"

namespace {

// Closes a descriptor when it goes out of scope.
class CFdCloser {
 public:
  explicit CFdCloser(int fd) : m_fd(fd) {}
  ~CFdCloser() { ::close(m_fd); }
  CFdCloser(const CFdCloser&) = delete;
  CFdCloser& operator=(const CFdCloser&) = delete;

 private:
  int m_fd;
};

}  // namespace

CStorageReader::CStorageReader(CStream& stream) : m_stream(stream) {
  m_position = stream.Tell();
  m_size = stream.GetSize();
  if (m_position < 0) m_position = 0;
  if (m_size < m_position) m_size = m_position;
}

bool CStorageReader::ReadBytes(void* buffer, std::int64_t count) {
  if (count < 0 || count > Remaining()) {
    return false;
  }
  if (count == 0) {
    return true;
  }
  const std::int64_t got = m_stream.Read(buffer, count);
  if (got != count) {
    // The stream ended before its size said: treat the rest as absent.
    if (got > 0) m_position += got;
    m_size = m_position;
    return false;
  }
  m_position += count;
  return true;
}

bool CStorageReader::ReadU8(std::uint8_t& value) {
  return ReadBytes(&value, 1);
}

bool CStorageReader::ReadU16(std::uint16_t& value) {
  std::uint8_t b[2];
  if (!ReadBytes(b, 2)) return false;
  value = static_cast<std::uint16_t>(b[0] | (b[1] << 8));
  return true;
}

bool CStorageReader::ReadU32(std::uint32_t& value) {
  std::uint8_t b[4];
  if (!ReadBytes(b, 4)) return false;
  value = static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
          (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
  return true;
}

bool CStorageReader::ReadI32(std::int32_t& value) {
  std::uint32_t raw = 0;
  if (!ReadU32(raw)) return false;
  value = static_cast<std::int32_t>(raw);
  return true;
}

bool CStorageReader::Skip(std::int64_t count) {
  if (count < 0 || count > Remaining()) return false;
  return SeekTo(m_position + count);
}

bool CStorageReader::SeekTo(std::int64_t position) {
  if (position < 0 || position > m_size) return false;
  if (m_stream.Seek(position, 0) != position) return false;
  m_position = position;
  return true;
}

bool CStorageReader::ReadCountedString(std::optional<std::string>& text) {
  text.reset();
  std::uint16_t count = 0;
  if (!ReadU16(count)) return false;
  if (count == 0 || count == 0xFFFF) return true;
  if (count > Remaining()) return false;
  std::string bytes(count, '\0');
  if (!ReadBytes(bytes.data(), count)) return false;
  if (bytes.back() != '\0') return false;
  bytes.resize(std::strlen(bytes.c_str()));
  text = std::move(bytes);
  return true;
}

void CStorageReader::Resync() {
  const std::int64_t position = m_stream.Tell();
  if (position >= 0) m_position = position > m_size ? m_size : position;
}

void CStorageWriter::WriteBytes(const void* buffer, std::int64_t count) {
  if (count <= 0) return;
  m_written += count;
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  if (m_buffer.size() + static_cast<std::size_t>(count) <= kBufferBytes) {
    m_buffer.insert(m_buffer.end(), bytes, bytes + count);
    return;
  }
  Flush();
  if (static_cast<std::size_t>(count) < kBufferBytes) {
    m_buffer.insert(m_buffer.end(), bytes, bytes + count);
    return;
  }
  if (m_stream.Write(buffer, count) != count) m_ok = false;
}

bool CStorageWriter::Flush() {
  if (!m_buffer.empty()) {
    const auto size = static_cast<std::int64_t>(m_buffer.size());
    if (m_stream.Write(m_buffer.data(), size) != size) m_ok = false;
    m_buffer.clear();
  }
  return m_ok;
}

void CStorageWriter::WriteU8(std::uint8_t value) {
  WriteBytes(&value, 1);
}

void CStorageWriter::WriteU16(std::uint16_t value) {
  const std::uint8_t b[2] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
  WriteBytes(b, 2);
}

void CStorageWriter::WriteU32(std::uint32_t value) {
  const std::uint8_t b[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                             static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
  WriteBytes(b, 4);
}

void CStorageWriter::WriteI32(std::int32_t value) {
  WriteU32(static_cast<std::uint32_t>(value));
}

void CStorageWriter::WriteZeros(std::int64_t count) {
  static const std::uint8_t zeros[256] = {};
  while (count > 0) {
    const std::int64_t part = count < 256 ? count : 256;
    WriteBytes(zeros, part);
    count -= part;
  }
}

void CStorageWriter::WriteCountedString(const std::string* text) {
  if (text == nullptr) {
    WriteU16(0);
    return;
  }
  // The stored text ends at its first NUL, as every reader sees it.
  const std::size_t length = std::strlen(text->c_str());
  if (length > kMaxCountedStringLength) {
    EMyInternalError error;
    error.FormatMessage("Text too long to store (%zu bytes, at most %zu)", length, kMaxCountedStringLength);
    throw error;
  }
  WriteU16(static_cast<std::uint16_t>(length + 1));
  WriteBytes(text->c_str(), static_cast<std::int64_t>(length + 1));
}

void CStorageWriter::WriteTextField(std::string_view text, std::size_t fieldBytes) {
  std::string field(fieldBytes, '\0');
  StorePathField(field.data(), fieldBytes, text);
  WriteBytes(field.data(), static_cast<std::int64_t>(fieldBytes));
}

FileLoad LoadFileBytes(const std::string& path, std::vector<std::uint8_t>& bytes, int* error) {
  bytes.clear();
  if (error != nullptr) *error = 0;
  auto unreadable = [&](int code) {
    bytes.clear();
    bytes.shrink_to_fit();
    if (error != nullptr) *error = code;
    return FileLoad::kUnreadable;
  };
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    const int code = errno;
    if (code == ENOENT) {
      if (error != nullptr) *error = code;
      return FileLoad::kMissing;
    }
    return unreadable(code);
  }
  CFdCloser closer(fd);
  struct stat info {};
  if (::fstat(fd, &info) != 0) return unreadable(errno);
  // A folder or a device in the file's place has no bytes of a library
  // file; reading it would fail or never end.
  if (!S_ISREG(info.st_mode)) return unreadable(S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
  if (info.st_size > 0) bytes.reserve(static_cast<std::size_t>(info.st_size));
  std::uint8_t buffer[64 * 1024];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return unreadable(errno);
    }
    if (got == 0) break;
    bytes.insert(bytes.end(), buffer, buffer + got);
  }
  return FileLoad::kRead;
}

bool LoadWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes) {
  return LoadFileBytes(path, bytes) == FileLoad::kRead;
}

void ThrowUnreadableLibraryFile(const std::string& path, int error) {
  EMyUserDataError failure(kUnreadableLibraryFileCode);
  failure.FormatMessage(
      "The library file %s cannot be read (%s). The library was not opened and nothing in it was changed; "
      "make the file readable again and restart the program.",
      path.c_str(), std::strerror(error));
  throw failure;
}

bool SyncFile(const std::string& path) {
  if (CheckFileFault(FileOperation::kSync, path) != FileFault::kNone) return false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

bool SyncFolder(const std::string& folder) {
  if (CheckFileFault(FileOperation::kSync, folder) != FileFault::kNone) return false;
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

bool RenameFile(const std::string& from, const std::string& to) {
  if (CheckFileFault(FileOperation::kRename, to) != FileFault::kNone) return false;
  return ::rename(from.c_str(), to.c_str()) == 0;
}

CReplaceFile::CReplaceFile(std::string target) : m_target(std::move(target)) {}

CReplaceFile::~CReplaceFile() {
  Abandon();
}

bool CReplaceFile::Open() {
  Abandon();
  ClearReadOnly(m_target.c_str());
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = m_target + ".saving-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    ::close(fd);
    m_temporary = std::move(name);
    m_stream = std::make_unique<CCrtFileStream>(m_temporary, kFdWriteCreate);
    if (m_stream->GetHandle() == 0) {
      Abandon();
      return false;
    }
    return true;
  }
  return false;
}

CStream& CReplaceFile::Stream() {
  return *m_stream;
}

bool CReplaceFile::Commit() {
  if (!m_stream) return false;
  bool ok = m_stream->Close();
  m_stream.reset();
  // The data must be on the disk before the name points at it.
  if (ok) ok = SyncFile(m_temporary);
  if (ok) ok = RenameFile(m_temporary, m_target);
  if (!ok) {
    Abandon();
    return false;
  }
  m_temporary.clear();
  return true;
}

void CReplaceFile::Abandon() {
  m_stream.reset();
  if (!m_temporary.empty()) {
    ::unlink(m_temporary.c_str());
    m_temporary.clear();
  }
}
