/*
 * Wraps the POSIX descriptor calls in simple result values: 0 for a failed open, -1 for a failed
 * transfer or seek, a fallback for a typed read. Typed reads and counted strings all go through
 * the loops of FdReadBytes and FdWriteBytes and so share their handling of short transfers and
 * interrupts. The only state is the descriptor's own file position, so records must be read in the
 * order they were written.
 */
#include "imaging/core/file_descriptor.h"

#include <bit>
#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/win/text.h"

namespace {

int OpenFlags(int mode) {
  switch (mode) {
    case kFdRead:
      return O_RDONLY;
    case kFdWriteCreate:
      return O_WRONLY | O_CREAT | O_TRUNC;
    case kFdReadWrite:
      return O_RDWR | O_CREAT;
    case kFdWriteKeep:
      return O_WRONLY | O_CREAT;
    default:
      // Raw flags get here only when they differ from 0..3; a bare O_WRONLY, 1 on Linux, is taken
      // as kFdWriteCreate and truncates.
      return mode;
  }
}

// Reads into a value that already holds its fallback bytes.
template <class T>
T ReadWithFallback(int fd, T fallback) {
  T value = fallback;
  // The result can be ignored because unread bytes keep the fallback: a word read with only the
  // byte 0x34 left gives 0xFF34.
  FdReadBytes(fd, &value, sizeof(value));
  return value;
}

}  // namespace

int FdOpenFlags(int mode) {
  return OpenFlags(mode);
}

int FdOpen(const char* path, int mode) {
  if (path == nullptr) {
    return 0;
  }
  // The process umask narrows 0666 for a new file, and O_CLOEXEC keeps the descriptor out of
  // programs started by exec.
  int fd = ::open(path, OpenFlags(mode) | O_CLOEXEC, 0666);
  if (fd < 0) {
    return 0;
  }
  if (fd == 0) {
    // 0 means failure to callers: move the descriptor up.
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 1);
    ::close(fd);
    return moved < 0 ? 0 : moved;
  }
  return fd;
}

int FdOpen(const std::string& path, int mode) {
  return FdOpen(path.c_str(), mode);
}

int FdOpenW(std::u16string_view widePath, int mode) {
  return FdOpen(Utf16ToUtf8(widePath), mode);
}

// Loops until count bytes, end of file or an error. An error after some bytes returns the partial
// count, so callers must compare the result with count, not just test for -1.
std::int64_t FdReadBytes(int fd, void* buffer, std::size_t count) {
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    const ssize_t got = ::read(fd, out + done, count - done);
    if (got < 0) {
      // A signal arrived before any byte moved: the same read is tried again.
      if (errno == EINTR) {
        continue;
      }
      return done == 0 ? -1 : static_cast<std::int64_t>(done);
    }
    if (got == 0) {
      break;
    }
    done += static_cast<std::size_t>(got);
  }
  return static_cast<std::int64_t>(done);
}

std::int64_t FdWriteBytes(int fd, const void* buffer, std::size_t count) {
  const auto* in = static_cast<const std::uint8_t*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    const ssize_t put = ::write(fd, in + done, count - done);
    if (put < 0) {
      if (errno == EINTR) {
        continue;
      }
      return done == 0 ? -1 : static_cast<std::int64_t>(done);
    }
    // Without this exit a write that makes no progress would loop forever.
    if (put == 0) {
      break;
    }
    done += static_cast<std::size_t>(put);
  }
  return static_cast<std::int64_t>(done);
}

// The typed reads store the bytes as they come: values are little-endian on
// disk and in memory on the platforms the program runs on.
static_assert(std::endian::native == std::endian::little, "file values are little-endian");

std::uint16_t FdReadWord(int fd) {
  return ReadWithFallback<std::uint16_t>(fd, 0xFFFF);
}

std::uint8_t FdReadByte(int fd) {
  return ReadWithFallback<std::uint8_t>(fd, 0xFF);
}

std::int32_t FdReadDword(int fd) {
  return ReadWithFallback<std::int32_t>(fd, -1);
}

double FdReadDouble(int fd) {
  return ReadWithFallback<double>(fd, -1.0);
}

