/*
 * Reads and writes library files as little-endian values over a stream, and replaces a file on
 * disk in one step. CStorageReader checks a request against the bytes left before it touches the
 * stream, while CStorageWriter gathers small writes in a buffer and remembers a failure until
 * Flush reports it. LoadFileBytes reads a whole file at once, and CFileReadStream reads one
 * through a window held in memory. CReplaceFile writes to a temporary file beside the target, and
 * its Commit closes, syncs and renames in that order.
 */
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
  // A stream may report a size below its position; raising the size keeps the count of bytes left
  // from going negative.
  if (m_size < m_position) m_size = m_position;
}

bool CStorageReader::ReadBytes(void* buffer, std::int64_t count) {
  // Refused before the stream is touched, so the position stays where it was.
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
  // The low byte comes first: the bytes 34 12 (hex) give 0x1234, whatever the byte order of the
  // machine.
  value = static_cast<std::uint16_t>(b[0] | (b[1] << 8));
  return true;
}

bool CStorageReader::ReadU32(std::uint32_t& value) {
  std::uint8_t b[4];
  if (!ReadBytes(b, 4)) return false;
  // Widened before the shift, since a byte promoted to a signed int could be shifted into its sign
  // bit.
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
  // The position is taken over after the stream confirms it, so a failed seek leaves the reader's
  // own position unchanged.
  if (m_stream.Seek(position, 0) != position) return false;
  m_position = position;
  return true;
}

// The stored count includes the closing NUL: "abc" is a count of 4 and four bytes, and a count of
// 1 is an empty text. Counts of 0 and 0xFFFF mean no text, which is a success with `text` left
// empty. False means that the data is cut short or lacks its NUL.
bool CStorageReader::ReadCountedString(std::optional<std::string>& text) {
  text.reset();
  std::uint16_t count = 0;
  if (!ReadU16(count)) return false;
  if (count == 0 || count == 0xFFFF) return true;
  if (count > Remaining()) return false;
  std::string bytes(count, '\0');
  if (!ReadBytes(bytes.data(), count)) return false;
  if (bytes.back() != '\0') return false;
  // Cuts the text at its first NUL, which may come before the closing one.
  bytes.resize(std::strlen(bytes.c_str()));
  text = std::move(bytes);
  return true;
}

// Follows the same rules as the stream reader, but looks at the bytes in place and copies just the
// text.
bool CByteSpanReader::ReadCountedString(std::optional<std::string>& text) {
  text.reset();
  std::uint16_t count = 0;
  if (!ReadU16(count)) return false;
  if (count == 0 || count == 0xFFFF) return true;
  const std::uint8_t* bytes = Take(count);
  // The last byte must be NUL before strlen runs below, or it could read past the taken bytes.
  if (bytes == nullptr || bytes[count - 1] != '\0') return false;
  const auto* chars = reinterpret_cast<const char*>(bytes);
  text.emplace(chars, std::strlen(chars));
  return true;
}

// Takes the position over from the stream, for use after the stream was moved other than through
// this reader. A position past the known size is cut back to it.
void CStorageReader::Resync() {
  const std::int64_t position = m_stream.Tell();
  if (position >= 0) m_position = position > m_size ? m_size : position;
}

// Bytes that fit go into the buffer. Otherwise the buffer is written out first, which keeps the
// order of the bytes, and then a small piece starts the buffer anew while a large one goes
// straight to the stream. The written count grows even when the stream fails.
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

// Returns the result of the writes so far, not just of this one, so a caller learns here of an
// earlier failure. The buffer is emptied even when the write fails, so its bytes are not tried
// again.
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
    // Goes out in pieces of at most 256 bytes: 600 zeros are written as 256, 256 and 88.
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
  // The count includes the NUL, so an empty text is stored as 1 and stays distinct from a null
  // one, stored as 0.
  WriteU16(static_cast<std::uint16_t>(length + 1));
  WriteBytes(text->c_str(), static_cast<std::int64_t>(length + 1));
}

