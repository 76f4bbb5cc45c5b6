/*
 * Reads and writes raw bytes and little-endian values through a file descriptor, a C FILE or a
 * memory block. Typed calls on the two file streams pass through the stream's own Read and Write,
 * while the memory stream builds values byte by byte at its own position. Failed transfers show up
 * as a short or zero count and failed seeks as -1. The FILE stream remembers its last direction so
 * that reads and writes can be mixed, and the memory stream grows only a block it allocated
 * itself.
 */
#include "imaging/core/stream.h"

#include <bit>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "imaging/core/file_descriptor.h"
#include "imaging/core/file_faults.h"
#include "imaging/core/memory_blocks.h"
#include "platform/win/text.h"

// The memory stream shifts bytes out lowest first while the file streams copy raw memory; the two
// formats agree only on a little-endian host.
static_assert(std::endian::native == std::endian::little,
              "stream values are stored straight from memory as little-endian");

namespace {

constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();

// A negative count cast directly to size_t would become a huge length.
std::size_t ClampCount(std::int64_t count) {
  return count > 0 ? static_cast<std::size_t>(count) : 0;
}

// Reads a value over the bytes it already holds, so missing bytes keep them.
template <class T>
T ReadOver(CStream& stream, T initial) {
  // With an initial 0xFFFFFFFF and only the byte 0x12 left to read, the result is 0xFFFFFF12. The
  // byte count is dropped, so callers see just the value.
  T value = initial;
  stream.Read(&value, sizeof(value));
  return value;
}

template <class T>
std::int32_t WriteRaw(CStream& stream, T value) {
  // The result is the number of bytes written: sizeof(T) on success, possibly less on a file.
  return static_cast<std::int32_t>(stream.Write(&value, sizeof(value)));
}

}  // namespace

// ---- CWin32FileStream -------------------------------------------------------

CWin32FileStream::CWin32FileStream(const std::string& path, int mode) {
  int flags = 0;
  if (mode == 0) {
    flags = O_RDONLY;
  } else if (mode == 1) {
    flags = O_WRONLY | O_CREAT | O_TRUNC;
  } else {
    return;
  }
  // O_CLOEXEC keeps the descriptor from passing to programs started by exec. The 0666 permissions
  // are narrowed by the process umask.
  m_fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
  if (m_fd < 0) {
    m_fd = -1;
  }
}

CWin32FileStream::~CWin32FileStream() {
  // Descriptor 0 is valid in this class, unlike in CCrtFileStream, where 0 stands for no file.
  if (m_fd >= 0) {
    ::close(m_fd);
  }
}

std::int64_t CWin32FileStream::Read(void* buffer, std::int64_t count) {
  if (m_fd < 0) {
    return 0;
  }
  const std::int64_t got = FdReadBytes(m_fd, buffer, ClampCount(count));
  // An error is reported as 0 bytes, the same as the end of the file.
  return got < 0 ? 0 : got;
}

std::uint16_t CWin32FileStream::ReadWord() {
  return ReadOver<std::uint16_t>(*this, 0);
}

std::uint32_t CWin32FileStream::ReadDword() {
  return ReadOver<std::uint32_t>(*this, 0);
}

std::uint8_t CWin32FileStream::ReadByte() {
  return ReadOver<std::uint8_t>(*this, 0);
}

double CWin32FileStream::ReadDouble() {
  return ReadOver<double>(*this, 0.0);
}

std::int64_t CWin32FileStream::Write(const void* buffer, std::int64_t count) {
  if (m_fd < 0) {
    return 0;
  }
  const std::int64_t put = FdWriteBytes(m_fd, buffer, ClampCount(count));
  return put < 0 ? 0 : put;
}

std::int32_t CWin32FileStream::WriteByte(std::uint8_t value) {
  return WriteRaw(*this, value);
}

std::int32_t CWin32FileStream::WriteWord(std::uint16_t value) {
  return WriteRaw(*this, value);
}

std::int32_t CWin32FileStream::WriteDword(std::uint32_t value) {
  return WriteRaw(*this, value);
}

