#pragma once
// Holds the process's file size limit at `bytes` while it lives: a write
// that would make a file longer fails (EFBIG) part way, as on a full disk,
// for root too (folder permissions do not stop root). SIGXFSZ is ignored
// meanwhile so that the write reports the failure instead of ending the
// process.

#include <sys/resource.h>

#include <csignal>

namespace corvala::testing {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    m_previous = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &m_old);
    rlimit lowered = m_old;
    lowered.rlim_cur = bytes;
    m_set = ::setrlimit(RLIMIT_FSIZE, &lowered) == 0;
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &m_old);
    std::signal(SIGXFSZ, m_previous);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  bool IsSet() const { return m_set; }

 private:
  rlimit m_old{};
  void (*m_previous)(int) = nullptr;
  bool m_set = false;
};

}  // namespace corvala::testing