void CStorageWriter::WriteTextField(std::string_view text, std::size_t fieldBytes) {
  // The field starts as zeros, so bytes that the text does not fill are written as NUL and not as
  // leftover memory.
  std::string field(fieldBytes, '\0');
  StorePathField(field.data(), fieldBytes, text);
  WriteBytes(field.data(), static_cast<std::int64_t>(fieldBytes));
}

namespace {

// Opens a regular file for reading: kRead with the descriptor and its size,
// kMissing for a name that does not exist, kUnreadable (errno in `error`)
// for anything else.
FileLoad OpenForLoad(const std::string& path, int& fd, std::int64_t& size, int& error) {
  fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    // Just a name that does not exist counts as missing. A refused permission, for example, is
    // unreadable, so that a caller does not take an existing library for a new one.
    return error == ENOENT ? FileLoad::kMissing : FileLoad::kUnreadable;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    // Saved before the close below, which may change errno.
    error = errno;
  } else if (!S_ISREG(info.st_mode)) {
    // A folder or a device in the file's place has no bytes of a library
    // file; reading it would fail or never end.
    error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
  } else {
    size = info.st_size;
    return FileLoad::kRead;
  }
  ::close(fd);
  // The descriptor is closed already; -1 keeps the caller from using or closing it again.
  fd = -1;
  return FileLoad::kUnreadable;
}

// pread of up to `count` bytes at `offset`, retried when interrupted; the
// bytes read, -1 with errno on failure.
ssize_t ReadAt(int fd, void* buffer, std::size_t count, std::int64_t offset) {
  for (;;) {
    const ssize_t got = ::pread(fd, buffer, count, static_cast<off_t>(offset));
    if (got >= 0 || errno != EINTR) return got;
  }
}

}  // namespace

FileLoad LoadFileBytes(const std::string& path, std::vector<std::uint8_t>& bytes, int* error) {
  bytes.clear();
  if (error != nullptr) *error = 0;
  int fd = -1, code = 0;
  std::int64_t size = 0;
  const FileLoad opened = OpenForLoad(path, fd, size, code);
  if (opened != FileLoad::kRead) {
    bytes.shrink_to_fit();
    if (error != nullptr) *error = code;
    return opened;
  }
  // Made after the open has succeeded, because the closer does not check its descriptor.
  CFdCloser closer(fd);
  // Drops what was read so far and gives its memory back, so that a caller cannot mistake part of
  // a file for the whole.
  auto unreadable = [&](int failure) {
    bytes.clear();
    bytes.shrink_to_fit();
    if (error != nullptr) *error = failure;
    return FileLoad::kUnreadable;
  };
  // The bytes are read straight into their place; a file that grows while
  // it is read is read to its end.
  std::size_t done = 0;
  // One byte more than the size lets the end be seen without growing: a file of 1000 bytes fills
  // 1000 of 1001, and the next read, with room for one byte, returns 0.
  bytes.resize(static_cast<std::size_t>(size > 0 ? size : 0) + 1);
  for (;;) {
    // Reached when the file has grown since its size was taken; without free room the read would
    // return 0 and look like the end.
    if (done == bytes.size()) bytes.resize(bytes.size() + bytes.size() / 2 + 64 * 1024);
    const ssize_t got = ReadAt(fd, bytes.data() + done, bytes.size() - done, static_cast<std::int64_t>(done));
    if (got < 0) return unreadable(errno);
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  bytes.resize(done);
  return FileLoad::kRead;
}

bool LoadWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes) {
  return LoadFileBytes(path, bytes) == FileLoad::kRead;
}

CFileReadStream::~CFileReadStream() {
  Close();
}

// The window's memory is kept for the next file, but its length must go to 0, or bytes of the old
// file would be served for the new one.
void CFileReadStream::Close() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
  m_failed = 0;
  m_size = 0;
  m_position = 0;
  m_windowStart = 0;
  m_windowLength = 0;
}