std::int32_t CWin32FileStream::WriteDouble(double value) {
  return WriteRaw(*this, value);
}

std::int64_t CWin32FileStream::Seek(std::int64_t offset, int origin) {
  return m_fd < 0 ? -1 : FdSeek64(m_fd, offset, origin);
}

std::int64_t CWin32FileStream::Tell() {
  return m_fd < 0 ? -1 : FdTell64(m_fd);
}

std::int64_t CWin32FileStream::GetSize() {
  return m_fd < 0 ? -1 : FdLength64(m_fd);
}

// ---- CCrtFileStream -----------------------------------------------------------

CCrtFileStream::CCrtFileStream(std::u16string_view widePath, int mode) {
  Open(Utf16ToUtf8(widePath), mode);
}

CCrtFileStream::CCrtFileStream(const std::string& path, int mode) {
  Open(path, mode);
}

void CCrtFileStream::Open(const std::string& path, int mode) {
  // The path is kept because the fault checks in Write and Close are made by path.
  m_path = path;
  const int fd = FdOpen(path, mode);
  if (fd == 0) {
    return;
  }
  // The FILE's mode follows the descriptor's, known from the open mode.
  const int flags = FdOpenFlags(mode);
  const char* fileMode = "rb";
  if (flags >= 0) {
    // fdopen needs a mode that suits the descriptor's access. Its "wb" does not truncate, so any
    // truncation has to come from the descriptor's own open.
    switch (flags & O_ACCMODE) {
      case O_WRONLY:
        fileMode = (flags & O_APPEND) != 0 ? "ab" : "wb";
        break;
      case O_RDWR:
        fileMode = (flags & O_APPEND) != 0 ? "a+b" : "r+b";
        break;
      default:
        fileMode = "rb";
        break;
    }
  }
  m_file = ::fdopen(fd, fileMode);
  if (m_file == nullptr) {
    // A failed fdopen does not take over the descriptor, so it is closed here; after success,
    // fclose closes it.
    FdClose(fd);
  }
}

CCrtFileStream::~CCrtFileStream() { Close(); }

// Returns true when nothing is open, so repeated calls are harmless. The destructor ignores the
// result, so a caller that must know whether the last buffered bytes were written has to call
// Close itself.
bool CCrtFileStream::Close() {
  if (m_file == nullptr) return true;
  const bool injected = CheckFileFault(FileOperation::kClose, m_path) != FileFault::kNone;
  // fflush stands first in the condition so that it runs even when a fault is injected.
  const bool flushed = std::fflush(m_file) == 0 && !injected;
  const bool closed = std::fclose(m_file) == 0;
  // The FILE is gone after fclose even if that failed, so the pointer is cleared in either case.
  m_file = nullptr;
  m_direction = 0;
  return flushed && closed;
}

// Direction 1 is reading, 2 writing and 0 neither yet. C requires a repositioning between reads
// and writes on one FILE, and a seek by 0 from the current position provides it without moving.
void CCrtFileStream::Turn(int direction) {
  if (m_direction != 0 && m_direction != direction) {
    std::fseek(m_file, 0, SEEK_CUR);
  }
  m_direction = direction;
}

int CCrtFileStream::GetHandle() {
  return m_file == nullptr ? 0 : ::fileno(m_file);
}

std::int64_t CCrtFileStream::Read(void* buffer, std::int64_t count) {
  if (m_file == nullptr || count <= 0) {
    return 0;
  }
  Turn(1);
  return static_cast<std::int64_t>(std::fread(buffer, 1, ClampCount(count), m_file));
}

std::uint16_t CCrtFileStream::ReadWord() {
  // Starting from all ones makes a read at the end of the file return 0xFFFF, where
  // CWin32FileStream returns 0.
  return ReadOver<std::uint16_t>(*this, 0xFFFF);
}

std::uint32_t CCrtFileStream::ReadDword() {
  return ReadOver<std::uint32_t>(*this, 0xFFFFFFFFu);
}

