#pragma once
// A loopback server for tests that speak raw bytes (SOCKS proxies, odd
// HTTP or FTP peers): each accepted connection is handed to the test's
// handler on the server's thread, one connection at a time. The helpers
// read and write with bounded waits, so a handler never hangs the test.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

class CFakeSocketServer {
 public:
  using Handler = std::function<void(int fd)>;

  explicit CFakeSocketServer(Handler handler);
  ~CFakeSocketServer();
  CFakeSocketServer(const CFakeSocketServer&) = delete;
  CFakeSocketServer& operator=(const CFakeSocketServer&) = delete;

  std::uint16_t GetPort() const { return m_port; }
  int GetConnectionCount() const { return m_connections; }

  // Exactly `count` bytes (fewer when the peer closed or 5 s passed).
  static std::string ReadExact(int fd, std::size_t count);
  // Bytes up to and including the first `terminator` (bounded as above).
  static std::string ReadUntil(int fd, const std::string& terminator);
  static void SendAll(int fd, const std::string& bytes);

 private:
  void Run();

  Handler m_handler;
  int m_listen = -1;
  int m_wake[2] = {-1, -1};
  std::uint16_t m_port = 0;
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_connections{0};
  std::thread m_thread;
};