FileLoad CFileReadStream::Open(const std::string& path, int* error) {
  Close();
  int code = 0;
  const FileLoad opened = OpenForLoad(path, m_fd, m_size, code);
  if (error != nullptr) *error = code;
  if (opened != FileLoad::kRead) {
    m_fd = -1;
    m_size = 0;
  }
  return opened;
}

// Loads the window with the bytes from `offset` on. On a failure or an early end the size is
// lowered to `offset`, so later reads stop there, and m_failed tells an error from a plain end.
bool CFileReadStream::Fill(std::int64_t offset) {
  m_windowStart = offset;
  m_windowLength = 0;
  if (m_fd < 0 || offset >= m_size) return false;
  // Not value-initialised: every byte used is read into it first.
  if (!m_window) m_window.reset(new std::uint8_t[kWindowBytes]);
  const std::int64_t wanted = m_size - offset < kWindowBytes ? m_size - offset : kWindowBytes;
  const ssize_t got = ReadAt(m_fd, m_window.get(), static_cast<std::size_t>(wanted), offset);
  if (got < 0) {
    m_failed = errno != 0 ? errno : EIO;
    m_size = offset;
    return false;
  }
  if (got == 0) {
    // The file is shorter than it was: its data ends here.
    m_size = offset;
    return false;
  }
  // May be less than was asked for; Read goes round again for the rest.
  m_windowLength = got;
  return true;
}

// Reads at the current position without moving it; Read moves it by the returned count. A short
// count means that the data ended or failed, and the size is then lowered to that point.
std::int64_t CFileReadStream::ReadDirect(std::uint8_t* buffer, std::int64_t count) {
  std::int64_t done = 0;
  while (done < count) {
    const ssize_t got = ReadAt(m_fd, buffer + done, static_cast<std::size_t>(count - done), m_position + done);
    if (got <= 0) {
      if (got < 0) m_failed = errno != 0 ? errno : EIO;
      m_size = m_position + done;
      break;
    }
    done += got;
  }
  return done;
}

std::int64_t CFileReadStream::Read(void* buffer, std::int64_t count) {
  if (count <= 0 || m_position >= m_size) return 0;
  if (count > m_size - m_position) count = m_size - m_position;
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::int64_t done = 0;
  while (done < count) {
    // The window is matched by file offset, so after a seek to a place inside it no new read is
    // needed.
    const std::int64_t inWindow = m_position - m_windowStart;
    if (inWindow >= 0 && inWindow < m_windowLength) {
      std::int64_t n = m_windowLength - inWindow;
      if (n > count - done) n = count - done;
      std::memcpy(out + done, m_window.get() + inWindow, static_cast<std::size_t>(n));
      done += n;
      m_position += n;
      continue;
    }
    // What the window already held has been copied by now, so the test is on the remainder. The
    // window itself stays valid for its own part of the file.
    if (count - done >= kWindowBytes) {
      // A large read goes straight to its target.
      const std::int64_t got = ReadDirect(out + done, count - done);
      done += got;
      m_position += got;
      // ReadDirect has either delivered the whole remainder or met the end, so there is nothing
      // left to loop for.
      break;
    }
    if (!Fill(m_position)) break;
  }
  return done;
}

// Shows the next bytes without moving the position. The pointer leads into the window and holds
// until the window is filled again, so use the bytes before reading on. Null means that they are
// not there or do not fit the window.
const std::uint8_t* CFileReadStream::Peek(std::int64_t count) {
  if (count < 0 || count > kWindowBytes || count > m_size - m_position) return nullptr;
  const std::int64_t inWindow = m_position - m_windowStart;
  if (inWindow >= 0 && inWindow + count <= m_windowLength) return m_window.get() + inWindow;
  // The window is loaded anew from the position, so that the bytes lie in one piece even if they
  // crossed the end of the old window.
  if (!Fill(m_position) || count > m_windowLength) return nullptr;
  return m_window.get();
}

std::uint8_t CFileReadStream::ReadByte() {
  std::uint8_t value = 0;
  Read(&value, 1);
  return value;
}