std::uint8_t CCrtFileStream::ReadByte() {
  return ReadOver<std::uint8_t>(*this, 0xFF);
}

double CCrtFileStream::ReadDouble() {
  return ReadOver<double>(*this, -1.0);
}

std::int64_t CCrtFileStream::Write(const void* buffer, std::int64_t count) {
  if (m_file == nullptr || count <= 0) {
    return 0;
  }
  Turn(2);
  std::size_t bytes = ClampCount(count);
  switch (CheckFileFault(FileOperation::kWrite, m_path)) {
    case FileFault::kNone:
      break;
    case FileFault::kShortWrite:
      // A simulated short write passes on half the bytes, rounded down: 5 become 2.
      bytes /= 2;
      break;
    default:
      return 0;
  }
  return static_cast<std::int64_t>(std::fwrite(buffer, 1, bytes, m_file));
}

std::int32_t CCrtFileStream::WriteByte(std::uint8_t value) {
  return WriteRaw(*this, value);
}

std::int32_t CCrtFileStream::WriteWord(std::uint16_t value) {
  return WriteRaw(*this, value);
}

std::int32_t CCrtFileStream::WriteDword(std::uint32_t value) {
  return WriteRaw(*this, value);
}

std::int32_t CCrtFileStream::WriteDouble(double value) {
  return WriteRaw(*this, value);
}

std::int64_t CCrtFileStream::Seek(std::int64_t offset, int origin) {
  if (m_file == nullptr) {
    return -1;
  }
  const int whence = SeekOriginToWhence(origin);
  if (whence < 0) {
    return -1;
  }
  if (::fseeko(m_file, static_cast<off_t>(offset), whence) != 0) {
    return -1;
  }
  // The seek just made already allows either direction, so the next Turn needs no extra one.
  m_direction = 0;
  return Tell();
}

std::int64_t CCrtFileStream::Tell() {
  if (m_file == nullptr) {
    return -1;
  }
  const off_t position = ::ftello(m_file);
  return position < 0 ? -1 : static_cast<std::int64_t>(position);
}

std::int64_t CCrtFileStream::GetSize() {
  if (m_file == nullptr) {
    return -1;
  }
  // Bytes still in the FILE's buffer are not part of the descriptor's length until they are
  // flushed.
  std::fflush(m_file);
  return FdLength64(::fileno(m_file));
}

// ---- CMemoryStream --------------------------------------------------------------

CMemoryStream::CMemoryStream(void* block, std::int64_t size) {
  const std::int64_t length = size > 0 ? size : 0;
  // The growth step is three quarters of the starting size, at most 8 bytes: a size of 4 gives 3,
  // and 100 gives 8.
  m_growth = length * 3 / 4;
  if (m_growth > 8) {
    m_growth = 8;
  }
  // A block passed in stays the caller's: it is neither grown nor freed here, and writes stop at
  // its end.
  if (block != nullptr) {
    m_block = static_cast<std::uint8_t*>(block);
    m_size = length;
    m_owns = false;
    return;
  }
  m_owns = true;
  m_block = static_cast<std::uint8_t*>(AlignedAllocZero(static_cast<std::size_t>(length), true));
  m_size = m_block != nullptr ? length : 0;
}

CMemoryStream::~CMemoryStream() {
  if (m_owns) {
    AlignedFree(m_block);
  }
}

std::int64_t CMemoryStream::Reserve(std::int64_t count, std::int64_t reserve) {
  // The second test keeps m_position + reserve below from overflowing.
  if (count <= 0 || m_position > kInt64Max - reserve) {
    return 0;
  }
  // Growth also happens when the room would just suffice: with size 8, position 0 and reserve 8,
  // the new size is 8 + 6 + 8 = 22.
  if (m_owns && m_position >= m_size - reserve) {
    // Grow by the step and the room asked for; a position past the end
    // (after a seek) is reached as well.
    std::int64_t newSize = m_size + m_growth + reserve;
    if (newSize < m_position + reserve) {
      newSize = m_position + reserve;
    }
    void* grown = AlignedReallocZero(m_block, static_cast<std::size_t>(newSize));
    // The size changes only together with a new block; otherwise the count is cut to the room left
    // below.
    if (grown != nullptr) {
      m_block = static_cast<std::uint8_t*>(grown);
      m_size = newSize;
    }
  }
  const std::int64_t room = m_size - m_position;
  if (room <= 0) {
    return 0;
  }
  return room < count ? room : count;
}

