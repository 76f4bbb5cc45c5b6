/*
 * Runs real server processes for tests and records the notices that downloads post. A server's
 * Start prepares its files and arguments, hands the command to Spawn, then polls for a sign that
 * the child is ready. Spawn sets the pid kept in the base class, and Stop ends and reaps that
 * process. The request and command logs the HTTP and FTP servers write are read back as lines for
 * a test to compare. CNoticeRecorder keeps its state behind one mutex, so posting threads and a
 * waiting test can overlap.
 */
#include "internet/download/tests/loopback_servers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace corvala::testing {

namespace {

using Clock = std::chrono::steady_clock;

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A last line without a line end still counts, and empty text gives no lines: "a\r\nb" gives "a"
// and "b".
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

}  // namespace

// Binding to port 0 makes the kernel choose an unused port, and getsockname reads back which one.
// The port is free only at the time of the call; nothing reserves it until the child binds it.
std::uint16_t FreeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  socklen_t length = sizeof(address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

bool WaitForPort(std::uint16_t port, int ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < deadline) {
    // Each try takes a new socket, since one whose connect failed cannot portably be used again.
    // The successful try is closed at once, so the server sees one connection without data.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    const bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    if (up) return true;
    // Not listening yet: the child is still starting.
    pollfd none{};
    ::poll(&none, 0, 10);
  }
  return false;
}

// Looks the program up in PATH and appends its output to `log`. `why` is written only on failure,
// and a true result means only that the process was started, so callers must still wait until it
// serves.
bool CChildServer::Spawn(const std::vector<std::string>& argv, const std::filesystem::path& log, std::string* why) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  // Standard output has to be opened first, as standard error is made a copy of it; both then end
  // up in the same log.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::vector<char*> args;
  // The pointers refer to the strings in `argv`, which outlive the spawn call; the list must end
  // with a null pointer.
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const int status = ::posix_spawnp(&m_pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (status != 0) {
    // The pid is unspecified after a failed spawn, so it is reset to keep Stop from signalling
    // some other process.
    m_pid = -1;
    *why = argv[0] + " cannot be started";
    return false;
  }
  return true;
}

// Asks the child to end, and kills it if it is still running after 5 seconds. Resetting the pid
// makes a second call do nothing, so the destructor may follow an explicit Stop.
void CChildServer::Stop() {
  if (m_pid <= 0) return;
  ::kill(m_pid, SIGTERM);
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  int status = 0;
  // waitpid answers 0 while the child still runs; any other answer ends the loop. After SIGKILL
  // the blocking wait is fine, as that signal cannot be caught or ignored.
  while (::waitpid(m_pid, &status, WNOHANG) == 0) {
    if (Clock::now() > deadline) {
      ::kill(m_pid, SIGKILL);
      ::waitpid(m_pid, &status, 0);
      break;
    }
    pollfd none{};
    ::poll(&none, 0, 10);
  }
  m_pid = -1;
}

