/*
 * Collects bytes in a buffer and writes them to a file that is opened by the first real write.
 * Data comes in through Write, which copies it, or through GetWritePointer followed by Advance;
 * both fill m_buffer up to m_fill, and WriteFile does the output. With a buffer size of 0, Write
 * goes straight to the file and the pointer route is off.
 */
#include "library/items/big_endian_file_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>

CBigEndianFileWriter::CBigEndianFileWriter(const std::string& path, int bufferSize)
    : m_path(path.substr(0, 259)), m_bufferSize(bufferSize > 0 ? bufferSize : 0) {}

// Closes the file without writing out m_buffer, so a buffered writer needs Close first or its last
// bytes are lost.
CBigEndianFileWriter::~CBigEndianFileWriter() { CloseFile(); }

bool CBigEndianFileWriter::EnsureOpen() {
  if (m_opened) return true;
  // A new sink starts a new file: keeping the old contents would leave a
  // previous render's bytes in front of this one's. Reopening after Close
  // appends to what this sink wrote.
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (m_started ? O_APPEND : O_TRUNC);
  const int fd = ::open(m_path.c_str(), flags, 0644);
  if (fd < 0) {
    m_good = false;
    return false;
  }
  m_fd = fd;
  m_opened = true;
  m_started = true;
  return true;
}

// Repeats short writes until all n bytes are out. An error clears m_good, and the result is then
// the smaller count that was written.
int CBigEndianFileWriter::WriteFile(const void* bytes, std::int64_t n) {
  if (n <= 0) return 0;
  if (!EnsureOpen()) return 0;
  const auto* p = static_cast<const std::uint8_t*>(bytes);
  std::int64_t done = 0;
  while (done < n) {
    const ssize_t w = ::write(m_fd, p + done, static_cast<std::size_t>(n - done));
    // A signal interrupted the call before anything was written, so it is simply repeated.
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      m_good = false;
      break;
    }
    done += w;
  }
  return static_cast<int>(done);
}

void CBigEndianFileWriter::CloseFile() {
  if (m_opened) ::close(m_fd);
  m_opened = false;
  m_fd = 0;
}

void CBigEndianFileWriter::Advance(int n) {
  if (m_bufferSize == 0 || n <= 0) return;
  // Only the free space can have been filled through the write pointer.
  m_fill += std::min(n, m_bufferSize - m_fill);
  // The clamp above keeps m_fill from passing m_bufferSize, so this runs at most once and leaves
  // 0.
  while (m_fill >= m_bufferSize) {
    WriteFile(m_buffer.data(), m_bufferSize);
    m_fill -= m_bufferSize;
  }
}

int CBigEndianFileWriter::Write(int n, const void* bytes) {
  if (n <= 0 || bytes == nullptr) return m_bufferSize == 0 ? 0 : m_fill;
  if (m_bufferSize == 0) return WriteFile(bytes, n);
  if (m_buffer.empty()) m_buffer.assign(static_cast<std::size_t>(m_bufferSize), 0);
  // Strictly less, so the buffer is not left full and GetWritePointer has space to offer. With 5
  // of 8 bytes used, 2 more are copied; 3 more flush the 5 and go directly to the file.
  if (m_fill + n < m_bufferSize) {
    std::memcpy(m_buffer.data() + m_fill, bytes, static_cast<std::size_t>(n));
    m_fill += n;
    return m_fill;
  }
  WriteFile(m_buffer.data(), m_fill);
  WriteFile(bytes, n);
  m_fill = 0;
  return m_fill;
}

int CBigEndianFileWriter::WriteBE32(std::uint32_t value) {
  // Shifting makes the order independent of the machine: 0x01020304 is written as 01 02 03 04.
  const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
                                 static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
  return Write(4, bytes);
}

int CBigEndianFileWriter::GetWritePointer(std::uint8_t** pointer, int* space) {
  if (m_bufferSize == 0) return 0;
  if (m_buffer.empty()) m_buffer.assign(static_cast<std::size_t>(m_bufferSize), 0);
  if (pointer) *pointer = m_buffer.data() + m_fill;
  if (space) *space = m_bufferSize - m_fill;
  return 1;
}

void CBigEndianFileWriter::Close() {
  if (m_bufferSize == 0) return;
  if (m_fill > 0) WriteFile(m_buffer.data(), m_fill);
  m_fill = 0;
  CloseFile();
}
