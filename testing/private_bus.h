#pragma once
// A dbus-daemon of the test's own, listening in a folder under TMPDIR, for
// tests that put a fake service on a bus: Start gives its address (or the
// reason it could not start); the destructor ends the daemon.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace corvala::testing {

inline std::string FindProgram(const char* name) {
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= folders.size()) {
    const std::size_t end = folders.find(':', start);
    const std::string folder = folders.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const std::filesystem::path candidate = std::filesystem::path(folder.empty() ? "." : folder) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return {};
}

// A dbus-daemon of the test's own, listening in a temporary folder.
class CPrivateBus {
 public:
  bool Start(std::string* why) {
    const std::string program = FindProgram("dbus-daemon");
    if (program.empty()) {
      *why = "dbus-daemon is not installed";
      return false;
    }
    m_dir = std::filesystem::path(std::getenv("TMPDIR")) / "private-bus";
    std::filesystem::create_directories(m_dir);
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
      *why = "no pipe";
      return false;
    }
    const std::string listen = "--address=unix:dir=" + m_dir.string();
    m_pid = ::fork();
    if (m_pid == 0) {
      ::dup2(out[1], 1);
      // Its complaints about limits it may not raise here are no news.
      const int null = ::open("/dev/null", O_WRONLY);
      if (null >= 0) ::dup2(null, 2);
      ::execl(program.c_str(), program.c_str(), "--session", "--nofork", "--print-address=1", listen.c_str(),
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    if (m_pid < 0) {
      ::close(out[0]);
      *why = "fork failed";
      return false;
    }
    // The address is the first line the daemon prints.
    std::string line;
    char c = 0;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line.push_back(c);
    ::close(out[0]);
    if (line.empty()) {
      *why = "dbus-daemon printed no address";
      return false;
    }
    m_address = line;
    return true;
  }

  ~CPrivateBus() {
    if (m_pid > 0) {
      ::kill(m_pid, SIGTERM);
      int status = 0;
      ::waitpid(m_pid, &status, 0);
    }
    std::error_code ec;
    if (!m_dir.empty()) std::filesystem::remove_all(m_dir, ec);
  }

  const std::string& Address() const { return m_address; }

 private:
  pid_t m_pid = -1;
  std::filesystem::path m_dir;
  std::string m_address;
};

}  // namespace corvala::testing