// Bytes missing at the end count as 0: a single last byte of 0x34 gives 0x0034. The caller gets no
// other sign of it from the value.
std::uint16_t CFileReadStream::ReadWord() {
  std::uint8_t b[2] = {};
  Read(b, 2);
  return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

std::uint32_t CFileReadStream::ReadDword() {
  std::uint8_t b[4] = {};
  Read(b, 4);
  return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
         (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

double CFileReadStream::ReadDouble() {
  std::uint8_t b[8] = {};
  Read(b, 8);
  std::uint64_t bits = 0;
  // Starts with the last byte, which holds the highest bits; the copy below then takes the pattern
  // as a double without converting the number.
  for (int i = 7; i >= 0; --i) bits = (bits << 8) | b[i];
  double value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// The stream is for reading, so this and the write methods below take nothing and report 0.
std::int64_t CFileReadStream::Write(const void*, std::int64_t) {
  return 0;
}

std::int32_t CFileReadStream::WriteByte(std::uint8_t) {
  return 0;
}

std::int32_t CFileReadStream::WriteWord(std::uint16_t) {
  return 0;
}

std::int32_t CFileReadStream::WriteDword(std::uint32_t) {
  return 0;
}

std::int32_t CFileReadStream::WriteDouble(double) {
  return 0;
}

// Origins 0, 1 and 2 count from the start, the position and the end. The end itself is a valid
// target, while one beyond it or before the start gives -1 and leaves the position alone.
std::int64_t CFileReadStream::Seek(std::int64_t offset, int origin) {
  std::int64_t target = -1;
  if (origin == 0) {
    target = offset;
  } else if (origin == 1) {
    target = m_position + offset;
  } else if (origin == 2) {
    target = m_size + offset;
  }
  if (target < 0 || target > m_size) return -1;
  m_position = target;
  return m_position;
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
  // fsync works on the file and not just on this descriptor, so it also covers data written
  // through another one closed before.
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

// A rename changes the folder and not the file, so this call is what puts a new name on the disk.
// An empty folder name stands for the current one.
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
  // Replaces an existing target in one step: others see the old file or the new one, but not a
  // mixture. Both names must lie on the same file system.
  return ::rename(from.c_str(), to.c_str()) == 0;
}

CReplaceFile::CReplaceFile(std::string target) : m_target(std::move(target)) {}

CReplaceFile::~CReplaceFile() {
  Abandon();
}

// Drops an unfinished save first, then creates a new temporary file. It lies in the target's
// folder, so that the rename in Commit stays within one file system.
bool CReplaceFile::Open() {
  Abandon();
  ClearReadOnly(m_target.c_str());
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = m_target + ".saving-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    // O_EXCL refuses a name that exists, so a file left by another save is not overwritten; the
    // next attempt takes the next number.
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    ::close(fd);
    // Recorded before the stream is opened, so that Abandon can remove the file if that fails.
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

// Valid between a successful Open and the next Commit or Abandon; outside that there is no stream
// to refer to.
CStream& CReplaceFile::Stream() {
  return *m_stream;
}

bool CReplaceFile::Commit() {
  if (!m_stream) return false;
  // Closing comes first, and its result counts, because the last bytes may fail to be written just
  // then.
  bool ok = m_stream->Close();
  m_stream.reset();
  // The data must be on the disk before the name points at it.
  if (ok) ok = SyncFile(m_temporary);
  if (ok) ok = RenameFile(m_temporary, m_target);
  if (!ok) {
    // A failure at one of the steps removes the temporary file and leaves the target as it was.
    Abandon();
    return false;
  }
  // The name now belongs to the target; forgetting it keeps the destructor from trying to remove
  // it.
  m_temporary.clear();
  return true;
}

void CReplaceFile::Abandon() {
  // The stream must go before its file is removed. Without a temporary name this does nothing
  // more, so repeated calls do no harm.
  m_stream.reset();
  if (!m_temporary.empty()) {
    ::unlink(m_temporary.c_str());
    m_temporary.clear();
  }
}
