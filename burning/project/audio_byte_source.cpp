/*
 * Implements positioned reads over a file descriptor or a memory block, and a cursor that buffers
 * them for reading words. The cursor asks its source only when the wanted word is not wholly
 * buffered, so seeking and skipping read nothing by themselves.
 */
#include "burning/project/audio_byte_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// Owns the descriptor, closes it on destruction, and keeps the size found at opening.
class CFileByteSource : public CAudioByteSource {
 public:
  CFileByteSource(int fd, std::uint64_t size) : m_fd(fd), m_size(size) {}
  ~CFileByteSource() override { ::close(m_fd); }
  std::uint64_t Size() const override { return m_size; }
  std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count) const override {
    std::size_t done = 0;
    auto* out = static_cast<std::uint8_t*>(buffer);
    // pread may return fewer bytes than asked, so the loop goes on until the count, the end or an
    // error, and repeats an interrupted call. An error after some bytes still returns those bytes.
    while (done < count && offset + done < m_size) {
      const ssize_t got = ::pread(m_fd, out + done, count - done, static_cast<off_t>(offset + done));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      done += static_cast<std::size_t>(got);
    }
    return done;
  }

 private:
  int m_fd;
  std::uint64_t m_size;
};

class CMemoryByteSource : public CAudioByteSource {
 public:
  CMemoryByteSource(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
  std::uint64_t Size() const override { return m_size; }
  std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count) const override {
    if (offset >= m_size) return 0;
    // The check above keeps the subtraction from wrapping: offset 90 of 100 bytes with count 64
    // copies 10.
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, m_size - offset));
    std::memcpy(buffer, m_data + offset, n);
    return n;
  }

 private:
  const std::uint8_t* m_data;
  std::size_t m_size;
};

constexpr std::size_t kCursorBuffer = 64 * 1024;

}  // namespace

std::unique_ptr<CAudioByteSource> CAudioByteSource::OpenFile(const std::string& path) {
  if (path.empty()) return nullptr;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<CFileByteSource>(fd, static_cast<std::uint64_t>(st.st_size));
}

std::unique_ptr<CAudioByteSource> CAudioByteSource::OverMemory(const std::uint8_t* data, std::size_t size) {
  return std::make_unique<CMemoryByteSource>(data, size);
}

bool CAudioByteCursor::PeekWord(std::uint32_t* word) {
  // Refills from the position when the word would cross the buffer's end: with 65536 bytes held
  // from 0, position 65534 needs bytes up to 65538.
  if (m_position < m_bufferStart || m_position + 4 > m_bufferStart + m_buffer.size()) {
    m_buffer.resize(kCursorBuffer);
    // Cuts the buffer to what was really read, so leftover bytes are not taken for data.
    m_buffer.resize(m_source.ReadAt(m_position, m_buffer.data(), m_buffer.size()));
    m_bufferStart = m_position;
    if (m_buffer.size() < 4) return false;
  }
  const std::uint8_t* p = m_buffer.data() + (m_position - m_bufferStart);
  *word = (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
  return true;
}