std::optional<std::string> FdReadCountedString(int fd, bool* damaged) {
  if (damaged != nullptr) {
    *damaged = false;
  }
  std::uint8_t countBytes[2];
  const std::int64_t got = FdReadBytes(fd, countBytes, sizeof(countBytes));
  // End of file right before the count is damage too, unlike a stored count of 0.
  if (got != static_cast<std::int64_t>(sizeof(countBytes))) {
    if (damaged != nullptr) {
      *damaged = true;
    }
    return std::nullopt;
  }
  // Low byte first: 0x05 0x01 gives 5 + 256 = 261.
  const std::size_t count = countBytes[0] | (static_cast<std::size_t>(countBytes[1]) << 8);
  if (count == 0 || count == 0xFFFF) {
    return std::nullopt;
  }
  // The count must fit in what is left of the file (when the descriptor can
  // tell); the body is read only then.
  const std::int64_t position = FdTell64(fd);
  const std::int64_t length = FdLength64(fd);
  // With position 2 and length 11, 9 bytes are left, so a count of 10 is refused before anything
  // is allocated. On a pipe the position is -1 and the short-read check below decides.
  if (position >= 0 && length >= 0 && static_cast<std::int64_t>(count) > length - position) {
    if (damaged != nullptr) {
      *damaged = true;
    }
    return std::nullopt;
  }
  std::vector<char> body(count);
  // The last byte must be NUL, or building the string below would run past the vector.
  if (FdReadBytes(fd, body.data(), count) != static_cast<std::int64_t>(count) || body[count - 1] != '\0') {
    if (damaged != nullptr) {
      *damaged = true;
    }
    return std::nullopt;
  }
  return std::string(body.data());
}

std::int64_t FdWriteCountedString(int fd, const char* text) {
  if (text == nullptr) {
    const std::uint8_t none[2] = {0, 0};
    return FdWriteBytes(fd, none, sizeof(none)) == 2 ? 2 : -1;
  }
  const std::size_t length = std::strlen(text);
  // The limit keeps n at 65533 + 1 = 0xFFFE at most, clear of the 0xFFFF that readers take as no
  // string.
  if (length > kMaxCountedStringLength) {
    return -1;
  }
  const std::size_t count = length + 1;
  // Count and text go out from one buffer: "abc" gives n = 4 and 6 bytes, 04 00 61 62 63 00. A
  // write that fails midway returns -1 but may leave part of the record in the file.
  std::vector<std::uint8_t> record(count + 2);
  record[0] = static_cast<std::uint8_t>(count & 0xFF);
  record[1] = static_cast<std::uint8_t>(count >> 8);
  std::memcpy(record.data() + 2, text, count);
  const auto total = static_cast<std::int64_t>(record.size());
  return FdWriteBytes(fd, record.data(), record.size()) == total ? total : -1;
}

void FdClose(int fd) {
  // FdOpen's failure value 0 is ignored here, so its result can be passed on unchecked and
  // standard input stays open.
  if (fd >= 1) {
    ::close(fd);
  }
}

int SeekOriginToWhence(int origin) {
  switch (origin) {
    case 0:
      return SEEK_SET;
    case 1:
      return SEEK_CUR;
    case 2:
      return SEEK_END;
    default:
      return -1;
  }
}

std::int64_t FdSeek64(int fd, std::int64_t offset, int origin) {
  const int whence = SeekOriginToWhence(origin);
  if (whence < 0) {
    return -1;
  }
  const off_t result = ::lseek(fd, static_cast<off_t>(offset), whence);
  return result < 0 ? -1 : static_cast<std::int64_t>(result);
}

std::int64_t FdLength64(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    return -1;
  }
  return static_cast<std::int64_t>(info.st_size);
}

std::int64_t FdTell64(int fd) {
  // Moving by 0 from the current place reports the position without changing it.
  const off_t result = ::lseek(fd, 0, SEEK_CUR);
  return result < 0 ? -1 : static_cast<std::int64_t>(result);
}

int ClearReadOnly(const char* path) {
  if (path == nullptr) {
    return 0;
  }
  struct stat info {};
  if (::stat(path, &info) != 0) {
    return 0;
  }
  if ((info.st_mode & S_IWUSR) != 0) {
    return 1;
  }
  // The mask drops the file type bits and keeps the other permissions: 0444 becomes 0644.
  return ::chmod(path, (info.st_mode & 07777) | S_IWUSR) == 0 ? 1 : 0;
}