bool CLighttpd::Start(const std::filesystem::path& root,
                      const std::vector<std::pair<std::string, std::string>>& redirects, std::string* why) {
  m_docRoot = root / "www";
  std::filesystem::create_directories(m_docRoot);
  m_accessLog = root / "access.log";
  m_port = FreeLoopbackPort();
  std::ofstream config(root / "lighttpd.conf");
  // The "%r" format logs only the request line, which is the form AccessLog searches and returns.
  config << "server.document-root = \"" << m_docRoot.string() << "\"\n"
         << "server.bind = \"127.0.0.1\"\n"
         << "server.port = " << m_port << "\n"
         << "server.errorlog = \"" << (root / "error.log").string() << "\"\n"
         << "server.modules = (\"mod_redirect\", \"mod_accesslog\")\n"
         << "accesslog.filename = \"" << m_accessLog.string() << "\"\n"
         << "accesslog.format = \"%r\"\n"
         << "mimetype.assign = (\".html\" => \"text/html\", \"\" => \"application/octet-stream\")\n";
  if (!redirects.empty()) {
    config << "url.redirect = (";
    for (std::size_t i = 0; i < redirects.size(); ++i) {
      // "PORT" in a target stands for the server's port.
      std::string target = redirects[i].second;
      for (std::size_t at = target.find("PORT"); at != std::string::npos; at = target.find("PORT")) {
        target.replace(at, 4, std::to_string(m_port));
      }
      config << (i ? ", " : "") << "\"" << redirects[i].first << "\" => \"" << target << "\"";
    }
    config << ")\n";
  }
  // Closing flushes the buffered text; without it the child could read an incomplete
  // configuration.
  config.close();
  // "-D" keeps lighttpd in the foreground, so the spawned pid is the server itself and Stop
  // reaches it.
  if (!Spawn({"lighttpd", "-D", "-f", (root / "lighttpd.conf").string()}, root / "lighttpd.out", why)) return false;
  // lighttpd notes "server started" in its error log once it listens; the
  // port alone could be another server's that took it meanwhile.
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (ReadText(root / "error.log").find("server started") == std::string::npos) {
    int status = 0;
    if (Clock::now() > deadline || ::waitpid(m_pid, &status, WNOHANG) == m_pid) {
      if (::waitpid(m_pid, &status, WNOHANG) == m_pid) m_pid = -1;
      *why = "lighttpd did not start: " + ReadText(root / "lighttpd.out") + ReadText(root / "error.log");
      return false;
    }
    pollfd none{};
    ::poll(&none, 0, 10);
  }
  return WaitForPort(m_port);
}

std::vector<std::string> CLighttpd::AccessLog() {
  // The counter gives each call a marker of its own, so a line left by an earlier call cannot end
  // this wait too soon.
  const std::string marker = "/log-marker-" + std::to_string(++m_markers);
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(m_port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
    const std::string request = "HEAD " + marker + " HTTP/1.0\r\n\r\n";
    [[maybe_unused]] const ssize_t sent = ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    pollfd entry{fd, POLLIN, 0};
    ::poll(&entry, 1, 5000);  // the reply: the request has been handled
  }
  ::close(fd);
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  for (;;) {
    std::vector<std::string> lines = Lines(ReadText(m_accessLog));
    for (auto it = lines.begin(); it != lines.end(); ++it) {
      // The blank after the marker ends the path, so "/log-marker-1" does not match a line for
      // "/log-marker-10".
      if (it->find(marker + " ") != std::string::npos) {
        lines.erase(it);
        return lines;
      }
    }
    // When time runs out, the lines read so far are returned without any sign that the marker is
    // absent.
    if (Clock::now() > deadline) return lines;
    pollfd none{};
    ::poll(&none, 0, 20);  // lighttpd has not written its log yet
  }
}

bool CFtpServer::Start(const std::filesystem::path& root, bool refuseRest, std::string* why, int throttle,
                       const std::string& masquerade, bool refuseMlsd) {
  m_home = root / "ftp";
  std::filesystem::create_directories(m_home);
  m_log = root / "ftp_commands.log";
  const std::filesystem::path portFile = root / "ftp.port";
  std::vector<std::string> argv = {"/usr/bin/python3", CORVALA_FTP_SERVER_SCRIPT, m_home.string(), portFile.string(),
                                   m_log.string()};
  if (refuseRest) argv.push_back("--refuse-rest");
  if (refuseMlsd) argv.push_back("--refuse-mlsd");
  if (throttle > 0) argv.insert(argv.end(), {"--throttle", std::to_string(throttle)});
  if (!masquerade.empty()) argv.insert(argv.end(), {"--masquerade", masquerade});
  if (!Spawn(argv, root / "ftp.out", why)) return false;
  const auto deadline = Clock::now() + std::chrono::seconds(15);
  // No port is passed to the script; the port file is both the sign that it is ready and the
  // source of the port number.
  while (!std::filesystem::exists(portFile)) {
    int status = 0;
    if (Clock::now() > deadline || ::waitpid(m_pid, &status, WNOHANG) == m_pid) {
      if (::waitpid(m_pid, &status, WNOHANG) == m_pid) m_pid = -1;
      *why = "the FTP server did not start: " + ReadText(root / "ftp.out");
      return false;
    }
    pollfd none{};
    ::poll(&none, 0, 10);
  }
  m_port = static_cast<std::uint16_t>(std::stoi(ReadText(portFile)));
  return true;
}

