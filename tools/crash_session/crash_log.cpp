/*
 * Appends synced event lines to the session log and reads them back as the states a library may
 * hold.
 */
#include "tools/crash_session/crash_log.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

CCrashLog::CCrashLog(const std::string& path) : m_path(path) {
  // O_APPEND puts each write at the current end of the file, so sessions that open the same log
  // one after another add to it.
  m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (m_fd < 0) throw std::runtime_error("cannot open the log " + path + ": " + std::strerror(errno));
}

CCrashLog::~CCrashLog() {
  if (m_fd >= 0) ::close(m_fd);
}

void CCrashLog::Append(const std::string& line) {
  const std::string whole = line + "\n";
  const ssize_t written = ::write(m_fd, whole.data(), whole.size());
  if (written != static_cast<ssize_t>(whole.size()) || ::fsync(m_fd) != 0) {
    throw std::runtime_error("cannot write the log " + m_path + ": " + std::strerror(errno));
  }
}

// Each commit starts the account afresh. The lines "pending A", "committed A", "pending B",
// "failed" give committed A, pending {B} and one failure; a further "committed B" empties the list
// and zeroes the count.
CExpectedStates ReadExpectedStates(const std::string& path) {
  CExpectedStates states;
  std::ifstream in(path);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    // A line without its newline was not written whole.
    if (end == std::string::npos) break;
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    // rfind with position 0 tests for a prefix; 10 and, below, 8 are the prefix lengths including
    // the space.
    if (line.rfind("committed ", 0) == 0) {
      states.committed = line.substr(10);
      states.pending.clear();
      states.failures = 0;
    } else if (line.rfind("pending ", 0) == 0) {
      states.pending.push_back(line.substr(8));
    } else if (line == "failed") {
      ++states.failures;
    }
  }
  return states;
}