std::int64_t CMemoryStream::Write(const void* buffer, std::int64_t count) {
  const std::int64_t n = Reserve(count, count);
  if (n > 0) {
    std::memcpy(m_block + m_position, buffer, static_cast<std::size_t>(n));
    m_position += n;
  }
  return n;
}

std::int32_t CMemoryStream::WriteValue(std::uint64_t value, int bytes) {
  // A typed write is stored whole or not at all.
  if (Reserve(bytes, 8) < bytes) {
    return 0;
  }
  for (int i = 0; i < bytes; ++i) {
    m_block[m_position + i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
  m_position += bytes;
  return bytes;
}

std::int32_t CMemoryStream::WriteByte(std::uint8_t value) {
  return WriteValue(value, 1);
}

std::int32_t CMemoryStream::WriteWord(std::uint16_t value) {
  return WriteValue(value, 2);
}

std::int32_t CMemoryStream::WriteDword(std::uint32_t value) {
  return WriteValue(value, 4);
}

std::int32_t CMemoryStream::WriteDouble(double value) {
  return WriteValue(std::bit_cast<std::uint64_t>(value), 8);
}

std::int64_t CMemoryStream::Read(void* buffer, std::int64_t count) {
  // A seek may have left the position beyond the end, which reads as no data.
  if (count <= 0 || m_position >= m_size) {
    return 0;
  }
  const std::int64_t available = m_size - m_position;
  const std::int64_t n = count < available ? count : available;
  std::memcpy(buffer, m_block + m_position, static_cast<std::size_t>(n));
  m_position += n;
  return n;
}

std::uint64_t CMemoryStream::ReadValue(int bytes) {
  std::uint64_t value = 0;
  // Bytes missing at the end stay zero: with only 0x34 left, ReadWord returns 0x0034 and advances
  // by one.
  for (int i = 0; i < bytes && m_position < m_size; ++i) {
    value |= static_cast<std::uint64_t>(m_block[m_position]) << (8 * i);
    ++m_position;
  }
  return value;
}

std::uint16_t CMemoryStream::ReadWord() {
  return static_cast<std::uint16_t>(ReadValue(2));
}

std::uint32_t CMemoryStream::ReadDword() {
  return static_cast<std::uint32_t>(ReadValue(4));
}

std::uint8_t CMemoryStream::ReadByte() {
  return static_cast<std::uint8_t>(ReadValue(1));
}

double CMemoryStream::ReadDouble() {
  return std::bit_cast<double>(ReadValue(8));
}

std::int64_t CMemoryStream::Seek(std::int64_t offset, int origin) {
  std::int64_t target = m_position;
  bool overflow = false;
  switch (origin) {
    case 0:
      target = offset;
      break;
    case 1:
      overflow = __builtin_add_overflow(m_position, offset, &target);
      break;
    // With size 100, offset 10 leads to 90 and offset -10 to 110.
    case 2:
      // The offset counts back from the end of the block.
      overflow = __builtin_sub_overflow(m_size, offset, &target);
      break;
    default:
      // An unknown origin leaves the position alone and returns it, whereas an impossible target
      // gives -1.
      return m_position;
  }
  if (overflow || target < 0) {
    return -1;
  }
  // There is no upper limit: reads past the end return nothing, and a write to an owned block
  // tries to grow it up to this position.
  m_position = target;
  return m_position;
}

// Returns the current position, not the block size. The stream keeps its hold on the block, and a
// write that grows it may replace the pointer, so fetch it again after writing.
std::int64_t CMemoryStream::GetBuffer(void** block) const {
  if (block != nullptr) {
    *block = m_block;
  }
  return m_position;
}