std::vector<std::string> CFtpServer::Commands() const { return Lines(ReadText(m_log)); }

bool CMicrosocks::Start(const std::filesystem::path& root, const std::string& user, const std::string& password,
                        std::string* why) {
  m_port = FreeLoopbackPort();
  std::vector<std::string> argv = {"microsocks", "-i", "127.0.0.1", "-p", std::to_string(m_port)};
  // An empty user starts the proxy without credentials, and `password` is then ignored.
  if (!user.empty()) argv.insert(argv.end(), {"-u", user, "-P", password});
  if (!Spawn(argv, root / "microsocks.out", why)) return false;
  if (!WaitForPort(m_port)) {
    *why = "microsocks did not listen";
    return false;
  }
  return true;
}

// A linear congruential generator with unsigned wrap-around, so equal arguments give equal bytes
// and a shorter pattern is the start of a longer one. Bits 16 to 23 of the state become the byte:
// seed 7 steps to 3429651764, which gives 0x6C first.
std::string TestPattern(std::size_t size, std::uint32_t seed) {
  std::string bytes(size, '\0');
  for (char& c : bytes) {
    seed = seed * 1103515245u + 12345u;
    c = static_cast<char>(seed >> 16);
  }
  return bytes;
}

std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteWholeFile(const std::filesystem::path& path, const std::string& bytes) {
  // A bare file name has no parent, and there is then no folder to make.
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Both the count in Post and the search in WaitFinal rely on this set, so a code added here also
// ends their waits.
bool IsFinalNotice(int code) {
  switch (code) {
    case kNoticeComplete: case kNoticeNoSize: case kNoticeBadUrl: case kNoticeRefused:
    case kNoticeStopped: case kNoticeDone: case kNoticeFailed: return true;
    default: return false;
  }
}

bool CNoticeRecorder::Post(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The low 16 bits hold the code and the next 16 the id: 0x00050002 is id 5, code 2.
    const int code = static_cast<int>(wParam & 0xFFFF);
    m_notices.push_back({static_cast<int>(wParam >> 16 & 0xFFFF), code, lParam});
    m_message = message;
    if (IsFinalNotice(code)) ++m_finals;
  }
  m_posted.notify_all();
  return true;
}

// Gives the first final code recorded, even if more have come since. The lock is released between
// the wait and the search, which is harmless because notices are only ever appended.
int CNoticeRecorder::WaitFinal(int ms) {
  if (!WaitFinals(1, ms)) return -1;
  std::lock_guard<std::mutex> lock(m_mutex);
  for (const Notice& notice : m_notices) {
    if (IsFinalNotice(notice.code)) return notice.code;
  }
  return -1;
}

bool CNoticeRecorder::WaitFinals(std::size_t count, int ms) {
  std::unique_lock<std::mutex> lock(m_mutex);
  // The predicate is checked before sleeping, so finals posted before the call count too. The
  // count runs over the recorder's whole life.
  return m_posted.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_finals >= count; });
}

std::vector<CNoticeRecorder::Notice> CNoticeRecorder::Notices() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_notices;
}

std::vector<int> CNoticeRecorder::Codes() const {
  std::vector<int> codes;
  // Notices takes the lock and returns a copy; locking here as well would deadlock, as the mutex
  // is not recursive.
  for (const Notice& notice : Notices()) codes.push_back(notice.code);
  return codes;
}

UINT CNoticeRecorder::LastMessage() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_message;
}

}  // namespace corvala::testing
