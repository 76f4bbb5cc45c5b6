#pragma once
// CWriteBehind: starts the writeback of a device's newly written bytes while
// the writer goes on, so that gigabytes written to a device behind a
// pseudo-drive are on their way during the copy rather than all at the flush
// that ends it (a regular file is left to the kernel's own writeback: these
// waits cost a copy more than they save there). A run of
// written bytes is handed to the kernel's writeback once it reaches a
// window; once the windows started exceed a bound, the writer waits for the
// oldest to be stored, which keeps the file's dirty pages in the page cache
// bounded (the rest of the machine's cache is not pushed out by one copy).
// Only the file's pages are concerned: a failure here (a file system without
// the call) changes nothing but when the bytes reach the disk, and the
// flush at the end still reports the outcome.

#include <cstdint>
#include <deque>

class CWriteBehind {
 public:
  // `fd` is not owned; -1 makes every call do nothing.
  explicit CWriteBehind(int fd = -1) : m_fd(fd) {}

  // The bytes at [offset, offset + bytes) were written.
  void Written(std::uint64_t offset, std::uint64_t bytes);

  // Bytes a window holds, and the most started and not yet waited for.
  static constexpr std::uint64_t kWindowBytes = 8ull << 20;
  static constexpr std::uint64_t kStartedBytes = 64ull << 20;

 private:
  struct SRange {
    std::uint64_t offset = 0, bytes = 0;
  };
  void Start(SRange range);

  int m_fd;
  SRange m_pending;               // written, contiguous, not yet started
  std::deque<SRange> m_started;   // started, oldest first
  std::uint64_t m_startedBytes = 0;
};
