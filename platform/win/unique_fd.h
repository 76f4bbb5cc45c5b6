#pragma once
// CUniqueFd: a file descriptor that is closed when it goes out of scope.

#include <unistd.h>

class CUniqueFd {
 public:
  explicit CUniqueFd(int fd = -1) : m_fd(fd) {}
  ~CUniqueFd() {
    if (m_fd >= 0) ::close(m_fd);
  }
  CUniqueFd(const CUniqueFd&) = delete;
  CUniqueFd& operator=(const CUniqueFd&) = delete;
  int Get() const { return m_fd; }
  // Closes now; false when the close reported an error.
  bool Close() {
    const int fd = m_fd;
    m_fd = -1;
    return fd < 0 || ::close(fd) == 0;
  }

 private:
  int m_fd;
};
