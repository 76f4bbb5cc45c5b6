#pragma once
// Moves received bytes from a socket into a file. Where the system allows it
// the bytes go through a pipe by splice(2): the socket's pages are handed to
// the pipe and copied once, into the file, instead of being copied out to a
// buffer and back in. A socket or file that cannot be spliced falls back to
// a receive and a write through a buffer of the block size.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/net/sock.h"

class SockToFile {
 public:
  // What Move answers besides a byte count.
  static constexpr std::int64_t kClosed = 0;        // the peer closed
  static constexpr std::int64_t kReceiveFailed = -1;  // failure, time-out or cancel; last error set
  static constexpr std::int64_t kWriteFailed = -2;  // the file took fewer bytes than received

  // `block`: the most one Move takes (at least 4 KiB is used).
  explicit SockToFile(std::size_t block);
  ~SockToFile();
  SockToFile(const SockToFile&) = delete;
  SockToFile& operator=(const SockToFile&) = delete;

  // Waits up to timeoutMs for bytes (the thread's cancel ends the wait),
  // takes at most min(size, block) of them and writes them all to `fd` at
  // its position: the number written, or one of the codes above.
  std::int64_t Move(SOCKET socket, int fd, std::size_t size, int timeoutMs);

  // Whether the moves go by splice (false once the fallback took over).
  bool Splicing() const { return m_pipe[0] >= 0; }

 private:
  std::int64_t MoveBySplice(SOCKET socket, int fd, std::size_t size, int timeoutMs);
  std::int64_t MoveByCopy(SOCKET socket, int fd, std::size_t size, int timeoutMs);
  // Writes what the pipe holds (`held` bytes) to `fd` through the buffer.
  bool DrainPipeByCopy(int fd, std::size_t held);
  void ClosePipe();
  char* Buffer();

  std::size_t m_block;
  int m_pipe[2] = {-1, -1};
  std::unique_ptr<char[]> m_buffer;
};
