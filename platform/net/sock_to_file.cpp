#include "platform/net/sock_to_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

SockToFile::SockToFile(std::size_t block) : m_block(std::max<std::size_t>(block, 4096)) {
  if (::pipe2(m_pipe, O_CLOEXEC) != 0) {
    m_pipe[0] = m_pipe[1] = -1;
    return;
  }
  // A pipe as large as a block lets one splice take a whole block; where
  // the system refuses the size the pipe keeps its own (the moves are then
  // smaller, nothing else changes).
  ::fcntl(m_pipe[1], F_SETPIPE_SZ, static_cast<int>(std::min<std::size_t>(m_block, 1 << 20)));
  const int capacity = ::fcntl(m_pipe[1], F_GETPIPE_SZ);
  if (capacity <= 0) {
    ClosePipe();
    return;
  }
  m_block = std::min(m_block, static_cast<std::size_t>(capacity));
}

SockToFile::~SockToFile() { ClosePipe(); }

void SockToFile::ClosePipe() {
  if (m_pipe[0] >= 0) ::close(m_pipe[0]);
  if (m_pipe[1] >= 0) ::close(m_pipe[1]);
  m_pipe[0] = m_pipe[1] = -1;
}

char* SockToFile::Buffer() {
  if (!m_buffer) m_buffer.reset(new char[m_block]);
  return m_buffer.get();
}

std::int64_t SockToFile::Move(SOCKET socket, int fd, std::size_t size, int timeoutMs) {
  if (size == 0) return kClosed;
  size = std::min(size, m_block);
  if (Splicing()) return MoveBySplice(socket, fd, size, timeoutMs);
  return MoveByCopy(socket, fd, size, timeoutMs);
}

std::int64_t SockToFile::MoveByCopy(SOCKET socket, int fd, std::size_t size, int timeoutMs) {
  char* buffer = Buffer();
  const int received = SockRecv(socket, buffer, size, timeoutMs);
  if (received < 0) return kReceiveFailed;
  if (received == 0) return kClosed;
  return WriteAll(fd, buffer, static_cast<std::size_t>(received)) ? received : kWriteFailed;
}

std::int64_t SockToFile::MoveBySplice(SOCKET socket, int fd, std::size_t size, int timeoutMs) {
  // Bytes already there are taken without a wait, as SockRecv does.
  ssize_t held = 0;
  for (bool wait = false;; wait = true) {
    if (wait && SockWaitReadable(socket, timeoutMs) < 0) return kReceiveFailed;
    held = ::splice(socket, nullptr, m_pipe[1], nullptr, size, SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
    if (held >= 0) break;
    if (errno == EINTR || errno == EAGAIN) continue;
    if (errno == EINVAL || errno == ENOSYS) {
      // This socket cannot be spliced: every later move copies.
      ClosePipe();
      return MoveByCopy(socket, fd, size, timeoutMs);
    }
    SockSetLastError(SockErrorFromErrno(errno));
    return kReceiveFailed;
  }
  if (held == 0) return kClosed;
  std::size_t left = static_cast<std::size_t>(held);
  while (left > 0) {
    const ssize_t written = ::splice(m_pipe[0], nullptr, fd, nullptr, left, SPLICE_F_MOVE);
    if (written > 0) {
      left -= static_cast<std::size_t>(written);
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && (errno == EINVAL || errno == ENOSYS)) {
      // The file cannot be spliced into: what the pipe holds is written
      // through the buffer, and later moves copy.
      const bool ok = DrainPipeByCopy(fd, left);
      ClosePipe();
      return ok ? held : kWriteFailed;
    }
    ClosePipe();  // the pipe may still hold bytes: it is not used again
    return kWriteFailed;
  }
  return held;
}

bool SockToFile::DrainPipeByCopy(int fd, std::size_t held) {
  char* buffer = Buffer();
  while (held > 0) {
    const ssize_t n = ::read(m_pipe[0], buffer, std::min(held, m_block));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    if (!WriteAll(fd, buffer, static_cast<std::size_t>(n))) return false;
    held -= static_cast<std::size_t>(n);
  }
  return true;
}
