#pragma once
// CAutoResetEvent: an auto-reset event over an eventfd. Set may be called
// from any thread (the sound server's callbacks set it); Wait returns after
// at least one Set since the last wait and resets it, however many Sets
// came between.

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

class CAutoResetEvent {
 public:
  CAutoResetEvent() : m_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~CAutoResetEvent() {
    if (m_fd >= 0) ::close(m_fd);
  }
  CAutoResetEvent(const CAutoResetEvent&) = delete;
  CAutoResetEvent& operator=(const CAutoResetEvent&) = delete;

  bool IsValid() const { return m_fd >= 0; }

  void Set() {
    const std::uint64_t one = 1;
    // A full counter (never reached here) already means "set".
    [[maybe_unused]] const ssize_t written = ::write(m_fd, &one, sizeof one);
  }

  // Waits at most `timeoutMs` (negative: no limit); true when it was set.
  bool Wait(int timeoutMs) { return WaitCount(timeoutMs) > 0; }

  // As Wait, giving how many Sets the wait consumed (0 on time-out).
  std::uint64_t WaitCount(int timeoutMs) {
    pollfd entry{m_fd, POLLIN, 0};
    while (true) {
      const int ready = ::poll(&entry, 1, timeoutMs);
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) return 0;
      std::uint64_t count = 0;
      if (::read(m_fd, &count, sizeof count) == static_cast<ssize_t>(sizeof count)) return count;
      if (errno != EAGAIN && errno != EINTR) return 0;
    }
  }

  // Clears a pending Set without waiting.
  void Reset() {
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t got = ::read(m_fd, &count, sizeof count);
  }

 private:
  int m_fd;
};
