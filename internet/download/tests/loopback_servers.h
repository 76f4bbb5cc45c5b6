#pragma once
// Real servers on loopback for the download tests and benchmark, each a
// child process of the test in a folder of its own, stopped by its pid:
// lighttpd (HTTP, with redirect rules and an access log), a pyftpdlib
// script (FTP, logging every command it receives) and microsocks (SOCKS5).
// Start answers false with the reason when the program is missing.

#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <filesystem>
#include <string>
#include <vector>

#include "internet/download/download_notify.h"

namespace corvala::testing {

// A free loopback port (bound and released).
std::uint16_t FreeLoopbackPort();
// Waits until something accepts on the port (at most `ms`).
bool WaitForPort(std::uint16_t port, int ms = 10000);

class CChildServer {
 public:
  CChildServer() = default;
  ~CChildServer() { Stop(); }
  CChildServer(const CChildServer&) = delete;
  CChildServer& operator=(const CChildServer&) = delete;
  void Stop();
  bool IsRunning() const { return m_pid > 0; }

 protected:
  bool Spawn(const std::vector<std::string>& argv, const std::filesystem::path& log, std::string* why);
  pid_t m_pid = -1;
};

class CLighttpd : public CChildServer {
 public:
  // `redirects`: lighttpd url.redirect pairs (pattern, target; "PORT" in
  // a target becomes the server's port).
  bool Start(const std::filesystem::path& root, const std::vector<std::pair<std::string, std::string>>& redirects,
             std::string* why);
  std::uint16_t GetPort() const { return m_port; }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }
  const std::filesystem::path& DocRoot() const { return m_docRoot; }
  // The request lines of the access log ("GET /a.bin HTTP/1.1" ...), once
  // every request made before the call is in it: lighttpd writes the log
  // about once a second, so a marker request is made and waited for (at
  // most 10 s); its own line is left out.
  std::vector<std::string> AccessLog();

 private:
  std::uint16_t m_port = 0;
  std::filesystem::path m_docRoot;
  std::filesystem::path m_accessLog;
  int m_markers = 0;
};

class CFtpServer : public CChildServer {
 public:
  // Users "user" / "secret" and anonymous, both rooted at `root`/ftp.
  // `refuseRest`: "rest" answered 502; `throttle`: bytes a second of each
  // transfer (0: as fast as it goes); `masquerade`: the address 227 replies
  // name (empty: the server's own); `refuseMlsd`: "mlsd" answered 502.
  bool Start(const std::filesystem::path& root, bool refuseRest, std::string* why, int throttle = 0,
             const std::string& masquerade = "", bool refuseMlsd = false);
  std::uint16_t GetPort() const { return m_port; }
  const std::filesystem::path& Home() const { return m_home; }
  // Every command line received, in order ("USER anonymous", ...).
  std::vector<std::string> Commands() const;

 private:
  std::uint16_t m_port = 0;
  std::filesystem::path m_home;
  std::filesystem::path m_log;
};

class CMicrosocks : public CChildServer {
 public:
  bool Start(const std::filesystem::path& root, const std::string& user, const std::string& password,
             std::string* why);
  std::uint16_t GetPort() const { return m_port; }

 private:
  std::uint16_t m_port = 0;
};

// Notices a task posted, recorded in order; any handle counts as a window.
class CNoticeRecorder final : public IDownloadPoster {
 public:
  struct Notice {
    int id;
    int code;
    LPARAM lParam;
  };
  bool IsWindow(HWND window) override { return window != nullptr; }
  bool Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
  // Waits for a final notice (at most `ms`); its code, or -1.
  int WaitFinal(int ms = 30000);
  // Waits until `count` final notices came.
  bool WaitFinals(std::size_t count, int ms = 30000);
  std::vector<Notice> Notices() const;
  std::vector<int> Codes() const;
  UINT LastMessage() const;

 private:
  mutable std::mutex m_mutex;
  std::condition_variable m_posted;
  std::vector<Notice> m_notices;
  std::size_t m_finals = 0;
  UINT m_message = 0;
};

bool IsFinalNotice(int code);

// The window handle the download tests give their tasks (the recorder
// takes any handle for a window).
inline HWND TestWindow() { return reinterpret_cast<HWND>(0x1234); }
// `size` bytes of a fixed pseudo-random sequence.
std::string TestPattern(std::size_t size, std::uint32_t seed = 7);
std::string ReadWholeFile(const std::filesystem::path& path);
// Writes the file, making its folder when needed.
void WriteWholeFile(const std::filesystem::path& path, const std::string& bytes);

}  // namespace corvala::testing
